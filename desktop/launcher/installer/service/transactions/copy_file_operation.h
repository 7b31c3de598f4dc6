// Copies a file to a destination, setting an existing destination aside
// and creating a missing destination folder through the sub-transaction.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_COPY_FILE_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_COPY_FILE_OPERATION_H_

#include "base/files/file_path.h"
#include "desktop/launcher/installer/service/transactions/operation.h"

namespace brivo {
namespace installer {

class CopyFileOperation : public Operation {
 public:
  CopyFileOperation(const base::FilePath& source,
                    const base::FilePath& destination);
  CopyFileOperation(const CopyFileOperation&) = delete;
  CopyFileOperation& operator=(const CopyFileOperation&) = delete;
  ~CopyFileOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

 private:
  base::FilePath source_;
  base::FilePath destination_;
  bool done_ = false;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_COPY_FILE_OPERATION_H_
