#include "desktop/launcher/installer/installer_privileges.h"

#include <shellapi.h>

#include "desktop/launcher/installer/elevation/elevation.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

InstallerPrivileges::~InstallerPrivileges() = default;

bool InstallerPrivileges::IsElevatedAdmin() {
  return IsUserAdmin(false);
}

bool InstallerPrivileges::IsAdminThroughLinkedToken() {
  return IsUserAdmin(true);
}

bool InstallerPrivileges::HasFolderAccess(const base::FilePath& folder) {
  return CheckAccess(folder.value(), SE_FILE_OBJECT, kInstallFolderAccess);
}

bool InstallerPrivileges::GrantFolderAccess(const base::FilePath& folder,
                                            DWORD access,
                                            bool discard_old,
                                            SavedPermissions* saved) {
  return GrantAccess(folder.value(), SE_FILE_OBJECT, access, discard_old,
                     saved);
}

bool InstallerPrivileges::CanElevate() {
  return brivo::installer::CanElevate();
}

bool InstallerPrivileges::StartElevated(const base::FilePath& program,
                                        const base::string16& parameters,
                                        base::win::ScopedHandle* process,
                                        DWORD* error) {
  SHELLEXECUTEINFOW info = {sizeof(info)};
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = program.value().c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOW;
  if (!::ShellExecuteExW(&info) || !info.hProcess) {
    *error = ::GetLastError();
    return false;
  }
  process->Set(info.hProcess);
  return true;
}

bool InstallerPrivileges::GrantUserFolderAccess(const base::FilePath& folder,
                                                const base::string16& user,
                                                SavedPermissions* saved) {
  return GrantFolderAccessToUser(folder, user, saved);
}

bool InstallerPrivileges::RestoreFolderAccess(SavedPermissions* saved) {
  return RestoreAccess(saved);
}

}  // namespace installer
}  // namespace brivo
