/*
 * Windows helpers for the installer service. One group checks and changes security: Administrators
 * membership of the process token (or its linked token), access checks, and granting a DACL entry
 * to the current user with the old DACL saved in SavedPermissions so RestoreAccess can write it
 * back later. Both directions take ownership and retry when a write is refused. Another group
 * turns a path into an installation id (separators folded, device prefix dropped, made absolute,
 * resolved through links and short names, lower-cased); IsReachedFrom and GetKernelObjectName are
 * built on that id. The rest validates install paths and relative names, finds user names and
 * known folders, matches shortcuts and taskbar pins to a target, and builds product names. Small
 * owners close handles, free LocalAlloc memory and free the Administrators SID on every return
 * path.
 */
#include "desktop/launcher/installer/service/utils.h"

#define SECURITY_WIN32
#include <windows.h>
#include <aclapi.h>
#include <lmcons.h>
#include <security.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "base/base_paths_win.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "base/win/shortcut.h"
#include "base/win/windows_version.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

// Buffer of GetUserNameW, in characters.
constexpr DWORD kUserNameBufferLength = UNLEN + 1;

#if defined(INSTALLER_TEST_SEAMS)
// -1: no test answer; 0 or 1: the answer of the administrator test.
int g_user_admin_for_testing = -1;
#endif

// Owner of a token or other kernel handle.
class ScopedKernelHandle {
 public:
  ScopedKernelHandle() = default;
  ScopedKernelHandle(const ScopedKernelHandle&) = delete;
  ScopedKernelHandle& operator=(const ScopedKernelHandle&) = delete;
  ~ScopedKernelHandle() { Reset(); }
  HANDLE get() const { return handle_; }
  // Any handle already held is closed before the field's address is handed out as an
  // out-parameter, so reusing the owner does not leak the earlier handle.
  HANDLE* Receive() {
    Reset();
    return &handle_;
  }
  void Reset() {
    if (handle_)
      ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Owner of memory that the system allocated with LocalAlloc.
template <class T>
class ScopedLocalMemory {
 public:
  ScopedLocalMemory() = default;
  ScopedLocalMemory(const ScopedLocalMemory&) = delete;
  ScopedLocalMemory& operator=(const ScopedLocalMemory&) = delete;
  ~ScopedLocalMemory() { Reset(); }
  T get() const { return ptr_; }
  // As in ScopedKernelHandle, memory already held is freed before the address is handed out.
  T* Receive() {
    Reset();
    return &ptr_;
  }
  // The caller takes over the memory and must free it with LocalFree. GrantAccess uses this to
  // hand the old descriptor to SavedPermissions and to move the grant ACL into the new ACL.
  T Release() {
    T ptr = ptr_;
    ptr_ = nullptr;
    return ptr;
  }
  void Reset() {
    if (ptr_)
      ::LocalFree(reinterpret_cast<HLOCAL>(ptr_));
    ptr_ = nullptr;
  }

 private:
  T ptr_ = nullptr;
};

// The SID of the Administrators group; freed with FreeSid.
class AdministratorsSid {
 public:
  // When allocation fails, |sid_| stays null. Callers check get() and treat null as failure.
  AdministratorsSid() {
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    if (!::AllocateAndInitializeSid(&nt_authority, 2,
                                    SECURITY_BUILTIN_DOMAIN_RID,
                                    DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    &sid_)) {
      sid_ = nullptr;
    }
  }
  AdministratorsSid(const AdministratorsSid&) = delete;
  AdministratorsSid& operator=(const AdministratorsSid&) = delete;
  ~AdministratorsSid() {
    if (sid_)
      ::FreeSid(sid_);
  }
  PSID get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

// An identification-level duplicate of the process token.
bool GetIdentificationToken(ScopedKernelHandle* identification) {
  // DuplicateToken needs the duplicate right on the process token. The identification-level copy
  // is an impersonation token, which both CheckTokenMembership and AccessCheck require.
  ScopedKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE,
                          token.Receive())) {
    return false;
  }
  return ::DuplicateToken(token.get(), SecurityIdentification,
                          identification->Receive()) != FALSE;
}

// Only file and registry objects have a mapping here. Any other type makes CheckAccess return
// false.
bool GetGenericMapping(SE_OBJECT_TYPE object_type, GENERIC_MAPPING* mapping) {
  switch (object_type) {
    case SE_FILE_OBJECT:
      *mapping = {0x120089, 0x120116, 0x1200A0, 0x1F01FF};
      return true;
    case SE_REGISTRY_KEY:
      *mapping = {0x20019, 0x20006, 0x20019, 0xF003F};
      return true;
    default:
      return false;
  }
}

// GetNamedSecurityInfoW of the DACL; a refused read takes ownership and
// tries once more.
DWORD ReadDacl(const base::string16& object_name,
               SE_OBJECT_TYPE object_type,
               PACL* dacl,
               PSECURITY_DESCRIPTOR* descriptor) {
  // The security functions take a non-const name but do not change it.
  wchar_t* name = const_cast<wchar_t*>(object_name.c_str());
  DWORD result =
      ::GetNamedSecurityInfoW(name, object_type, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr, descriptor);
  // Only a refused read leads to taking ownership; any other error is returned as it is. If taking
  // ownership fails, the first error is returned.
  if (result != ERROR_ACCESS_DENIED)
    return result;
  if (!TakeOwnership(object_name, object_type))
    return result;
  return ::GetNamedSecurityInfoW(name, object_type, DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, dacl, nullptr, descriptor);
}

// With |protection| 0 only the DACL is written. RestoreAccess passes the saved descriptor's
// protection flag.
DWORD WriteDacl(const base::string16& object_name,
                SE_OBJECT_TYPE object_type,
                PACL dacl,
                SECURITY_INFORMATION protection = 0) {
  return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(object_name.c_str()),
                                 object_type,
                                 DACL_SECURITY_INFORMATION | protection,
                                 nullptr, nullptr, dacl, nullptr);
}

