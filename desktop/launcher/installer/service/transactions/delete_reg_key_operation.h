// Deletes a registry key tree, saving every key's values and security
// descriptor; rollback recreates the keys that do not exist again.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_REG_KEY_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_REG_KEY_OPERATION_H_

#include <windows.h>

#include <memory>
#include <vector>

#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"

namespace brivo {
namespace installer {

class DeleteRegKeyOperation : public Operation {
 public:
  DeleteRegKeyOperation(HKEY root, const base::string16& key_path);
  DeleteRegKeyOperation(const DeleteRegKeyOperation&) = delete;
  DeleteRegKeyOperation& operator=(const DeleteRegKeyOperation&) = delete;
  ~DeleteRegKeyOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

 private:
  // Saves |key_path| and its sub-keys (parents first) into |saved_keys_|.
  bool SaveRecursive(const base::string16& key_path);

  base::string16 key_path_;
  HKEY root_;
  // Parents before their sub-keys.
  std::vector<RecordedKey> saved_keys_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_REG_KEY_OPERATION_H_
