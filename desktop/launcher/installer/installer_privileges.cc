/*
 * Forwards each InstallerPrivileges query to the service utilities, passing the folder path as a
 * file-object name; only the admin checks differ from each other, by the flag given to
 * IsUserAdmin.
 */
#include "desktop/launcher/installer/installer_privileges.h"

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

// |saved| is handed to GrantAccess as given, so a test double overriding this method decides on
// its own what it records.
bool InstallerPrivileges::GrantFolderAccess(const base::FilePath& folder,
                                            DWORD access,
                                            bool discard_old,
                                            SavedPermissions* saved) {
  return GrantAccess(folder.value(), SE_FILE_OBJECT, access, discard_old,
                     saved);
}

}  // namespace installer
}  // namespace brivo
