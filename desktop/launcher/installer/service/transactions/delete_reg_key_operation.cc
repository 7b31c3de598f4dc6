/*
 * Deletes a registry key and its whole sub-tree under one root hive as an undoable operation, and
 * recreates the tree on rollback. Do checks the path, then calls SaveRecursive, which walks the
 * tree parents first and stores each key's values and security descriptor in saved_keys_, granting
 * itself access where it lacks it. The saved list is recorded through the sub-transaction before
 * any key is deleted, and the keys are then deleted in reverse order so that each key is empty
 * when removed. Rollback walks the same list forwards and recreates only keys that do not exist
 * again.
 */
#include "desktop/launcher/installer/service/transactions/delete_reg_key_operation.h"

#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

// Rights used to open each key while saving it and deleting it; Rollback adds WRITE_DAC on top so
// that it can set the saved DACL on a recreated key.
constexpr REGSAM kFullKeyAccess = DELETE | READ_CONTROL | KEY_QUERY_VALUE |
                                  KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                  KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;

#ifndef LABEL_SECURITY_INFORMATION
// Defines the flag when the SDK headers lack it, so that the label part can still be requested.
#define LABEL_SECURITY_INFORMATION 0x00000010L
#endif

// Closes the key when it goes out of scope.
class ScopedKey {
 public:
  ScopedKey() = default;
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  ~ScopedKey() { Close(); }
  // Closes any key already held before handing out the slot, so that reopening through the same
  // object does not leak the earlier handle.
  HKEY* Receive() {
    Close();
    return &key_;
  }
  HKEY get() const { return key_; }
  void Close() {
    if (key_)
      ::RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

// Two-call pattern: the first call passes no buffer and only learns the size; the second fills the
// buffer. |second_call_failed| tells the caller whether the first call already succeeded, which
// decides if a retry with fewer parts is worth it.
bool ReadSecurityDescriptor(HKEY key,
                            SECURITY_INFORMATION what,
                            std::vector<BYTE>* out,
                            bool* second_call_failed) {
  DWORD size = 0;
  LONG result = ::RegGetKeySecurity(key, what, nullptr, &size);
  if (result != ERROR_INSUFFICIENT_BUFFER || size == 0)
    return false;
  out->assign(size, 0);
  if (::RegGetKeySecurity(key, what, out->data(), &size) != ERROR_SUCCESS) {
    *second_call_failed = true;
    return false;
  }
  // The second call can report a smaller size than the first, so the buffer is trimmed to the
  // bytes actually written.
  out->resize(size);
  return true;
}

}  // namespace

DeleteRegKeyOperation::DeleteRegKeyOperation(HKEY root,
                                             const base::string16& key_path)
    : key_path_(key_path), root_(root) {}

DeleteRegKeyOperation::~DeleteRegKeyOperation() = default;

bool DeleteRegKeyOperation::Do(Transaction* sub_transaction) {
  const base::string16 object_name = GetRegistryObjectName(root_, key_path_);
  LOG(INFO) << "Attempting to delete registry key " << key_path_ << " under "
            << GetRegistryObjectName(root_, base::string16());
  // An empty path would name the whole hive.
  if (key_path_.empty() || key_path_.front() == L'\\' ||
      key_path_.back() == L'\\') {
    LOG(ERROR) << "Refusing malformed key path " << key_path_;
    return false;
  }
  ScopedKey key;
  // This open only tests whether the key exists; SaveRecursive reopens it with the rights it
  // needs.
  LONG result = ::RegOpenKeyExW(root_, key_path_.c_str(), 0, KEY_QUERY_VALUE,
                                key.Receive());
  if (result == ERROR_FILE_NOT_FOUND) {
    LOG(INFO) << "Key does not exist. Nothing to do.";
    return true;
  }
  // An access-denied result still goes on, because SaveRecursive can grant itself access to the
  // key.
  if (result != ERROR_SUCCESS && result != ERROR_ACCESS_DENIED) {
    LOG(ERROR) << "Failed to open key " << object_name << " (error "
               << result << ")";
    return false;
  }
  // Closed before saving so that no handle to the tree is held while its keys are deleted.
  key.Close();
  // Clears what an earlier Do stored, so the record and the deletion cover only the current tree.
  saved_keys_.clear();
  if (!SaveRecursive(key_path_) ||
      !sub_transaction->RecordChange(RecordKeyDeletion(root_, saved_keys_))) {
    saved_keys_.clear();
    return false;
  }
  // Sub-keys before their parents.
  for (auto saved = saved_keys_.rbegin(); saved != saved_keys_.rend();
       ++saved) {
    // RegDeleteKeyW removes only keys without sub-keys, which the reversed parent-first order
    // guarantees. For the saved order tree, tree\one, tree\one\deep, tree\two, the deletions run
    // tree\two, tree\one\deep, tree\one, tree.
    result = ::RegDeleteKeyW(root_, saved->key_path.c_str());
    if (result != ERROR_SUCCESS) {
      LOG(ERROR) << "Failed to delete key "
                 << GetRegistryObjectName(root_, saved->key_path)
                 << " (error " << result << ")";
      // saved_keys_ is kept on this failure, so Rollback recreates the keys already gone and
      // leaves the ones still present alone.
      return false;
    }
  }
  return true;
}

bool DeleteRegKeyOperation::SaveRecursive(const base::string16& key_path) {
  LOG(INFO) << "SaveRecursive : " << key_path;
  const base::string16 object_name = GetRegistryObjectName(root_, key_path);
  ScopedKey key;
  LONG result =
      ::RegOpenKeyExW(root_, key_path.c_str(), 0, kFullKeyAccess, key.Receive());
  // Grants are tried when the open is refused, or when it succeeds but the check finds DELETE,
  // READ_CONTROL or KEY_READ missing.
  if (result == ERROR_ACCESS_DENIED ||
      (result == ERROR_SUCCESS &&
       !CheckAccess(object_name, SE_REGISTRY_KEY,
                    DELETE | READ_CONTROL | KEY_READ))) {
    LOG(INFO) << "Insufficient permissions on the key";
    key.Close();
    SavedPermissions unused;
    if (!GrantAccess(object_name, SE_REGISTRY_KEY, kFullKeyAccess, true,
                     &unused)) {
      LOG(ERROR) << "Unable to obtain sufficient permissions on key"
                 << object_name;
      return false;
    }
    // Reopened after the grant; if this still fails, the check below reports the error.
    result = ::RegOpenKeyExW(root_, key_path.c_str(), 0, kFullKeyAccess,
                             key.Receive());
  }
  if (result != ERROR_SUCCESS) {
    LOG(ERROR) << "Failed to open key " << object_name << " (error "
               << result << ")";
    return false;
  }

  RecordedKey saved;
  saved.key_path = key_path;
  bool second_call_failed = false;
  bool have_descriptor = ReadSecurityDescriptor(
      key.get(),
      GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
          LABEL_SECURITY_INFORMATION,
      &saved.security_descriptor, &second_call_failed);
  // Systems without integrity labels refuse the label part.
  if (!have_descriptor && !second_call_failed) {
    have_descriptor = ReadSecurityDescriptor(
        key.get(), GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &saved.security_descriptor, &second_call_failed);
  }
  if (!have_descriptor) {
    LOG(ERROR) << "Failed to obtain security descriptor for " << object_name
               << (second_call_failed ? "(but we succeeded earlier)" : "");
    return false;
  }

  DWORD max_sub_key_length = 0;
  DWORD value_count = 0;
  DWORD max_value_name_length = 0;
  DWORD max_value_length = 0;
  result = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr,
                              &max_sub_key_length, nullptr, &value_count,
                              &max_value_name_length, &max_value_length,
                              nullptr, nullptr);
  if (result != ERROR_SUCCESS) {
    LOG(ERROR) << "Failed to obtain key info for " << object_name
               << " (error " << result << ")";
    return false;
  }

