// Creates a folder with its missing ancestors; rollback removes what was
// created.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_FOLDER_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_FOLDER_OPERATION_H_

#include "base/files/file_path.h"
#include "desktop/launcher/installer/service/transactions/operation.h"

namespace brivo {
namespace installer {

class CreateFolderOperation : public Operation {
 public:
  explicit CreateFolderOperation(const base::FilePath& path);
  CreateFolderOperation(const CreateFolderOperation&) = delete;
  CreateFolderOperation& operator=(const CreateFolderOperation&) = delete;
  ~CreateFolderOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

 private:
  base::FilePath path_;
  // The nearest folder that existed; empty when nothing was created.
  base::FilePath existing_ancestor_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_FOLDER_OPERATION_H_
