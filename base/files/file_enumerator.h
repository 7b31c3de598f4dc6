#ifndef BASE_FILES_FILE_ENUMERATOR_H_
#define BASE_FILES_FILE_ENUMERATOR_H_

#include <windows.h>

#include <vector>

#include "base/files/file_path.h"

namespace base {

// Walks a folder, optionally with its sub-folders. The order of the entries
// is what the file system gives; callers must not rely on it.
//
//   FileEnumerator e(dir, false, FileEnumerator::FILES, L"*.txt");
//   for (FilePath p = e.Next(); !p.empty(); p = e.Next()) ...
class FileEnumerator {
 public:
  enum FileType {
    FILES = 1 << 0,
    DIRECTORIES = 1 << 1,
    INCLUDE_DOT_DOT = 1 << 2,
  };

  // |file_type| is a mask of FileType. |pattern| ("*" when empty) is applied
  // in |root_path| only; sub-folders are walked with "*". Reparse points are
  // not entered.
  FileEnumerator(const FilePath& root_path, bool recursive, int file_type);
  FileEnumerator(const FilePath& root_path,
                 bool recursive,
                 int file_type,
                 const FilePath::StringType& pattern);
  FileEnumerator(const FileEnumerator&) = delete;
  FileEnumerator& operator=(const FileEnumerator&) = delete;
  ~FileEnumerator();

  // The next matching path; the empty path when done.
  FilePath Next();

  // The find data of the current entry; all zero when there is none.
  const WIN32_FIND_DATAW& GetInfo() const;

 private:
  void CloseFind();

  bool has_find_data_;
  WIN32_FIND_DATAW find_data_;
  HANDLE find_handle_;
  FilePath root_path_;
  bool recursive_;
  int file_type_;
  FilePath::StringType pattern_;
  std::vector<FilePath> pending_paths_;
};

}  // namespace base

#endif  // BASE_FILES_FILE_ENUMERATOR_H_
