/*
 * Gives each entry mode one driver call: the backend, the silent and interactive front ends, the
 * folder-permission helper and the uninstall batch starter. Each driver object is built on the
 * stack, runs once and is destroyed before its function returns, so no state survives from one
 * call to the next.
 */
#include "desktop/launcher/installer/installer_drivers.h"

#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/time/time.h"
#include "desktop/launcher/installer/elevation/folder_permission_mode.h"
#include "desktop/launcher/installer/installer_privileges.h"
#include "desktop/launcher/installer/installer_runner_backend.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/silent_installer_controller.h"
#include "desktop/launcher/installer/steps/uninstall_batch_file.h"
#include "desktop/launcher/installer/ui/installer_ui_controller.h"

namespace brivo {
namespace installer {

bool RunBackend(Settings* settings) {
  // The backend lives only for this call, so its whole run has ended by the time the result is
  // returned.
  InstallerRunnerBackend backend;
  return backend.Run(settings);
}

bool RunSilentController(Settings* settings,
                         bool inside_package,
                         const base::FilePath& working_folder) {
  SilentInstallerController controller;
  return controller.Run(settings, inside_package, working_folder);
}

bool RunInteractiveController(Settings* settings,
                              bool inside_package,
                              const base::FilePath& working_folder,
                              bool run_immediately) {
  InstallerUIController controller;
  return controller.RunUI(settings, inside_package, working_folder,
                          run_immediately);
}

bool RunSetFolderPermissionMode() {
  InstallerPrivileges privileges;
  // The undo pause is handed over as a time span in milliseconds; nothing the helper mode reports
  // is examined.
  RunFolderPermissionMode(*base::CommandLine::ForCurrentProcess(), &privileges,
                          base::TimeDelta::FromMilliseconds(kUndoPauseMs));
  return true;
}

bool RunUninstallBat(const base::FilePath& install_folder) {
  // An empty folder, or one without the batch file, is not an error: the mode still counts as
  // handled.
  if (!install_folder.empty() &&
      base::PathExists(install_folder.Append(kUninstallBatchFileName))) {
    StartUninstallBatch(install_folder, nullptr);
  }
  return true;
}

}  // namespace installer
}  // namespace brivo
