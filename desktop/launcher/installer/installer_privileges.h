// What the installer asks the system about the user's rights, and how it
// changes them: whether the process runs as an administrator, whether it
// could elevate, whether it may write to the install folder (granting
// itself access where it can), the start of an elevated process, and the
// rights the elevated folder-permission process grants and takes back.
// Tests replace it: under Wine every process is an elevated administrator,
// "runas" starts a plain process, and file rights are neither stored nor
// enforced.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_PRIVILEGES_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_PRIVILEGES_H_

#include <windows.h>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/win/scoped_handle.h"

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

  // Whether the user could elevate: an administrator through the linked
  // token, Windows before Vista, or UAC on.
  virtual bool CanElevate();
  // Starts |program| with |parameters| through the shell's "runas" verb.
  // False with the system error in |error|.
  virtual bool StartElevated(const base::FilePath& program,
                             const base::string16& parameters,
                             base::win::ScopedHandle* process,
                             DWORD* error);
  // Grants |user| full access to |folder| and everything in it; the old
  // rights in |saved| unless it is null (a permanent grant).
  virtual bool GrantUserFolderAccess(const base::FilePath& folder,
                                     const base::string16& user,
                                     SavedPermissions* saved);
  // Puts rights that a grant saved back.
  virtual bool RestoreFolderAccess(SavedPermissions* saved);
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_PRIVILEGES_H_
