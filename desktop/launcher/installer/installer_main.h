// The installer library's entry: one process command line, one run of one
// mode. Print a version and stop; act as the crash reporter of another
// installer process; print the help; run an elevated helper; or run the
// installer proper (backend, silent or interactive front end).

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_MAIN_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_MAIN_H_

#include "base/files/file_path.h"

namespace base {
class CommandLine;
}

namespace brivo {
namespace installer {

// What the exported RunInstaller returns: 1 when the mode was handled or
// succeeded, 0 when it failed.
unsigned char RunInstallerMain();

// The last item of the command line's argument vector when it is an
// absolute path; otherwise empty.
base::FilePath RecoverInstallFolderFromCommandLine(
    const base::CommandLine& command_line);

// Whether this process runs from an unpacked installer package: its folder
// holds the browser executable and "files_list", and it is "installer.exe".
bool IsInsidePackage(const base::FilePath& own_folder,
                     const base::FilePath& own_file);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_MAIN_H_
