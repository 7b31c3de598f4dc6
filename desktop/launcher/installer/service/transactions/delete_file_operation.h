// Deletes a file: Do moves it aside to "<path>.<seconds>.old", rollback
// moves it back, and destruction (the commit) deletes it for good.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_FILE_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_FILE_OPERATION_H_

#include "base/files/file_path.h"
#include "desktop/launcher/installer/service/transactions/operation.h"

namespace brivo {
namespace installer {

class DeleteFileOperation : public Operation {
 public:
  // With |check_in_use|, an ".exe" or ".dll" that cannot be opened for
  // writing is left in place and Do fails. With |remove_empty_parents|,
  // the commit also removes the emptied parent folders.
  DeleteFileOperation(const base::FilePath& path,
                      bool check_in_use,
                      bool remove_empty_parents);
  DeleteFileOperation(const DeleteFileOperation&) = delete;
  DeleteFileOperation& operator=(const DeleteFileOperation&) = delete;
  ~DeleteFileOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

  const base::FilePath& temporary_path() const { return temporary_path_; }

 private:
  base::FilePath path_;
  base::FilePath temporary_path_;
  bool moved_ = false;
  bool check_in_use_;
  bool remove_empty_parents_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_FILE_OPERATION_H_
