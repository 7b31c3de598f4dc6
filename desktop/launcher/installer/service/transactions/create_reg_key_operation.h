// Creates a registry key with its missing ancestors; rollback deletes the
// topmost key it created with its subtree.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_REG_KEY_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_REG_KEY_OPERATION_H_

#include <windows.h>

#include <memory>

#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/transactions/operation.h"

namespace brivo {
namespace installer {

class SavedPermissions;

class CreateRegKeyOperation : public Operation {
 public:
  CreateRegKeyOperation(const base::string16& key_path, HKEY root);
  CreateRegKeyOperation(const CreateRegKeyOperation&) = delete;
  CreateRegKeyOperation& operator=(const CreateRegKeyOperation&) = delete;
  // Puts back permissions this operation granted itself.
  ~CreateRegKeyOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

 private:
  base::string16 key_path_;
  HKEY root_;
  // Empty when nothing was created.
  base::string16 top_created_key_path_;
  std::unique_ptr<SavedPermissions> saved_permissions_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_REG_KEY_OPERATION_H_
