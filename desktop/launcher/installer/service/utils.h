// Free functions shared by the installer core: the administrator test,
// access checks and the granting and restoring of rights on files and
// registry keys, names of kernel objects and of registry keys as securable
// objects, install-path validation, user names, shortcut and taskbar-pin
// tests, and names derived from the branding record.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_UTILS_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_UTILS_H_

#include <windows.h>
#include <aclapi.h>

#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// The rights an object had before GrantAccess changed them. Owns the old
// security descriptor (which holds |dacl|); frees it when cleared or
// destroyed.
class SavedPermissions {
 public:
  SavedPermissions();
  SavedPermissions(const SavedPermissions&) = delete;
  SavedPermissions& operator=(const SavedPermissions&) = delete;
  ~SavedPermissions();

  // Frees the descriptor and forgets everything.
  void Clear();
  // Takes ownership of |security_descriptor|.
  void Set(const base::string16& object_name,
           SE_OBJECT_TYPE object_type,
           PACL dacl,
           PSECURITY_DESCRIPTOR security_descriptor);

  bool empty() const { return security_descriptor_ == nullptr; }
  const base::string16& object_name() const { return object_name_; }
  SE_OBJECT_TYPE object_type() const { return object_type_; }
  PACL dacl() const { return dacl_; }
  PSECURITY_DESCRIPTOR security_descriptor() const {
    return security_descriptor_;
  }

 private:
  base::string16 object_name_;
  SE_OBJECT_TYPE object_type_ = SE_UNKNOWN_OBJECT_TYPE;
  PACL dacl_ = nullptr;
  PSECURITY_DESCRIPTOR security_descriptor_ = nullptr;
};

// Whether the process's user belongs to the Administrators group. With
// |use_linked_token|, a limited (UAC-filtered) token is judged by its
// linked full token. Any failure gives false.
bool IsUserAdmin(bool use_linked_token);

// Whether the process's token is granted |desired_access| (generic rights
// mapped for files or registry keys) on the named object. Only
// SE_FILE_OBJECT and SE_REGISTRY_KEY are supported.
bool CheckAccess(const base::string16& object_name,
                 SE_OBJECT_TYPE object_type,
                 DWORD desired_access);

// Enables or disables one privilege of the process token.
bool SetPrivilege(const wchar_t* privilege_name, bool enable);

// Makes the Administrators group the owner of the object.
bool TakeOwnership(const base::string16& object_name,
                   SE_OBJECT_TYPE object_type);

// Grants |access| on the object to the current user (inherited by
// sub-containers and objects), removing those rights from explicit deny
// entries that apply to the user. Unless |discard_old|, the old DACL is kept
// in |saved| for RestoreAccess. |saved| is cleared first.
bool GrantAccess(const base::string16& object_name,
                 SE_OBJECT_TYPE object_type,
                 DWORD access,
                 bool discard_old,
                 SavedPermissions* saved);

// Writes the saved DACL back and clears |saved|. False when nothing was
// saved or the write fails.
bool RestoreAccess(SavedPermissions* saved);

// The name of a registry key as a securable object, e.g. "MACHINE\Software".
base::string16 GetRegistryObjectName(HKEY root, const base::string16& key_path);

// The installation id (an install folder) in one spelling per folder: an
// absolute path as the file system resolves it (without a "\\?\" prefix,
// "." or ".." components; the final path of its longest existing part, with
// 8.3 names, links, junctions, mount points and drive aliases resolved, and
// the rest as given), lower case, backslashes only, no repeated or trailing
// separators (a drive root keeps its backslash). Names made from the id use
// this form, so that every spelling of a folder names the same objects.
base::string16 NormalizeInstallationId(const base::string16& id);

// Whether |path|, |folder| or a path below it, leads where its name says:
// the file system reaches its existing part from |folder| through no link,
// junction or mount point and by its long names. |folder| itself may be
// reached any way. |folder_id|: NormalizeInstallationId of |folder|, when
// the caller has it.
bool IsReachedFrom(const base::FilePath& folder,
                   const base::FilePath& path,
                   const base::string16& folder_id = base::string16());

// ("Global\" or "Local\") + base_name + "/" + the normalised id, with every
// backslash after the prefix made a slash.
base::string16 GetKernelObjectName(const base::string16& id,
                                   const base::string16& base_name,
                                   bool global);

// Whether |path| is acceptable as an install folder: 1 to 247 characters,
// no control or reserved characters, no component ending in a full stop and
// no reserved device name.
bool IsValidInstallPath(const base::string16& path);

// Whether |name| (with '\\' as separator) stays inside any folder it is
// appended to: not absolute, no drive, no empty, "." or ".." component (nor
// a name Windows shortens to one), no alternate data stream, no reserved
// character and no device name.
bool IsSafeRelativePath(const base::string16& name);

// The user name (GetUserNameW), or with |sam_compatible| "domain\user".
bool GetUserName(bool sam_compatible, base::string16* out);

// A known folder through SHGetKnownFolderPath, looked up in shell32 at run
// time; asked again with creation when it does not exist yet. False when
// the function is missing (|function_found| tells, when given) or fails.
bool GetKnownFolder(REFGUID folder_id,
                    bool* function_found,
                    base::FilePath* out);

// The per-user programs folder, or local application data on systems that
// have no such folder.
bool GetUserProgramsFolder(base::FilePath* out);

// The information of an existing file (volume serial number, file index,
// ...).
bool GetFileInformation(const base::FilePath& path,
                        BY_HANDLE_FILE_INFORMATION* out);

// Whether the shortcut exists and points to |target| (same path ignoring
// case, or, with |target_info|, the same volume and file index).
bool IsShortcutTo(const base::FilePath& shortcut,
                  const base::FilePath& target,
                  const BY_HANDLE_FILE_INFORMATION* target_info);

// The first "*.lnk" in the taskbar-pins folder that points to |target|
// (Windows 7 on). False when there is none.
bool FindTaskbarPin(const base::FilePath& target,
                    const BY_HANDLE_FILE_INFORMATION* target_info,
                    base::FilePath* shortcut);

// Branding file-name base + ".exe".
base::string16 GetExecutableName();

// The name of the build's stream: 2 "Developer", 3 "Next", 4 "Stable", any
// other the channel name.
std::string GetStreamName();
std::string GetStreamNameForId(int stream_id);

// "Software\" + branding company name.
base::string16 GetProductRegistryKey();

// Whether writing an installation needs elevation: never for an
// administrator; otherwise for all-users installations or unwritable
// folders.
bool RequiresElevation(bool all_users, bool folder_writable);

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// Test seam of the test build only: replaces the administrator answer of
// IsUserAdmin(false) for RequiresElevation while it lives.
class ScopedUserAdminForTesting {
 public:
  explicit ScopedUserAdminForTesting(bool is_admin);
  ScopedUserAdminForTesting(const ScopedUserAdminForTesting&) = delete;
  ScopedUserAdminForTesting& operator=(const ScopedUserAdminForTesting&) =
      delete;
  ~ScopedUserAdminForTesting();
};

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_UTILS_H_
