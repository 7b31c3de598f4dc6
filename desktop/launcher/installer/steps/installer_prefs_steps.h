// The write-installer-prefs step: the installation's choices in
// "installer_prefs.json" of the install folder, which the browser, later
// installer runs and the crash reporter read. Other keys of the file stay.
// The file's earlier content comes back when the run is rolled back.
//
// Keys: "welcome-url" (from the package's "installer_prefs_include.json"),
// "single_profile", "profile_path", "language", "installer-experiments"
// (tokens of the installer features not at their default),
// "all-installer-experiments", "temp_folder", and, unless autoupdating,
// "import_browser_data" and "enable_stats".

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_INSTALLER_PREFS_STEPS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_INSTALLER_PREFS_STEPS_H_

#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/steps/step_context.h"

namespace base {
class ListValue;
}

namespace brivo {
namespace installer {

class InstallerPrefsSteps {
 public:
  explicit InstallerPrefsSteps(StepContext* context);
  InstallerPrefsSteps(const InstallerPrefsSteps&) = delete;
  InstallerPrefsSteps& operator=(const InstallerPrefsSteps&) = delete;

  // Never fails the run; returns once the file is written.
  StepResult WriteInstallerPrefs();

 private:
  StepContext* context_;
};

// The feature tokens ("name@1" enabled, "name@2" disabled) of every
// installer feature in table order, and of those whose state now differs
// from their default.
void MakeExperimentLists(base::ListValue* all, base::ListValue* changed);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_INSTALLER_PREFS_STEPS_H_
