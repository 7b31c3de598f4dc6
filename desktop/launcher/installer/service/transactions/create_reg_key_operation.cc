/*
 * Creates a registry key and any missing parent keys under a root. Do checks the path and returns
 * early if the key already exists. Otherwise it walks up the parent paths to the nearest key that
 * exists or denies access, grants itself the right to create subkeys there when needed, records
 * the creation, and creates the whole path in one call. The topmost created level is kept so
 * Rollback can delete it with its subtree, and any granted permissions are held in
 * saved_permissions_ for the destructor to put back.
 */
#include "desktop/launcher/installer/service/transactions/create_reg_key_operation.h"

#include <shlwapi.h>

#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

// The part of |path| before its last backslash; empty when there is none.
base::string16 ParentKeyPath(const base::string16& path) {
  // For L"a\\b\\c" this gives L"a\\b"; for L"a" it gives an empty string, which ends the ancestor
  // search in Do.
  size_t separator = path.find_last_of(L'\\');
  return separator == base::string16::npos ? base::string16()
                                           : path.substr(0, separator);
}

}  // namespace

CreateRegKeyOperation::CreateRegKeyOperation(const base::string16& key_path,
                                             HKEY root)
    : key_path_(key_path),
      root_(root),
      saved_permissions_(std::make_unique<SavedPermissions>()) {}

CreateRegKeyOperation::~CreateRegKeyOperation() {
  if (!saved_permissions_->empty() && !RestoreAccess(saved_permissions_.get()))
    LOG(ERROR) << "Failed to restore permissions on "
               << saved_permissions_->object_name();
}

bool CreateRegKeyOperation::Do(Transaction* sub_transaction) {
  LOG(INFO) << "Attempting to create registry key " << key_path_ << " under "
            << GetRegistryObjectName(root_, base::string16());
  // A leading or trailing backslash would let the parent walk treat an empty path, or the key
  // itself, as an ancestor.
  if (key_path_.empty() || key_path_.front() == L'\\' ||
      key_path_.back() == L'\\') {
    LOG(ERROR) << "Refusing malformed key path " << key_path_;
    return false;
  }
  HKEY key = nullptr;
  LONG result = ::RegOpenKeyExW(root_, key_path_.c_str(), 0, KEY_QUERY_VALUE,
                                &key);
  if (result == ERROR_SUCCESS) {
    ::RegCloseKey(key);
    LOG(INFO) << "The key already exists. No need to do anything.";
    return true;
  }
  // Any error other than not-found stops here, because the key may exist and simply be unreadable.
  if (result != ERROR_FILE_NOT_FOUND) {
    LOG(ERROR) << "Existing ancestor could not be opened. (error " << result
               << ")";
    return false;
  }

  LOG(INFO) << "Attempting to find the nearest existing ancestor.";
  base::string16 child = key_path_;
  base::string16 ancestor;
  // child is always the level just below ancestor, so on exit it is the topmost key to create; for
  // a\b\c with only a present, ancestor is a and child is a\b.
  for (;;) {
    ancestor = ParentKeyPath(child);
    if (ancestor.empty()) {
      LOG(ERROR) << "No existing ancestor found.";
      return false;
    }
    result = ::RegOpenKeyExW(root_, ancestor.c_str(), 0, KEY_CREATE_SUB_KEY,
                             &key);
    if (result == ERROR_SUCCESS) {
      ::RegCloseKey(key);
      break;
    }
    // Access denied shows that the ancestor exists; the grant below deals with the missing rights.
    if (result == ERROR_ACCESS_DENIED)
      break;
    if (result != ERROR_FILE_NOT_FOUND) {
      LOG(ERROR) << "Existing ancestor could not be opened. (error " << result
                 << ")";
      return false;
    }
    child = ancestor;
  }
  LOG(INFO) << "Ancestor found: " << ancestor;

  const base::string16 ancestor_name = GetRegistryObjectName(root_, ancestor);
  // A grant is also made when CheckAccess reports the query and set-value rights missing, not only
  // when access is denied; the saved permissions let the destructor restore the old ones.
  if (result == ERROR_ACCESS_DENIED ||
      !CheckAccess(ancestor_name, SE_REGISTRY_KEY,
                   KEY_QUERY_VALUE | KEY_SET_VALUE)) {
    LOG(INFO) << "No access to " << ancestor_name;
    if (!GrantAccess(ancestor_name, SE_REGISTRY_KEY, KEY_CREATE_SUB_KEY, false,
                     saved_permissions_.get())) {
      LOG(ERROR) << "Failed obtaining permissions on " << ancestor_name;
      return false;
    }
  }

  // Recorded before RegCreateKeyExW runs, naming the topmost key that the creation adds.
  if (!sub_transaction->RecordChange(RecordKeyCreation(root_, key_path_, child)))
    return false;
  // Set before the keys are created, so Rollback also removes any levels that a failed
  // RegCreateKeyExW left behind.
  top_created_key_path_ = child;
  result = ::RegCreateKeyExW(root_, key_path_.c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr);
  if (result != ERROR_SUCCESS) {
    LOG(ERROR) << "Failed creating key. (error " << result << ")";
    // Levels created before the failure are removed by Rollback.
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

void CreateRegKeyOperation::Rollback() {
  if (top_created_key_path_.empty())
    return;
  // SHDeleteKeyW removes the key with every subkey under it; not-found means there is nothing left
  // to remove.
  DWORD result = ::SHDeleteKeyW(root_, top_created_key_path_.c_str());
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    LOG(ERROR) << "Failed to delete "
               << GetRegistryObjectName(root_, top_created_key_path_)
               << " (error " << result << ")";
  }
  top_created_key_path_.clear();
}

}  // namespace installer
}  // namespace brivo
