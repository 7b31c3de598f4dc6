// Sets or deletes one registry value, creating a missing key through the
// sub-transaction; rollback puts the old value (or its absence) back.
// A run that changes many values names the values of the same hive that
// its next changes are to: one record entry then saves this value and
// those of them whose key exists, and their changes write none of their
// own.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CHANGE_REG_VALUE_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CHANGE_REG_VALUE_OPERATION_H_

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/strings/string16.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"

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

  struct ValueName {
    base::string16 key_path;
    base::string16 name;
  };
  // The values of |root| that the next changes of the run are to.
  void set_following(std::vector<ValueName> following) {
    following_ = std::move(following);
  }
  HKEY root() const { return root_; }
  ValueName value() const { return {key_path_, value_name_}; }

 private:
  bool OpenKey(LONG* result);
  // This change's value, saved as |own|, and those of |following_| that
  // one entry can save now.
  std::vector<RecordedValue> ValuesToRecord(RecordedValue own) const;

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
  std::vector<ValueName> following_;
};

// Lets each value change among |operations| (run in this order, other
// operations between them) save, with its own entry, the values of its hive
// that the next value changes change.
void ShareValueChangeRecords(const std::vector<Operation*>& operations);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CHANGE_REG_VALUE_OPERATION_H_
