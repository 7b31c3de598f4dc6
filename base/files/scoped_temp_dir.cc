/*
 * Owns one folder through a single path_, where an empty path means nothing is owned. The create
 * and Set calls refuse when a folder is already owned; Delete and Take give it up, and the
 * destructor deletes whatever is still owned, contents included.
 */
#include "base/files/scoped_temp_dir.h"

#include "base/files/file_util.h"

namespace base {

namespace {

const wchar_t kScopedDirPrefix[] = L"scoped_dir";

}  // namespace

ScopedTempDir::ScopedTempDir() {}

ScopedTempDir::~ScopedTempDir() {
  if (IsValid())
    Delete();
}

bool ScopedTempDir::CreateUniqueTempDir() {
  if (IsValid())
    return false;
  // New folders are named with kScopedDirPrefix in the system temporary folder; path_ is filled
  // only on success.
  return CreateNewTempDirectory(kScopedDirPrefix, &path_);
}

bool ScopedTempDir::CreateUniqueTempDirUnderPath(const FilePath& base_path) {
  if (IsValid())
    return false;
  // The base path and any missing parents are created first, as the test with a nested path relies
  // on.
  if (!CreateDirectory(base_path))
    return false;
  return CreateTemporaryDirInDir(base_path, kScopedDirPrefix, &path_);
}

bool ScopedTempDir::Set(const FilePath& path) {
  if (IsValid())
    return false;
  // An existing folder is adopted as is; a missing one is created, parents included.
  if (!DirectoryExists(path) && !CreateDirectory(path))
    return false;
  path_ = path;
  return true;
}

bool ScopedTempDir::Delete() {
  if (path_.empty())
    return false;
  const bool deleted = DeleteFile(path_, true);
  // On failure path_ is kept, so the folder stays owned and the destructor tries again.
  if (deleted)
    path_ = FilePath();
  return deleted;
}

FilePath ScopedTempDir::Take() {
  FilePath result = path_;
  // Cleared so the destructor leaves the folder in place.
  path_ = FilePath();
  return result;
}

}  // namespace base
