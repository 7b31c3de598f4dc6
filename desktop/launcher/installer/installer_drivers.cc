#include "desktop/launcher/installer/installer_drivers.h"

#include "base/logging.h"
#include "desktop/launcher/installer/installer_runner_backend.h"
#include "desktop/launcher/installer/silent_installer_controller.h"

namespace brivo {
namespace installer {

namespace {

bool NotBuilt(const char* component) {
  LOG(ERROR) << component << " is not built into this installer";
  return false;
}

}  // namespace

bool RunBackend(Settings* settings) {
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
  return NotBuilt("The interactive installer controller");
}

bool RunSetFolderPermissionMode() {
  return NotBuilt("The folder-permission helper");
}

bool RunUninstallBat(const base::FilePath& install_folder) {
  return NotBuilt("The uninstall batch start");
}

}  // namespace installer
}  // namespace brivo
