/*
 * Shared preparation for moving or copying one file. IsSafeOperationPath refuses empty, relative
 * or parent-referencing paths; PrepareFileTransfer applies it to both ends, refuses a folder at
 * the destination, then either deletes an existing destination file or creates the missing folder
 * through sub-transaction operations, and finally clears the source's read-only attribute.
 */
#include "desktop/launcher/installer/service/transactions/file_operation_common.h"

#include <windows.h>

#include <memory>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {
namespace internal {

bool IsSafeOperationPath(const base::FilePath& path) {
  // Refuses C:\a\..\b because of the parent reference, and a\b because it is relative.
  return !path.empty() && path.IsAbsolute() && !path.ReferencesParent();
}

bool PrepareFileTransfer(const base::FilePath& source,
                         const base::FilePath& destination,
                         Transaction* sub_transaction) {
  if (!IsSafeOperationPath(source) || !IsSafeOperationPath(destination)) {
    LOG(ERROR) << "Refusing unsafe path " << source << " or " << destination;
    return false;
  }
  if (base::DirectoryExists(destination)) {
    LOG(ERROR) << "A folder is in the place of " << destination;
    return false;
  }
  base::FilePath folder = destination.DirName();
  // When the folder is missing, no destination file can exist in it, so only the folder is
  // created.
  if (base::DirectoryExists(folder)) {
    // The old file is deleted through the sub-transaction, which leaves it to that operation to
    // undo the delete.
    if (base::PathExists(destination) &&
        !sub_transaction->Execute(std::make_unique<DeleteFileOperation>(
            destination, false, base::FilePath()))) {
      return false;
    }
  } else if (!sub_transaction->Execute(
                 std::make_unique<CreateFolderOperation>(folder))) {
    return false;
  }
  // Failing to clear the read-only attribute is only logged; the preparation still succeeds.
  DWORD attributes = ::GetFileAttributesW(source.value().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) &&
      !::SetFileAttributesW(source.value().c_str(),
                            attributes & ~FILE_ATTRIBUTE_READONLY)) {
    LOG(ERROR) << "Couldn't clear RO attribute of " << source << " (error "
               << ::GetLastError() << ")";
  }
  return true;
}

}  // namespace internal
}  // namespace installer
}  // namespace brivo
