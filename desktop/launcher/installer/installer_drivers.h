// What RunInstaller hands a run to: the three drivers of an installer run
// and the two elevated helper modes. Each is a hook for the component that
// does the work; those not built yet log so and fail, never claiming
// success.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_DRIVERS_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_DRIVERS_H_

#include "base/files/file_path.h"

namespace brivo {
namespace installer {

class Settings;

// The backend process: installs, updates or uninstalls with |settings|.
bool RunBackend(Settings* settings);

// The silent front end, downloading into |working_folder|.
bool RunSilentController(Settings* settings,
                         bool inside_package,
                         const base::FilePath& working_folder);

// The interactive front end (the installer window).
bool RunInteractiveController(Settings* settings,
                              bool inside_package,
                              const base::FilePath& working_folder,
                              bool run_immediately);

// The elevated folder-permission helper of the process command line. True
// when the mode was handled, whatever happened inside it.
bool RunSetFolderPermissionMode();

// Starts the uninstall batch file of |install_folder|. True when handled.
bool RunUninstallBat(const base::FilePath& install_folder);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_DRIVERS_H_
