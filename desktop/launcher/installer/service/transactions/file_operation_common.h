// Steps shared by the move and copy operations.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FILE_OPERATION_COMMON_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FILE_OPERATION_COMMON_H_

#include "base/files/file_path.h"

namespace brivo {
namespace installer {

class Transaction;

namespace internal {

// Whether |path| is absolute and free of parent references.
bool IsSafeOperationPath(const base::FilePath& path);

// Sets an existing |destination| aside, or creates its missing folder,
// through |sub_transaction|; then clears the read-only attribute of
// |source|. False when a sub-operation fails or a folder is in the
// destination's place (a file never replaces a folder).
bool PrepareFileTransfer(const base::FilePath& source,
                         const base::FilePath& destination,
                         Transaction* sub_transaction);

}  // namespace internal
}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FILE_OPERATION_COMMON_H_
