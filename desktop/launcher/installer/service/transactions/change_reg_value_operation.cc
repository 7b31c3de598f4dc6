/*
 * Changes one registry value, or deletes it when the new type is -1, as an undoable step of a
 * Transaction. Do opens the key, creates it through the sub-transaction when it is missing, and
 * temporarily grants itself query and set access if it lacks them. It then saves the old value,
 * records the change unless the sub-transaction already covers it, and writes the new value.
 * Rollback puts the saved value back, and the destructor restores any permissions Do changed.
 * ShareValueChangeRecords runs over a list of operations so that one record entry can also save
 * the values of later changes.
 */
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"

#include <algorithm>

#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/create_reg_key_operation.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {
constexpr REGSAM kValueAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;
// How many value changes one record entry may stand for.
constexpr size_t kChangesPerRecordEntry = 64;

// Saves the value |value->name| of |key| as it is now in |value|: old_type
// -1 when it does not exist. Returns the registry's error, if any.
LONG SaveValue(HKEY key, RecordedValue* value) {
  // The first query only measures the data. Not-found means the value does not exist, which is
  // reported as old_type -1 and not as an error.
  DWORD size = 0;
  LONG result = ::RegQueryValueExW(key, value->name.c_str(), nullptr, nullptr,
                                   nullptr, &size);
  value->old_type = -1;
  value->old_data.clear();
  if (result == ERROR_FILE_NOT_FOUND)
    return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS)
    return result;
  value->old_data.resize(size);
  DWORD type = 0;
  result = ::RegQueryValueExW(
      key, value->name.c_str(), nullptr, &type,
      value->old_data.empty() ? nullptr : value->old_data.data(), &size);
  if (result != ERROR_SUCCESS)
    return result;
  // The second query returns the size it actually wrote, which can be smaller than the buffer.
  value->old_data.resize(std::min<size_t>(size, value->old_data.size()));
  value->old_type = static_cast<int>(type);
  return ERROR_SUCCESS;
}

}  // namespace

ChangeRegValueOperation::ChangeRegValueOperation(
    HKEY root,
    const base::string16& key_path,
    const base::string16& value_name,
    const void* data,
    int type,
    DWORD size)
    : root_(root),
      key_path_(key_path),
      value_name_(value_name),
      new_type_(type),
      new_size_(data ? size : 0),
      saved_permissions_(std::make_unique<SavedPermissions>()) {
  if (data && size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    new_data_.assign(bytes, bytes + size);
  }
}

ChangeRegValueOperation::~ChangeRegValueOperation() {
  // The key is closed before the saved permissions on it are restored.
  key_.Close();
  if (!saved_permissions_->empty() && !RestoreAccess(saved_permissions_.get()))
    LOG(ERROR) << "Failed to restore permissions on "
               << GetRegistryObjectName(root_, key_path_);
}

bool ChangeRegValueOperation::OpenKey(LONG* result) {
  *result = key_.Open(root_, key_path_.c_str(), kValueAccess);
  return *result == ERROR_SUCCESS;
}

