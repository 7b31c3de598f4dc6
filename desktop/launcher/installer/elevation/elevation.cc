/*
 * Decides whether the user can elevate from admin status, the Windows version and the EnableLUA
 * policy, and edits DACLs. FixEventACL adds an Administrators entry to a kernel event.
 * GrantFolderAccessToUser merges a user's inheritable full-access entry into a folder's DACL and
 * can hand the old DACL and its descriptor to a SavedPermissions. Both DACL edits read the current
 * DACL first and write back a merged copy, so the entries already there stay.
 */
#include "desktop/launcher/installer/elevation/elevation.h"

#include <aclapi.h>

#include "base/logging.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

const wchar_t kGivePermissionEventName[] =
    L"BrivoInstaller/GiveInstallPermission";
const wchar_t kUndoPermissionEventName[] =
    L"BrivoInstaller/GiveInstallPermission/Undo";

namespace {

const wchar_t kPoliciesSystemKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const wchar_t kEnableLuaValue[] = L"EnableLUA";

}  // namespace

bool CanElevateWith(bool admin_through_linked_token,
                    base::win::Version version,
                    int enable_lua) {
  // Administrators and systems before Vista always pass; otherwise only an EnableLUA of exactly 0
  // blocks elevation, and the unreadable marker -1 counts as UAC on.
  if (admin_through_linked_token || version < base::win::VERSION_VISTA)
    return true;
  return enable_lua != 0;
}

bool CanElevate() {
  // This stays -1 when the key cannot be opened or the value cannot be read as a DWORD.
  int enable_lua = -1;
  base::win::RegKey key(HKEY_LOCAL_MACHINE, kPoliciesSystemKey,
                        KEY_QUERY_VALUE);
  DWORD value = 0;
  if (key.Valid() && key.ReadValueDW(kEnableLuaValue, &value) == ERROR_SUCCESS)
    enable_lua = static_cast<int>(value);
  return CanElevateWith(IsUserAdmin(true), base::win::GetVersion(),
                        enable_lua);
}

bool FixEventACL(HANDLE event) {
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // old_dacl points into descriptor, so descriptor is kept until the merged ACL is built and is
  // freed on every return after this call succeeds.
  DWORD error =
      ::GetSecurityInfo(event, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, &old_dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    LOG(ERROR) << "FixEventACL: failed to GetSecurityInfo (" << error << ")";
    return false;
  }
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // The two subauthorities, the builtin domain and the admins alias, give the Administrators SID;
  // FreeSid releases it at the end.
  if (!::AllocateAndInitializeSid(&nt_authority, 2,
                                  SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators)) {
    LOG(ERROR) << "FixEventACL: failed to AllocateAndInitializeSid ("
               << ::GetLastError() << ")";
    ::LocalFree(descriptor);
    return false;
  }
  EXPLICIT_ACCESSW access = {};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  // With TRUSTEE_IS_SID, ptstrName carries the PSID cast to a string pointer, not a name.
  access.Trustee.ptstrName = static_cast<LPWSTR>(administrators);
  PACL new_dacl = nullptr;
  bool fixed = false;
  // SetEntriesInAclW builds a new ACL holding the old entries plus the grant; new_dacl is set only
  // on success, hence the null check before LocalFree.
  if (::SetEntriesInAclW(1, &access, old_dacl, &new_dacl) != ERROR_SUCCESS) {
    LOG(ERROR) << "FixEventACL: failed to SetEntriesInAcl";
  } else if (::SetSecurityInfo(event, SE_KERNEL_OBJECT,
                               DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               new_dacl, nullptr) != ERROR_SUCCESS) {
    LOG(ERROR) << "FixEventACL: failed to SetSecurityInfo";
  } else {
    fixed = true;
  }
  if (new_dacl)
    ::LocalFree(new_dacl);
  ::FreeSid(administrators);
  ::LocalFree(descriptor);
  return fixed;
}

bool GrantFolderAccessToUser(const base::FilePath& folder,
                             const base::string16& user,
                             SavedPermissions* saved) {
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // As in FixEventACL, old_dacl lives inside descriptor, so descriptor must outlive every use of
  // old_dacl.
  DWORD error = ::GetNamedSecurityInfoW(
      folder.value().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
      nullptr, nullptr, &old_dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    LOG(ERROR) << "Cannot read the rights on " << folder.value() << " ("
               << error << ")";
    return false;
  }
  EXPLICIT_ACCESSW access = {};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  // The copy gives ptstrName the non-const pointer it needs without casting away const from the
  // caller's string.
  base::string16 name = user;
  access.Trustee.ptstrName = &name[0];
  PACL new_dacl = nullptr;
  // Reusing error lets one failure branch report either a failed merge or a failed write; new_dacl
  // is freed as soon as it has been written.
  error = ::SetEntriesInAclW(1, &access, old_dacl, &new_dacl);
  if (error == ERROR_SUCCESS) {
    error = ::SetNamedSecurityInfoW(
        const_cast<wchar_t*>(folder.value().c_str()), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION, nullptr, nullptr, new_dacl, nullptr);
    ::LocalFree(new_dacl);
  }
  if (error != ERROR_SUCCESS) {
    LOG(ERROR) << "Cannot grant " << user << " rights on " << folder.value()
               << " (" << error << ")";
    ::LocalFree(descriptor);
    return false;
  }
  // On success with a SavedPermissions, descriptor is not freed here but passed on with old_dacl,
  // which lives inside it; without one, it is freed.
  if (saved)
    saved->Set(folder.value(), SE_FILE_OBJECT, old_dacl, descriptor);
  else
    ::LocalFree(descriptor);
  return true;
}

}  // namespace installer
}  // namespace brivo