// Whether |descriptor|'s DACL is protected from inherited entries, as the
// flag to write it back with.
SECURITY_INFORMATION DaclProtection(PSECURITY_DESCRIPTOR descriptor) {
  // If the control bits cannot be read, the result is 0 and the DACL is written without a
  // protection flag.
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision))
    return 0;
  return (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION;
}

// Whether Windows opens a device for a file of this name ("NUL.txt",
// "com1 "): it ignores an extension and trailing spaces after the name.
bool NamesDevice(base::string16 component) {
  // Trace: "com1 .txt" is cut at the first dot to "com1 ", loses its trailing space to become
  // "com1", is upper-cased to "COM1", and matches as a four-character COM name with digit 1.
  // "nul.tar.gz" becomes "NUL".
  const size_t dot = component.find(L'.');
  if (dot != base::string16::npos)
    component.resize(dot);
  while (!component.empty() && component.back() == L' ')
    component.pop_back();
  // Only ASCII letters are upper-cased, which is enough because every device name is ASCII apart
  // from the superscript digits.
  for (wchar_t& c : component) {
    if (c >= L'a' && c <= L'z')
      c = c - L'a' + L'A';
  }
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL",
                                            L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (component == device)
      return true;
  }
  // Only four-character names qualify here: "COM0" fails on its digit, and "LPT10" fails on its
  // length.
  if (component.size() != 4 || (component.compare(0, 3, L"COM") != 0 &&
                                 component.compare(0, 3, L"LPT") != 0)) {
    return false;
  }
  // Windows also reads the superscript digits 1 to 3 (U+00B9, U+00B2,
  // U+00B3) as a port number.
  const wchar_t number = component[3];
  return (number >= L'1' && number <= L'9') || number == L'\u00b9' ||
         number == L'\u00b2' || number == L'\u00b3';
}

// The component must not be empty, because back() is read. IsValidInstallPath passes only
// non-empty components.
bool IsValidPathComponent(base::StringPiece16 component) {
  static const wchar_t kInvalidCharacters[] = L"?\"<>*|:";
  for (wchar_t c : component) {
    if (c < 32)
      return false;
    if (wcschr(kInvalidCharacters, c))
      return false;
  }
  if (component.back() == L'.')
    return false;
  return !NamesDevice(component.as_string());
}

// Skips one run of separators, then one component; returns the component.
base::StringPiece16 NextComponent(base::StringPiece16* rest) {
  // Trace: for "\a\\b" the first call skips one separator and returns "a", leaving "\\b". The next
  // call skips both separators and returns "b". A further call returns an empty component, which
  // is how callers detect the end.
  size_t start = 0;
  while (start < rest->size() &&
         base::FilePath::IsSeparator((*rest)[start])) {
    ++start;
  }
  size_t end = start;
  while (end < rest->size() && !base::FilePath::IsSeparator((*rest)[end]))
    ++end;
  base::StringPiece16 component = rest->substr(start, end - start);
  *rest = rest->substr(end);
  return component;
}

// Whether the shortcut points to the target: 1 yes, 0 no, -1 it could not
// be resolved.
int MatchShortcut(const base::FilePath& shortcut,
                  const base::FilePath& target,
                  const BY_HANDLE_FILE_INFORMATION* target_info) {
  // The resolved path is first compared as text, ignoring case. Only when the text differs and
  // |target_info| is given are the volume serial number and file index compared, so another
  // spelling of the same file still matches. A missing shortcut gives 0, not -1.
  VLOG(1) << "Testing shortcut" << shortcut.value();
  if (!base::PathExists(shortcut))
    return 0;
  base::FilePath resolved;
  if (!base::win::ResolveShortcut(shortcut, &resolved, nullptr))
    return -1;
  if (base::FilePath::CompareEqualIgnoreCase(resolved.value(), target.value()))
    return 1;
  if (!target_info)
    return 0;
  BY_HANDLE_FILE_INFORMATION resolved_info;
  // A resolved target that cannot be opened counts as no match.
  if (!GetFileInformation(resolved, &resolved_info))
    return 0;
  return resolved_info.dwVolumeSerialNumber ==
                 target_info->dwVolumeSerialNumber &&
             resolved_info.nFileIndexHigh == target_info->nFileIndexHigh &&
             resolved_info.nFileIndexLow == target_info->nFileIndexLow
             ? 1
             : 0;
}

}  // namespace

