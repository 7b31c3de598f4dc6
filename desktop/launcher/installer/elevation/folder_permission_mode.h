// The elevated folder-permission process (the set-folder-permission mode of
// RunInstaller): started through "runas" by an installer whose user may not
// write the install folder, it grants that user full access to the folder
// and, unless the grant is permanent, takes it back when the installer's
// run ends or the installer process is gone.
//
// Switches: set-folder-permission (the folder), permissions-for-user,
// permanent-permissions, parent-pid (the installer that asks),
// wait-for-package and initial-pid (started before the package was there:
// the package's own installer.exe serves the request once it is).

#ifndef DESKTOP_LAUNCHER_INSTALLER_ELEVATION_FOLDER_PERMISSION_MODE_H_
#define DESKTOP_LAUNCHER_INSTALLER_ELEVATION_FOLDER_PERMISSION_MODE_H_

#include "base/files/file_path.h"
#include "base/time/time.h"

namespace base {
class CommandLine;
}

namespace brivo {
namespace installer {

class InstallerPrivileges;

// How long the rights stay after the installer's run ended while the
// installer process lives on.
extern const int kUndoPauseMs;  // 10000

// Serves the request of |command_line|, granting and restoring rights
// through |privileges|. Returns when the request is done or cannot be
// served.
void RunFolderPermissionMode(const base::CommandLine& command_line,
                             InstallerPrivileges* privileges,
                             base::TimeDelta undo_pause);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_ELEVATION_FOLDER_PERMISSION_MODE_H_
