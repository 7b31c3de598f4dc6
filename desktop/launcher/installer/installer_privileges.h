// What the step engine asks the system about the user's rights: whether
// the process runs as an administrator, whether it could elevate, and
// whether it may write to the install folder (granting itself access where
// it can). Tests replace it: every process under Wine is an elevated
// administrator, and file access rights are not enforced there.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_PRIVILEGES_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_PRIVILEGES_H_

#include <windows.h>

#include "base/files/file_path.h"

namespace brivo {
namespace installer {

class SavedPermissions;

// Full file read, write and execute access with the deletion of children.
constexpr DWORD kInstallFolderAccess = 0x1201BF;

class InstallerPrivileges {
 public:
  virtual ~InstallerPrivileges();

  // The process runs with an administrator's rights now.
  virtual bool IsElevatedAdmin();
  // The user is an administrator, counting the elevatable linked token.
  virtual bool IsAdminThroughLinkedToken();
  // The process's token is granted kInstallFolderAccess on |folder|.
  virtual bool HasFolderAccess(const base::FilePath& folder);
  // Grants the current user |access| on |folder|. Unless |discard_old|, the
  // old rights are kept in |saved| to be restored later.
  virtual bool GrantFolderAccess(const base::FilePath& folder,
                                 DWORD access,
                                 bool discard_old,
                                 SavedPermissions* saved);
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_PRIVILEGES_H_