  // The name length from RegQueryInfoKeyW excludes the terminating null, hence the extra
  // character.
  std::vector<wchar_t> name(max_value_name_length + 1);
  for (DWORD index = 0; index < value_count; ++index) {
    RecordedKey::Value value;
    // RegEnumValueW overwrites the length with the name's actual length, so it is reset to the
    // buffer size on each pass.
    DWORD name_length = static_cast<DWORD>(name.size());
    // max_value_length is in bytes; when every value is empty the buffer stays empty and a null
    // pointer is passed.
    value.data.assign(max_value_length, 0);
    DWORD size = max_value_length;
    result = ::RegEnumValueW(key.get(), index, name.data(), &name_length,
                             nullptr, &value.type,
                             value.data.empty() ? nullptr : value.data.data(),
                             &size);
    if (result != ERROR_SUCCESS) {
      LOG(ERROR) << "Failed to obtain value nr " << index << " values"
                 << " (out of " << value_count << ", error " << result << ")";
      return false;
    }
    value.name.assign(name.data(), name_length);
    value.data.resize(size);
    saved.values.push_back(std::move(value));
  }
  // The key is stored before its sub-keys are visited, which keeps parents before their sub-keys
  // in saved_keys_.
  saved_keys_.push_back(std::move(saved));

  std::vector<wchar_t> sub_key(max_sub_key_length + 1);
  for (DWORD index = 0;; ++index) {
    // Reset each pass because RegEnumKeyExW writes the returned name's length into it.
    DWORD sub_key_length = static_cast<DWORD>(sub_key.size());
    result = ::RegEnumKeyExW(key.get(), index, sub_key.data(), &sub_key_length,
                             nullptr, nullptr, nullptr, nullptr);
    // Reaching the end of the sub-keys is the only successful exit of this loop.
    if (result == ERROR_NO_MORE_ITEMS)
      return true;
    if (result != ERROR_SUCCESS) {
      LOG(ERROR) << "Failed to read a subkey (error " << result << ")";
      return false;
    }
    // Builds the child's path from the parent's, for example tree plus one gives tree\one.
    if (!SaveRecursive(key_path + L"\\" +
                       base::string16(sub_key.data(), sub_key_length))) {
      return false;
    }
  }
}

