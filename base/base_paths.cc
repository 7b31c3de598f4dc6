/*
 * Answers the cross-platform path keys; DIR_EXE and DIR_MODULE are taken from the file keys
 * through PathService, so whichever provider answers FILE_EXE or FILE_MODULE also decides their
 * folders, and any other key returns false.
 */
#include "base/base_paths.h"

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/path_service.h"

namespace base {

namespace {

// The folder of |file_key|'s path.
bool GetDirNameOfKey(int file_key, FilePath* result) {
  FilePath file;
  if (!PathService::Get(file_key, &file))
    return false;
  *result = file.DirName();
  return true;
}

}  // namespace

bool PathProvider(int key, FilePath* result) {
  switch (key) {
    case DIR_EXE:
      return GetDirNameOfKey(FILE_EXE, result);
    case DIR_MODULE:
      return GetDirNameOfKey(FILE_MODULE, result);
    case DIR_TEMP:
      return GetTempDir(result);
    case DIR_HOME:
      *result = GetHomeDir();
      return true;
    // Built under DIR_SOURCE_ROOT and returned only when the folder exists on disk.
    case DIR_TEST_DATA: {
      FilePath test_data;
      if (!PathService::Get(DIR_SOURCE_ROOT, &test_data))
        return false;
      test_data = test_data.Append(L"base").Append(L"test").Append(L"data");
      if (!PathExists(test_data))
        return false;
      *result = test_data;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace base