SavedPermissions::SavedPermissions() = default;

SavedPermissions::~SavedPermissions() {
  Clear();
}

// |dacl_| points inside |security_descriptor_|, so it is only set to null, never freed on its own.
void SavedPermissions::Clear() {
  if (security_descriptor_)
    ::LocalFree(security_descriptor_);
  security_descriptor_ = nullptr;
  dacl_ = nullptr;
  object_name_.clear();
  object_type_ = SE_UNKNOWN_OBJECT_TYPE;
}

// The object takes over |security_descriptor|, which is freed with LocalFree, and |dacl| must
// point inside it. Any earlier saved state is freed first.
void SavedPermissions::Set(const base::string16& object_name,
                           SE_OBJECT_TYPE object_type,
                           PACL dacl,
                           PSECURITY_DESCRIPTOR security_descriptor) {
  Clear();
  object_name_ = object_name;
  object_type_ = object_type;
  dacl_ = dacl;
  security_descriptor_ = security_descriptor;
}

// With |use_linked_token| on Vista or later, a limited token is swapped for its linked full token,
// so an administrator running unelevated still counts as one. Without it, the process token itself
// is tested. Every failed call gives false.
bool IsUserAdmin(bool use_linked_token) {
  ScopedKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE,
                          token.Receive())) {
    return false;
  }
  ScopedKernelHandle linked;
  HANDLE checked = token.get();
  if (use_linked_token && base::win::GetVersion() >= base::win::VERSION_VISTA) {
    TOKEN_ELEVATION_TYPE elevation_type;
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenElevationType,
                               &elevation_type, sizeof(elevation_type),
                               &size)) {
      return false;
    }
    if (elevation_type == TokenElevationTypeLimited) {
      TOKEN_LINKED_TOKEN linked_token = {};
      if (!::GetTokenInformation(token.get(), TokenLinkedToken, &linked_token,
                                 sizeof(linked_token), &size)) {
        return false;
      }
      *linked.Receive() = linked_token.LinkedToken;
      checked = linked.get();
    }
  }
  ScopedKernelHandle identification;
  // CheckTokenMembership needs an impersonation token, so even the linked token is duplicated at
  // identification level first.
  if (!::DuplicateToken(checked, SecurityIdentification,
                        identification.Receive())) {
    return false;
  }
  AdministratorsSid administrators;
  if (!administrators.get())
    return false;
  BOOL is_member = FALSE;
  if (!::CheckTokenMembership(identification.get(), administrators.get(),
                              &is_member)) {
    return false;
  }
  return is_member != FALSE;
}

// The generic bits in |desired_access| are mapped to the object type's specific rights.
// AccessCheck then runs the process token against the object's owner, group and DACL. The result
// is true only when every requested right is granted; any failed call gives false.
bool CheckAccess(const base::string16& object_name,
                 SE_OBJECT_TYPE object_type,
                 DWORD desired_access) {
  GENERIC_MAPPING mapping;
  if (!GetGenericMapping(object_type, &mapping))
    return false;
  ScopedKernelHandle token;
  if (!GetIdentificationToken(&token))
    return false;
  ScopedLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  if (::GetNamedSecurityInfoW(
          const_cast<wchar_t*>(object_name.c_str()), object_type,
          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
              DACL_SECURITY_INFORMATION,
          nullptr, nullptr, nullptr, nullptr,
          descriptor.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD access = desired_access;
  ::MapGenericMask(&access, &mapping);
  // The buffer holds a single privilege entry; its size is passed in and updated by AccessCheck.
  PRIVILEGE_SET privileges = {};
  DWORD privileges_size = sizeof(privileges);
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!::AccessCheck(descriptor.get(), token.get(), access, &mapping,
                     &privileges, &privileges_size, &granted, &status)) {
    return false;
  }
  return status != FALSE;
}

// AdjustTokenPrivileges succeeds even when the token lacks the privilege. Only
// ERROR_NOT_ALL_ASSIGNED from GetLastError reports that, so it is checked after the call succeeds.
bool SetPrivilege(const wchar_t* privilege_name, bool enable) {
  ScopedKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES,
                          token.Receive())) {
    return false;
  }
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  if (!::LookupPrivilegeValueW(nullptr, privilege_name,
                               &privileges.Privileges[0].Luid)) {
    return false;
  }
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  if (!::AdjustTokenPrivileges(token.get(), FALSE, &privileges,
                               sizeof(privileges), nullptr, nullptr)) {
    return false;
  }
  return ::GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

