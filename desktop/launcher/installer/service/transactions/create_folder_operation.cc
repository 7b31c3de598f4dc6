/*
 * Creates a folder along with any missing ancestors and records the creation in the
 * sub-transaction before touching the disk. Do walks up from the path to the nearest folder that
 * exists and keeps it as existing_ancestor_. Rollback removes each level below that folder,
 * deepest first, and stops at the first one it cannot remove.
 */
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"

#include <windows.h>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {

CreateFolderOperation::CreateFolderOperation(const base::FilePath& path)
    : path_(path) {}

CreateFolderOperation::~CreateFolderOperation() = default;

bool CreateFolderOperation::Do(Transaction* sub_transaction) {
  LOG(INFO) << "Attempting to create folder " << path_;
  if (path_.empty() || !path_.IsAbsolute() || path_.ReferencesParent()) {
    LOG(ERROR) << "Failed folder creation: unsafe path " << path_;
    return false;
  }
  if (base::DirectoryExists(path_)) {
    LOG(INFO) << "Folder already exists";
    return true;
  }
  base::FilePath ancestor = path_;
  for (;;) {
    base::FilePath parent = ancestor.DirName();
    if (parent == ancestor) {
      LOG(ERROR) << "Failed folder creation";
      return false;
    }
    ancestor = parent;
    if (base::DirectoryExists(ancestor))
      break;
  }
  LOG(INFO) << "Valid ancestor";
  // Recorded before any folder is made, so the entry already names them if creation stops
  // part-way.
  if (!sub_transaction->RecordChange(RecordFolderCreation(path_, ancestor)))
    return false;
  if (!base::CreateDirectory(path_)) {
    LOG(ERROR) << "Failed folder creation ("
               << full_disk::DescribeError(::GetLastError()) << ")";
    // Levels made before the failure go with the rollback.
    existing_ancestor_ = ancestor;
    return false;
  }
  existing_ancestor_ = ancestor;
  LOG(INFO) << "Folder created successfully";
  return true;
}

void CreateFolderOperation::Rollback() {
  if (existing_ancestor_.empty())
    return;
  for (base::FilePath folder = path_;
       folder != existing_ancestor_ && folder != folder.DirName();
       folder = folder.DirName()) {
    // A creation that failed half-way made the upper levels only.
    if (!base::DirectoryExists(folder))
      continue;
    if (!::RemoveDirectoryW(folder.value().c_str())) {
      LOG(ERROR) << "Could not remove folder " << folder << " (error "
                 << ::GetLastError() << ")";
      // A folder that cannot be removed, for example because it gained content, ends the walk, so
      // its parents, which contain it, stay as well.
      break;
    }
  }
  // Cleared so that a second Rollback does nothing.
  existing_ancestor_ = base::FilePath();
}

}  // namespace installer
}  // namespace brivo
