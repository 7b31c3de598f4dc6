// One change of a transaction record: the entry an operation writes before
// it changes anything, and what the next run does with the entry when the
// process that wrote it is gone. Undoing tolerates a change that was never
// made (the entry comes first): it only puts back what it finds moved.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_RECORDED_CHANGE_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_RECORDED_CHANGE_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/values.h"

namespace brivo {
namespace installer {

class TransactionRecordPolicy;

// A registry key saved before its deletion.
struct RecordedKey {
  RecordedKey();
  RecordedKey(const RecordedKey& other);
  ~RecordedKey();

  struct Value {
    base::string16 name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  base::string16 key_path;
  std::vector<BYTE> security_descriptor;
  std::vector<Value> values;
};

// A registry value's state before a change: |old_type| -1 when it did not
// exist.
struct RecordedValue {
  base::string16 key_path;
  base::string16 name;
  int old_type = -1;
  std::vector<BYTE> old_data;
};

// A file or folder set aside before its deletion, under |temporary|.
struct RecordedDeletion {
  base::FilePath path;
  base::FilePath temporary;
  bool is_folder = false;
  bool read_only = false;
  // A folder goes with what it holds (else only while empty).
  bool delete_content = false;
  // Non-empty: the commit removes the parent folders it empties below it.
  base::FilePath parents_below;
};

// A file's content saved before a step rewrites it.
struct RecordedContent {
  base::FilePath path;
  bool existed = false;
  std::string content;
};

// The entries, one per kind of change.
std::unique_ptr<base::DictionaryValue> RecordFolderCreation(
    const base::FilePath& path,
    const base::FilePath& existing_ancestor);
std::unique_ptr<base::DictionaryValue> RecordFileDeletion(
    const base::FilePath& path,
    const base::FilePath& temporary_path,
    bool is_folder,
    bool read_only,
    bool delete_content,
    const base::FilePath& remove_empty_parents_below);
// Deletions about to be made, each to its set-aside name.
std::unique_ptr<base::DictionaryValue> RecordFileDeletions(
    const std::vector<RecordedDeletion>& deletions);
std::unique_ptr<base::DictionaryValue> RecordFileCopy(
    const base::FilePath& destination);
// Copies about to be made to |destinations|, none of which exists yet.
std::unique_ptr<base::DictionaryValue> RecordFileCopies(
    const std::vector<base::FilePath>& destinations);
std::unique_ptr<base::DictionaryValue> RecordFileMove(
    const base::FilePath& source,
    const base::FilePath& destination);
std::unique_ptr<base::DictionaryValue> RecordFileContents(
    const std::vector<RecordedContent>& contents);
// |old_type| -1: the value did not exist.
std::unique_ptr<base::DictionaryValue> RecordValueChange(
    HKEY root,
    const base::string16& key_path,
    const base::string16& value_name,
    int old_type,
    const std::vector<BYTE>& old_data);
// Changes about to be made to |values| of |root|, each saved as it is now.
std::unique_ptr<base::DictionaryValue> RecordValueChanges(
    HKEY root,
    const std::vector<RecordedValue>& values);
// |key_path| was created with its missing ancestors, the topmost of which
// is |top_created_key_path|.
std::unique_ptr<base::DictionaryValue> RecordKeyCreation(
    HKEY root,
    const base::string16& key_path,
    const base::string16& top_created_key_path);
std::unique_ptr<base::DictionaryValue> RecordKeyDeletion(
    HKEY root,
    const std::vector<RecordedKey>& keys);

class RecordedChange {
 public:
  virtual ~RecordedChange() = default;

  // The change of |entry|; null when the entry is malformed or names
  // anything |policy| refuses (for the run of |version|). The change asks
  // |policy| again before it touches a file: |policy| outlives it.
  static std::unique_ptr<RecordedChange> FromRecord(
      const base::DictionaryValue& entry,
      const TransactionRecordPolicy& policy,
      const std::string& version);

  // Puts back what the change altered, as far as it was made.
  virtual void Undo() = 0;
  // Finishes a committed change (deletes what was set aside).
  virtual void Commit() {}
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_RECORDED_CHANGE_H_