// The owner becomes the Administrators group. The take-ownership privilege is enabled only around
// the write and disabled afterwards. The result of enabling it is not checked, so only the write's
// own result decides.
bool TakeOwnership(const base::string16& object_name,
                   SE_OBJECT_TYPE object_type) {
  AdministratorsSid administrators;
  if (!administrators.get())
    return false;
  SetPrivilege(SE_TAKE_OWNERSHIP_NAME, true);
  DWORD result = ::SetNamedSecurityInfoW(
      const_cast<wchar_t*>(object_name.c_str()), object_type,
      OWNER_SECURITY_INFORMATION, administrators.get(), nullptr, nullptr,
      nullptr);
  SetPrivilege(SE_TAKE_OWNERSHIP_NAME, false);
  return result == ERROR_SUCCESS;
}

// Steps: read the DACL (taking ownership if the read is refused), list its explicit entries,
// remove the requested rights from direct deny entries whose SID is in the process token, add a
// grant for the current user name that subfolders and files inherit, and write the result (taking
// ownership and retrying once if refused). |saved| is cleared first, so any failure leaves it
// empty. The old DACL is kept only when |discard_old| is false.
bool GrantAccess(const base::string16& object_name,
                 SE_OBJECT_TYPE object_type,
                 DWORD access,
                 bool discard_old,
                 SavedPermissions* saved) {
  saved->Clear();
  wchar_t user_name[kUserNameBufferLength] = {};
  DWORD user_name_length = kUserNameBufferLength;
  if (!::GetUserNameW(user_name, &user_name_length))
    return false;

  PACL old_dacl = nullptr;
  ScopedLocalMemory<PSECURITY_DESCRIPTOR> old_descriptor;
  if (ReadDacl(object_name, object_type, &old_dacl,
               old_descriptor.Receive()) != ERROR_SUCCESS) {
    return false;
  }

  ScopedLocalMemory<PEXPLICIT_ACCESS_W> old_entries;
  ULONG old_entry_count = 0;
  // A null DACL leaves the count at 0, so the new ACL is just the grant.
  if (old_dacl && ::GetExplicitEntriesFromAclW(old_dacl, &old_entry_count,
                                               old_entries.Receive()) !=
                      ERROR_SUCCESS) {
    return false;
  }
  ScopedKernelHandle token;
  if (!GetIdentificationToken(&token))
    return false;
  // Only non-inherited deny entries for SIDs are narrowed. Example: a deny of write and delete to
  // a group the user belongs to, with |access| being write, becomes a deny of delete only, so the
  // grant is no longer cancelled.
  for (ULONG i = 0; i < old_entry_count; ++i) {
    EXPLICIT_ACCESS_W& entry = old_entries.get()[i];
    if (entry.grfAccessMode != DENY_ACCESS ||
        entry.grfInheritance != NO_INHERITANCE ||
        entry.Trustee.TrusteeForm != TRUSTEE_IS_SID) {
      continue;
    }
    BOOL is_member = FALSE;
    if (::CheckTokenMembership(token.get(),
                               reinterpret_cast<PSID>(entry.Trustee.ptstrName),
                               &is_member) &&
        is_member) {
      entry.grfAccessPermissions &= ~access;
    }
  }

  EXPLICIT_ACCESS_W grant = {};
  grant.grfAccessPermissions = access;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  grant.Trustee.TrusteeType = TRUSTEE_IS_USER;
  grant.Trustee.ptstrName = user_name;
  ScopedLocalMemory<PACL> grant_acl;
  if (::SetEntriesInAclW(1, &grant, nullptr, grant_acl.Receive()) !=
      ERROR_SUCCESS) {
    return false;
  }
  ScopedLocalMemory<PACL> new_acl;
  // The old explicit entries are applied on top of the one-entry grant ACL to form the new ACL.
  // When there are none, the grant ACL is used as it is, and Release leaves a single owner to free
  // it.
  if (old_entry_count) {
    if (::SetEntriesInAclW(old_entry_count, old_entries.get(), grant_acl.get(),
                           new_acl.Receive()) != ERROR_SUCCESS) {
      return false;
    }
  } else {
    *new_acl.Receive() = grant_acl.Release();
  }

  // No protection flag is passed, so the new DACL is written without one.
  DWORD result = WriteDacl(object_name, object_type, new_acl.get());
  if (result == ERROR_ACCESS_DENIED &&
      TakeOwnership(object_name, object_type)) {
    result = WriteDacl(object_name, object_type, new_acl.get());
  }
  if (result != ERROR_SUCCESS)
    return false;
  // |old_dacl| points inside the old descriptor, so both are handed over together and the pointer
  // stays valid.
  if (!discard_old)
    saved->Set(object_name, object_type, old_dacl, old_descriptor.Release());
  return true;
}