bool ChangeRegValueOperation::Do(Transaction* sub_transaction) {
  const base::string16 object_name = GetRegistryObjectName(root_, key_path_);
  VLOG(1) << "Attempting to change registry value at " << object_name
          << " - " << value_name_ << ". New Type:" << new_type_;
  // Refused because an empty path would open |root_| itself.
  if (key_path_.empty()) {
    LOG(ERROR) << "Refusing to change a value without a key path";
    return false;
  }
  LONG result;
  OpenKey(&result);
  // A key created here is recorded after any entry that covers its value:
  // the value needs its own entry, undone before the key's.
  bool created_key = false;
  if (result == ERROR_FILE_NOT_FOUND) {
    // A missing key already means the value is absent, so deleting it needs no work.
    if (new_type_ == -1) {
      LOG(INFO) << "Key does not exist, but we are trying to remove the "
                   "value, nothing to do.";
      return true;
    }
    LOG(INFO) << "Key does not exist, try to create it.";
    // Creating the key through the sub-transaction makes the creation its own undoable step.
    if (!sub_transaction->Execute(
            std::make_unique<CreateRegKeyOperation>(key_path_, root_))) {
      return false;
    }
    created_key = true;
    OpenKey(&result);
  }
  // A successful open is not enough: CheckAccess must also confirm query and set rights.
  bool has_access = result == ERROR_SUCCESS &&
                    CheckAccess(object_name, SE_REGISTRY_KEY, kValueAccess);
  if (!has_access) {
    if (result != ERROR_SUCCESS && result != ERROR_ACCESS_DENIED) {
      LOG(ERROR) << "Failed to open " << object_name << " (error " << result
                 << ")";
      return false;
    }
    LOG(INFO) << "We don't have enough permissions on the key.";
    key_.Close();
    // Non-empty saved permissions mean access was already granted once. A second grant would
    // overwrite the saved originals, so Do fails instead.
    if (!saved_permissions_->empty() ||
        !GrantAccess(object_name, SE_REGISTRY_KEY, kValueAccess, false,
                     saved_permissions_.get())) {
      LOG(ERROR) << "Failed to obtain sufficient permissions on "
                 << object_name;
      return false;
    }
    if (!OpenKey(&result)) {
      LOG(ERROR) << "Failed to open " << object_name << " (error " << result
                 << ")";
      return false;
    }
  }

  RecordedValue saved;
  saved.key_path = key_path_;
  saved.name = value_name_;
  result = SaveValue(key_.Handle(), &saved);
  if (result != ERROR_SUCCESS) {
    LOG(ERROR) << "Failed to read " << value_name_ << " from " << object_name
               << " (error " << result << ")";
    return false;
  }
  old_type_ = saved.old_type;
  old_data_ = saved.old_data;
  old_size_ = static_cast<DWORD>(old_data_.size());
  LOG(INFO) << (old_type_ == -1 ? "The value doesn't already exist."
                                : "Value read successfully.");

  if (new_type_ == -1 && old_type_ == -1) {
    LOG(INFO) << "We are supposed to remove the value. Nothing to do.";
    return true;
  }
  // Several values can be recorded in one entry when |following_| is set. Otherwise only this
  // value's old state is recorded.
  if (created_key ||
      !sub_transaction->CoversValueChange(root_, key_path_, value_name_)) {
    const bool recorded =
        created_key || following_.empty()
            ? sub_transaction->RecordChange(RecordValueChange(
                  root_, key_path_, value_name_, old_type_, old_data_))
            : sub_transaction->RecordValueChanges(
                  root_, ValuesToRecord(std::move(saved)));
    if (!recorded)
      return false;
  }
  const wchar_t* name = value_name_.c_str();
  if (new_type_ == -1) {
    result = ::RegDeleteValueW(key_.Handle(), name);
    if (result != ERROR_SUCCESS) {
      LOG(ERROR) << "Failed to remove " << value_name_ << " from "
                 << object_name << " (error " << result << ")";
      return false;
    }
  } else {
    result = ::RegSetValueExW(key_.Handle(), name, 0,
                              static_cast<DWORD>(new_type_),
                              new_data_.empty() ? nullptr : new_data_.data(),
                              new_size_);
    if (result != ERROR_SUCCESS) {
      LOG(ERROR) << "Failed writing " << value_name_ << " to " << object_name
                 << " (error " << result << ")";
      return false;
    }
  }
  LOG(INFO) << "Value changed successfully.";
  changed_ = true;
  return true;
}

std::vector<RecordedValue> ChangeRegValueOperation::ValuesToRecord(
    RecordedValue own) const {
  // A value whose key is missing or cannot be read records its own change.
  std::vector<RecordedValue> values{std::move(own)};
  // Entries that repeat this operation's own key and value are skipped, since |own| already covers
  // them.
  for (const ValueName& next : following_) {
    if (next.key_path == key_path_ && next.name == value_name_)
      continue;
    base::win::RegKey key;
    // Opened read-only: only the current state is saved here.
    if (key.Open(root_, next.key_path.c_str(), KEY_QUERY_VALUE) !=
        ERROR_SUCCESS) {
      continue;
    }
    RecordedValue value;
    value.key_path = next.key_path;
    value.name = next.name;
    if (SaveValue(key.Handle(), &value) == ERROR_SUCCESS)
      values.push_back(std::move(value));
  }
  return values;
}

void ChangeRegValueOperation::Rollback() {
  // Rollback does nothing unless Do wrote the value, and clearing |changed_| at the end makes a
  // second call a no-op.
  if (!changed_)
    return;
  LONG result;
  if (old_type_ == -1) {
    // Uses |key_|, which Do left open. Failures are logged and not retried.
    result = ::RegDeleteValueW(key_.Handle(), value_name_.c_str());
  } else {
    result = ::RegSetValueExW(key_.Handle(), value_name_.c_str(), 0,
                              static_cast<DWORD>(old_type_),
                              old_data_.empty() ? nullptr : old_data_.data(),
                              old_size_);
  }
  if (result != ERROR_SUCCESS) {
    LOG(ERROR) << "Failed to roll back " << value_name_ << " of "
               << GetRegistryObjectName(root_, key_path_) << " (error "
               << result << ")";
  }
  changed_ = false;
}

void ShareValueChangeRecords(const std::vector<Operation*>& operations) {
  std::vector<ChangeRegValueOperation*> changes;
  for (Operation* operation : operations) {
    if (auto* change = dynamic_cast<ChangeRegValueOperation*>(operation))
      changes.push_back(change);
  }
  for (size_t i = 0; i < changes.size(); ++i) {
    std::vector<ChangeRegValueOperation::ValueName> following;
    // The window counts positions among value changes of any root. For example, with 100 changes
    // the one at index 40 looks at 41 to 99, and the one at index 0 looks at 1 to 63.
    const size_t end =
        std::min(changes.size(), i + kChangesPerRecordEntry);
    for (size_t next = i + 1; next < end; ++next) {
      // Only changes under the same root are shared, since a record entry takes a single root.
      if (changes[next]->root() == changes[i]->root())
        following.push_back(changes[next]->value());
    }
    changes[i]->set_following(std::move(following));
  }
}

}  // namespace installer
}  // namespace brivo