void DeleteRegKeyOperation::Rollback() {
  // Parents come first, so each parent is created, with its own descriptor, before its sub-keys.
  for (RecordedKey& saved_key : saved_keys_) {
    RecordedKey* saved = &saved_key;
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = saved->security_descriptor.data();
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = ::RegCreateKeyExW(
        root_, saved->key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
        kFullKeyAccess | WRITE_DAC, &attributes, &key, &disposition);
    if (result != ERROR_SUCCESS) {
      LOG(ERROR) << "Failed to recreate "
                 << GetRegistryObjectName(root_, saved->key_path)
                 << " (error " << result << ")";
      // A key that cannot be recreated is skipped; the remaining keys are still tried.
      continue;
    }
    // A key that exists again is left as it is, with its current values and DACL untouched.
    if (disposition != REG_CREATED_NEW_KEY) {
      ::RegCloseKey(key);
      continue;
    }
    // Some systems ignore the descriptor given at creation: set it again.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    // When the saved DACL is marked protected, the flag is passed along so that the restored key
    // keeps blocking inherited entries.
    if (::GetSecurityDescriptorControl(saved->security_descriptor.data(),
                                       &control, &revision) &&
        (control & SE_DACL_PROTECTED)) {
      what |= PROTECTED_DACL_SECURITY_INFORMATION;
    }
    result = ::RegSetKeySecurity(key, what, saved->security_descriptor.data());
    if (result != ERROR_SUCCESS) {
      LOG(ERROR) << "Failed to restore the security descriptor of "
                 << GetRegistryObjectName(root_, saved->key_path)
                 << " (error " << result << ")";
    }
    for (const RecordedKey::Value& value : saved->values) {
      result = ::RegSetValueExW(key, value.name.c_str(), 0, value.type,
                                value.data.empty() ? nullptr
                                                   : value.data.data(),
                                static_cast<DWORD>(value.data.size()));
      // A value that fails to restore is only logged; the other values and keys are still
      // restored.
      if (result != ERROR_SUCCESS) {
        LOG(ERROR) << "Failed to restore value " << value.name << " of "
                   << GetRegistryObjectName(root_, saved->key_path);
      }
    }
    ::RegCloseKey(key);
  }
  // Emptied so that a second Rollback does nothing.
  saved_keys_.clear();
}

}  // namespace installer
}  // namespace brivo