// An empty |saved| gives false. It is cleared whatever the write returns, so a second call also
// gives false.
bool RestoreAccess(SavedPermissions* saved) {
  if (saved->empty())
    return false;
  // The saved protection goes back too: an unprotected DACL would take the
  // parent's inheritable entries and end up wider than before.
  DWORD result =
      WriteDacl(saved->object_name(), saved->object_type(), saved->dacl(),
                DaclProtection(saved->security_descriptor()));
  saved->Clear();
  return result == ERROR_SUCCESS;
}

// These are the object-name prefixes the named-security functions use for registry keys. Example:
// HKEY_CURRENT_USER with "Software\X" gives "CURRENT_USER\Software\X". Any other root gets no
// prefix.
base::string16 GetRegistryObjectName(HKEY root,
                                     const base::string16& key_path) {
  const wchar_t* prefix = L"";
  if (root == HKEY_CLASSES_ROOT)
    prefix = L"CLASSES_ROOT\\";
  else if (root == HKEY_LOCAL_MACHINE)
    prefix = L"MACHINE\\";
  else if (root == HKEY_CURRENT_USER)
    prefix = L"CURRENT_USER\\";
  else if (root == HKEY_USERS)
    prefix = L"USERS\\";
  return prefix + key_path;
}

namespace {

// Whether |path| (backslashes only, no trailing one) is a drive root or a
// share, the last part of a path that is looked up.
bool IsVolumeRoot(const base::FilePath& path) {
  // Example: "\\server\share" has one backslash after its leading pair, so it is a root;
  // "\\server\share\dir" has two, so it is not. A drive path is a root when DirName returns it
  // unchanged.
  const base::string16& value = path.value();
  if (value.size() > 1 && value[0] == L'\\' && value[1] == L'\\')
    return std::count(value.begin() + 2, value.end(), L'\\') <= 1;
  return path.DirName() == path;
}

// |path| (backslashes only) without a "\\?\" or "\\.\" prefix before a
// drive or "UNC\": the same file as the plain path ("\\?\UNC\server\share"
// is "\\server\share").
base::string16 StripDevicePrefix(const base::string16& path) {
  // Example: "\\?\C:\x" gives "C:\x", and "\\?\UNC\srv\s" gives "\\srv\s". Any other device path,
  // such as "\\.\pipe\x", is returned unchanged.
  if (path.size() < 4 || path[0] != L'\\' || path[1] != L'\\' ||
      (path[2] != L'?' && path[2] != L'.') || path[3] != L'\\') {
    return path;
  }
  const base::string16 rest = path.substr(4);
  if (base::StartsWith(rest, L"UNC\\", base::CompareCase::INSENSITIVE_ASCII))
    return L"\\\\" + rest.substr(4);
  if (rest.size() > 1 && base::IsAsciiAlpha(rest[0]) && rest[1] == L':')
    return rest;
  return path;
}

// The absolute |path| as the system reads it: "." and ".." resolved, the
// trailing dots and spaces it ignores dropped. |path| when that fails.
base::string16 GetFullPath(const base::string16& path) {
  // When the buffer is too small, GetFullPathNameW returns the size it needs including the
  // terminator, so the loop grows the buffer and tries again. A result smaller than the buffer is
  // the length without the terminator. Example: a 300-character result first returns 301, the
  // buffer grows to 301, and the second call returns 300.
  base::string16 full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(
        path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (!length)
      return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// The name that the file system gives the existing file or folder |path|:
// links, junctions, mount points and drive aliases followed, long names in
// their stored letter case, without the "\\?\" prefix. Empty when |path|
// cannot be opened or named; |*error| then says why.
base::string16 GetFinalPath(base::FilePath path, DWORD* error) {
  // A root opens as a folder only with its separator.
  if (IsVolumeRoot(path) && !base::FilePath::IsSeparator(path.value().back()))
    path = base::FilePath(path.value() + L'\\');
  // Backup semantics let folders open. Reading attributes only, with all sharing modes, means
  // handles others hold do not block the open.
  const base::win::ScopedHandle file(::CreateFileW(
      path.value().c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  *error = ::GetLastError();
  if (!file.IsValid())
    return base::string16();
  // DOS volume names give drive letters or UNC paths; the device prefix they carry is stripped at
  // the end.
  const DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  base::string16 final_path(MAX_PATH, L'\0');
  // Same grow-and-retry as in GetFullPath.
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        file.Get(), &final_path[0], static_cast<DWORD>(final_path.size()),
        kFlags);
    if (!length) {
      *error = ::GetLastError();
      return base::string16();
    }
    if (length < final_path.size()) {
      final_path.resize(length);
      break;
    }
    final_path.resize(length);
  }
  return base::FilePath(StripDevicePrefix(final_path))
      .StripTrailingSeparators()
      .value();
}

// The long form of the existing |path|; empty when there is none.
base::string16 GetLongPath(const base::FilePath& path) {
  // The first call returns the size including the terminator, or 0 for a missing path. A second
  // result that is not smaller than that size means the name changed between the calls, and the
  // result is then empty.
  const DWORD size = ::GetLongPathNameW(path.value().c_str(), nullptr, 0);
  base::string16 long_form(size, L'\0');
  const DWORD length =
      size ? ::GetLongPathNameW(path.value().c_str(), &long_form[0], size) : 0;
  if (!length || length >= size)
    return base::string16();
  long_form.resize(length);
  return long_form;
}

// The absolute |path| as the file system resolves it: the final path of its
// longest existing part (the long form where that part cannot be opened),
// with the rest as given. Every spelling of one folder (8.3 names, links,
// junctions, mount points, drive aliases) gives the same path.
base::string16 ResolvePath(const base::string16& path) {
  // A relative path is returned unchanged. Otherwise the loop walks up until some part resolves,
  // collecting the base names it passes, and appends them back in order. Example: for "C:\a\b\c"
  // where only "C:\a" exists, "c" and "b" are collected and appended to the resolved "C:\a".
  // Errors other than not-found fall back to the long name. Reaching a root that does not resolve
  // returns the input.
  base::FilePath existing(path);
  if (!existing.IsAbsolute())
    return path;
  std::vector<base::FilePath> rest;
  for (;; existing = existing.DirName()) {
    DWORD error = ERROR_SUCCESS;
    base::string16 resolved = GetFinalPath(existing, &error);
    if (resolved.empty() && error != ERROR_FILE_NOT_FOUND &&
        error != ERROR_PATH_NOT_FOUND) {
      resolved = GetLongPath(existing);
    }
    if (!resolved.empty()) {
      base::FilePath result(resolved);
      for (auto component = rest.rbegin(); component != rest.rend();
           ++component) {
        result = result.Append(*component);
      }
      return result.value();
    }
    if (IsVolumeRoot(existing))
      return path;
    rest.push_back(existing.BaseName());
  }
}

}  // namespace

// Trace: "C:/App//Sub/" becomes "C:\App\Sub\", is made absolute, loses its trailing separator, is
// resolved, and is lower-cased. The check "i > 1" keeps the leading pair of a UNC path but folds
// any later run of separators to one.
base::string16 NormalizeInstallationId(const base::string16& id) {
  base::string16 normalized;
  normalized.reserve(id.size());
  for (size_t i = 0; i < id.size(); ++i) {
    wchar_t c = base::FilePath::IsSeparator(id[i]) ? L'\\' : id[i];
    // A UNC path keeps its two leading separators.
    if (c == L'\\' && i > 1 && normalized.back() == L'\\')
      continue;
    normalized.push_back(c);
  }
  normalized = StripDevicePrefix(normalized);
  if (base::FilePath(normalized).IsAbsolute())
    normalized = GetFullPath(normalized);
  normalized = ResolvePath(
      base::FilePath(normalized).StripTrailingSeparators().value());
  if (normalized.empty())
    return normalized;
  // File names compare without regard to case, as the file system's
  // upper-case table does it; the invariant locale's lower case matches it.
  base::string16 lower(normalized.size(), L'\0');
  // If the mapping fails, only ASCII letters are lower-cased.
  int length = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE,
                              normalized.c_str(),
                              static_cast<int>(normalized.size()), &lower[0],
                              static_cast<int>(lower.size()));
  if (length <= 0)
    return base::ToLowerASCII(normalized);
  lower.resize(length);
  return lower;
}

// A textual check runs first: the path must equal |folder| or start with it followed by a
// separator, so "C:\Apple" is not inside "C:\App". The path is then fully normalized and must
// equal the folder's id with the remaining text appended. A link inside the folder that leads
// elsewhere resolves to a different path and fails. An empty |folder_id| is computed from
// |folder|.
bool IsReachedFrom(const base::FilePath& folder,
                   const base::FilePath& path,
                   const base::string16& folder_id) {
  // A root ("C:\\") ends with its separator already.
  base::string16 stem = folder.StripTrailingSeparators().value();
  const base::string16& full = path.value();
  if (base::FilePath::CompareEqualIgnoreCase(full, stem))
    return true;
  if (stem.empty() || !base::FilePath::IsSeparator(stem.back()))
    stem += L'\\';
  if (full.size() <= stem.size() ||
      !base::FilePath::CompareEqualIgnoreCase(full.substr(0, stem.size()),
                                              stem)) {
    return false;
  }
  const base::string16 resolved_folder =
      folder_id.empty() ? NormalizeInstallationId(folder.value()) : folder_id;
  const base::string16 expected =
      base::FilePath(resolved_folder).Append(full.substr(stem.size())).value();
  return base::FilePath::CompareEqualIgnoreCase(
      NormalizeInstallationId(full), expected);
}

// Backslashes become '/' because the kernel reads a backslash as a namespace separator. The prefix
// chooses the global namespace or the session's namespace. Example: base "Lock" with an id of
// "c:\app" gives "Local\Lock/c:/app".
base::string16 GetKernelObjectName(const base::string16& id,
                                   const base::string16& base_name,
                                   bool global) {
  base::string16 name = base_name + L"/" + NormalizeInstallationId(id);
  for (wchar_t& c : name) {
    if (c == L'\\')
      c = L'/';
  }
  return (global ? L"Global\\" : L"Local\\") + name;
}

// Trace for "\\srv\share\dir": "srv" must not start with a separator and is skipped; "share" must
// follow exactly one separator and is skipped. Then "dir" is checked, and the empty component that
// follows ends the loop with true. A path with no drive or UNC prefix is checked component by
// component too, and more than 247 characters is refused.
bool IsValidInstallPath(const base::string16& path) {
  if (path.empty() || path.size() > 247)
    return false;
  base::StringPiece16 rest(path);
  if (rest.size() >= 2 && base::IsAsciiAlpha(rest[0]) && rest[1] == L':') {
    rest = rest.substr(2);
  } else if (rest.size() >= 2 && base::FilePath::IsSeparator(rest[0]) &&
             base::FilePath::IsSeparator(rest[1])) {
    rest = rest.substr(2);
    // Server and share, one separator between them.
    for (int i = 0; i < 2; ++i) {
      if (i == 1) {
        if (rest.empty() || !base::FilePath::IsSeparator(rest[0]))
          return false;
        rest = rest.substr(1);
      }
      if (rest.empty() || base::FilePath::IsSeparator(rest[0]))
        return false;
      NextComponent(&rest);
    }
  }
  while (true) {
    base::StringPiece16 component = NextComponent(&rest);
    if (component.empty())
      return true;
    if (!IsValidPathComponent(component))
      return false;
  }
}

// Only backslash separates components; '/' is refused as a character. An empty component, as in
// "a\\b" or "a\", is refused too. Example: "data\x.txt" passes, while "a\..\b", "C:x" and
// "nul.txt" fail.
bool IsSafeRelativePath(const base::string16& name) {
  if (name.empty() || name[0] == L'\\')
    return false;  // Absolute or UNC path.
  size_t start = 0;
  while (true) {
    const size_t end = name.find(L'\\', start);
    const base::string16 component =
        name.substr(start, end == base::string16::npos ? base::string16::npos
                                                       : end - start);
    if (component.empty())
      return false;
    // ".", ".." and names Windows shortens to them ("...", ". .").
    if (component.find_first_not_of(L". ") == base::string16::npos)
      return false;
    for (wchar_t c : component) {
      // ':' covers drive letters and alternate data streams.
      if (c < 0x20 || wcschr(L"<>:\"|?*/", c))
        return false;
    }
    if (NamesDevice(component))
      return false;
    if (end == base::string16::npos)
      return true;
    start = end + 1;
  }
}

// With |sam_compatible|, the first call only reports the size needed. One extra slot and wcsnlen
// keep the copy bounded even without a terminator.
bool GetUserName(bool sam_compatible, base::string16* out) {
  if (!sam_compatible) {
    wchar_t buffer[kUserNameBufferLength] = {};
    DWORD length = kUserNameBufferLength;
    if (!::GetUserNameW(buffer, &length))
      return false;
    *out = buffer;
    return true;
  }
  ULONG size = 0;
  ::GetUserNameExW(NameSamCompatible, nullptr, &size);
  if (size == 0)
    return false;
  std::vector<wchar_t> buffer(size + 1);
  ULONG length = static_cast<ULONG>(buffer.size());
  if (!::GetUserNameExW(NameSamCompatible, buffer.data(), &length))
    return false;
  out->assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
  return true;
}

// SHGetKnownFolderPath is looked up at run time, and |function_found| tells the caller whether it
// exists. The returned path is freed with CoTaskMemFree even when the call fails.
bool GetKnownFolder(REFGUID folder_id,
                    bool* function_found,
                    base::FilePath* out) {
  using GetKnownFolderPathFunction =
      HRESULT(WINAPI*)(REFGUID, DWORD, HANDLE, PWSTR*);
  HMODULE shell32 = ::GetModuleHandleW(L"shell32.dll");
  if (!shell32)
    shell32 = ::LoadLibraryW(L"shell32.dll");
  auto get_known_folder_path =
      shell32 ? reinterpret_cast<GetKnownFolderPathFunction>(
                    ::GetProcAddress(shell32, "SHGetKnownFolderPath"))
              : nullptr;
  if (function_found)
    *function_found = get_known_folder_path != nullptr;
  if (!get_known_folder_path)
    return false;
  // Without, then with, creating and initialising the folder.
  for (DWORD flags : {0x0u, 0x8800u}) {
    PWSTR path = nullptr;
    HRESULT hr = get_known_folder_path(folder_id, flags, nullptr, &path);
    if (SUCCEEDED(hr) && path) {
      *out = base::FilePath(path);
      ::CoTaskMemFree(path);
      return true;
    }
    ::CoTaskMemFree(path);
  }
  return false;
}

// Fallback order: the known folder first. If the function exists but gives no folder, the result
// is local application data plus "Programs". If the function is missing, the result is the local
// application data folder itself, with a second query unless the first failed with E_INVALIDARG.
bool GetUserProgramsFolder(base::FilePath* out) {
  static const GUID kUserProgramFiles = {
      0x5CD7AEE2,
      0x2219,
      0x4A67,
      {0xB8, 0x5D, 0x6C, 0x9C, 0xE1, 0x56, 0x60, 0xCB}};
  bool function_found = false;
  if (GetKnownFolder(kUserProgramFiles, &function_found, out))
    return true;
  wchar_t buffer[MAX_PATH] = {};
  if (function_found) {
    // Systems that know the function but not the folder keep per-user
    // programs where newer ones do: local application data + "Programs".
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0,
                                     buffer))) {
      *out = base::FilePath(buffer).Append(L"Programs");
      return true;
    }
    return false;
  }
  HRESULT hr =
      ::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, buffer);
  if (FAILED(hr) && hr != E_INVALIDARG)
    hr = ::SHGetFolderPathW(nullptr, 0xA01C, nullptr, 0, buffer);
  if (FAILED(hr))
    return false;
  *out = base::FilePath(buffer);
  return true;
}

