// Test helper: what a test's part of the machine holds at one moment (files
// and folders under given folders, registry keys and values under given
// keys), so that two moments can be compared and the difference printed.
//
//   MachineSnapshot before = MachineSnapshot::Take(folders, keys);
//   ... change and roll back ...
//   EXPECT_EQ("", DiffSnapshots(before, MachineSnapshot::Take(folders, keys)));
//
// Files: the path relative to its folder (shown after the folder's own
// name), the SHA-256 of the content, the
// read-only attribute, and the target of a ".lnk" shortcut. Registry: key
// paths, value names, types and data. Everything is sorted ignoring case, as
// Windows compares these names.

#ifndef TESTING_MACHINE_SNAPSHOT_H_
#define TESTING_MACHINE_SNAPSHOT_H_

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace test {

// A registry key to take with everything below it.
struct RegistryRoot {
  HKEY hive;  // HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...
  base::string16 path;
};

class MachineSnapshot {
 public:
  MachineSnapshot();
  MachineSnapshot(const MachineSnapshot& other);
  MachineSnapshot& operator=(const MachineSnapshot& other);
  ~MachineSnapshot();

  // Folders or keys that do not exist contribute nothing.
  static MachineSnapshot Take(const std::vector<base::FilePath>& folders,
                              const std::vector<RegistryRoot>& keys);

  // The registry part, one line per key ("HKCU\Software\x") followed by one
  // indented line per value ("  "name" = REG_SZ "text"", the default value
  // as "@").
  std::string RegistryText() const;
  // The file part, one line per file ("<folder name>\a\b.txt sha256=...")
  // or folder ("<folder name>\a\").
  std::string FilesText() const;

  bool empty() const { return entries_.empty(); }

 private:
  friend std::string DiffSnapshots(const MachineSnapshot& before,
                                   const MachineSnapshot& after);

  struct Entry {
    bool is_registry;
    bool is_value;
    std::string label;   // Key, value or file path.
    std::string detail;  // Type and data, or hash and attributes.
  };

  void AddFolder(const base::FilePath& folder);
  void AddKey(HKEY hive, const base::string16& path);
  void Add(const std::string& sort_key, const Entry& entry);

  // Ordered by a lower-cased sort key: a key before its values, its values
  // before its sub-keys.
  std::map<std::string, Entry> entries_;
};

// The SHA-256 of |content| in lower-case hexadecimal, as file lines show it
// after "sha256=".
std::string Sha256Hex(const std::string& content);

// One line per entry that differs: "+ " added, "- " removed, "~ " changed
// (with its old and new details). Empty when both are alike.
std::string DiffSnapshots(const MachineSnapshot& before,
                          const MachineSnapshot& after);

}  // namespace test
}  // namespace brivo

#endif  // TESTING_MACHINE_SNAPSHOT_H_
