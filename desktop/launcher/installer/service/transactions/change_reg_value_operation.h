// Sets or deletes one registry value, creating a missing key through the
// sub-transaction; rollback puts the old value (or its absence) back.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CHANGE_REG_VALUE_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CHANGE_REG_VALUE_OPERATION_H_

#include <windows.h>

#include <memory>
#include <vector>

#include "base/strings/string16.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/transactions/operation.h"

namespace brivo {
namespace installer {

class SavedPermissions;

class ChangeRegValueOperation : public Operation {
 public:
  // |type| -1 deletes the value; |data| is copied (|size| bytes).
  ChangeRegValueOperation(HKEY root,
                          const base::string16& key_path,
                          const base::string16& value_name,
                          const void* data,
                          int type,
                          DWORD size);
  ChangeRegValueOperation(const ChangeRegValueOperation&) = delete;
  ChangeRegValueOperation& operator=(const ChangeRegValueOperation&) = delete;
  // Puts back permissions this operation granted itself.
  ~ChangeRegValueOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

 private:
  bool OpenKey(LONG* result);

  HKEY root_;
  base::string16 key_path_;
  base::string16 value_name_;
  base::win::RegKey key_;
  int old_type_ = -1;
  std::vector<BYTE> old_data_;
  int new_type_;
  DWORD old_size_ = 0;
  std::vector<BYTE> new_data_;
  DWORD new_size_;
  bool changed_ = false;
  std::unique_ptr<SavedPermissions> saved_permissions_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CHANGE_REG_VALUE_OPERATION_H_
