// Copies a file to a destination, setting an existing destination aside
// and creating a missing destination folder through the sub-transaction.
// A run that copies many files names the destinations of the copies that
// follow: one record entry then stands for this copy and those of them
// that can be made in the same way (no file there yet, its folder there),
// and they write none of their own.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_COPY_FILE_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_COPY_FILE_OPERATION_H_

#include <vector>

#include "base/files/file_path.h"
#include "desktop/launcher/installer/service/transactions/operation.h"

namespace brivo {
namespace installer {

class CopyFileOperation : public Operation {
 public:
  CopyFileOperation(const base::FilePath& source,
                    const base::FilePath& destination,
                    std::vector<base::FilePath> following = {});
  CopyFileOperation(const CopyFileOperation&) = delete;
  CopyFileOperation& operator=(const CopyFileOperation&) = delete;
  ~CopyFileOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

 private:
  // This copy and those of |following_| that one entry can stand for.
  std::vector<base::FilePath> CopiesToRecord() const;

  base::FilePath source_;
  base::FilePath destination_;
  std::vector<base::FilePath> following_;
  bool done_ = false;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_COPY_FILE_OPERATION_H_
