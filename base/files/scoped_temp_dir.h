#ifndef BASE_FILES_SCOPED_TEMP_DIR_H_
#define BASE_FILES_SCOPED_TEMP_DIR_H_

#include "base/files/file_path.h"

namespace base {

// Owns a folder and deletes it with its contents when destroyed.
//
//   ScopedTempDir temp_dir;
//   ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
//   FilePath file = temp_dir.GetPath().AppendASCII("data.bin");
class ScopedTempDir {
 public:
  ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir();

  // Creates a unique folder in the temporary folder.
  bool CreateUniqueTempDir();
  // Creates a unique folder inside |base_path| (created when missing).
  bool CreateUniqueTempDirUnderPath(const FilePath& base_path);
  // Takes ownership of |path|, creating it when missing.
  bool Set(const FilePath& path);

  // Deletes the folder now. False when it could not be deleted; the folder
  // is then still owned.
  bool Delete();
  // Gives up ownership; the folder stays.
  FilePath Take();

  const FilePath& GetPath() const { return path_; }
  const FilePath& path() const { return path_; }
  bool IsValid() const { return !path_.empty(); }

 private:
  FilePath path_;
};

}  // namespace base

#endif  // BASE_FILES_SCOPED_TEMP_DIR_H_