// The volume serial number and file index it fills identify a file whatever path reaches it;
// MatchShortcut compares them. Backup semantics let folders open.
bool GetFileInformation(const base::FilePath& path,
                        BY_HANDLE_FILE_INFORMATION* out) {
  base::win::ScopedHandle file(::CreateFileW(
      path.value().c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsValid())
    return false;
  return ::GetFileInformationByHandle(file.Get(), out) != FALSE;
}

// A shortcut that cannot be resolved (-1) counts as not matching.
bool IsShortcutTo(const base::FilePath& shortcut,
                  const base::FilePath& target,
                  const BY_HANDLE_FILE_INFORMATION* target_info) {
  return MatchShortcut(shortcut, target, target_info) == 1;
}

// There are no pins before Windows 7. Only the pins folder itself is searched, not its subfolders.
// Unresolvable shortcuts are logged and skipped, and the first match is returned.
bool FindTaskbarPin(const base::FilePath& target,
                    const BY_HANDLE_FILE_INFORMATION* target_info,
                    base::FilePath* shortcut) {
  if (base::win::GetVersion() < base::win::VERSION_WIN7)
    return false;
  base::FilePath pins;
  if (!base::PathService::Get(base::DIR_TASKBAR_PINS, &pins) ||
      !base::DirectoryExists(pins)) {
    LOG(WARNING) << "Couldn't find path to taskbar pins.";
    return false;
  }
  base::FileEnumerator enumerator(pins, false, base::FileEnumerator::FILES,
                                  L"*.lnk");
  for (base::FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    // Wildcards also match short names: check the long name's extension.
    if (!base::EndsWith(path.value(), L".lnk",
                        base::CompareCase::INSENSITIVE_ASCII)) {
      continue;
    }
    int match = MatchShortcut(path, target, target_info);
    if (match < 0) {
      LOG(WARNING) << "Couldn't resolve shortcut at " << path.value();
      continue;
    }
    if (match == 1) {
      *shortcut = path;
      return true;
    }
  }
  return false;
}

base::string16 GetExecutableName() {
  return base::UTF8ToUTF16(branding::GetFileNameBase()) + L".exe";
}

// Stream ids 2 to 4 have fixed names; any other id takes the product's channel name.
std::string GetStreamNameForId(int stream_id) {
  switch (stream_id) {
    case 2:
      return "Developer";
    case 3:
      return "Next";
    case 4:
      return "Stable";
    default:
      return product::GetChannelName();
  }
}

std::string GetStreamName() {
  return GetStreamNameForId(product::GetStreamId());
}

base::string16 GetProductRegistryKey() {
  return L"Software\\" + base::UTF8ToUTF16(branding::GetCompanyName());
}

// An administrator never needs elevation. Anyone else needs it for an all-users install or for a
// folder they cannot write. Example: a non-administrator with |all_users| false and a writable
// folder gets false.
bool RequiresElevation(bool all_users, bool folder_writable) {
#if defined(INSTALLER_TEST_SEAMS)
  bool is_admin = g_user_admin_for_testing >= 0 ? g_user_admin_for_testing == 1
                                                : IsUserAdmin(false);
#else
  bool is_admin = IsUserAdmin(false);
#endif
  if (is_admin)
    return false;
  return all_users || !folder_writable;
}

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// The destructor sets the value back to -1 (no override), not to any earlier value.
ScopedUserAdminForTesting::ScopedUserAdminForTesting(bool is_admin) {
  g_user_admin_for_testing = is_admin ? 1 : 0;
}

ScopedUserAdminForTesting::~ScopedUserAdminForTesting() {
  g_user_admin_for_testing = -1;
}

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
