// The shortcut steps: the browser's desktop, start-menu and quick-launch
// shortcuts and its taskbar pin. Each shortcut points to "launcher.exe" and
// carries the installation's application user model id. One master
// shortcut is made in the package folder and copied to each destination
// through the run's transaction, so a failed run removes the copies again.
// None of these steps fails the run.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_SHORTCUT_STEPS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_SHORTCUT_STEPS_H_

#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/steps/step_context.h"

namespace brivo {
namespace installer {

// Prefix of the application user model id; the installation's application
// id follows.
extern const wchar_t kAppUserModelIdPrefix[];

// The branding's visible product name, with the product's major version
// after a space when |with_version|, the shortcut suffix and ".lnk":
// "Brivo.lnk", "Brivo 38.lnk".
base::string16 GetShortcutFileName(bool with_version);

// Where a shortcut is made, and the install-log field that receives its
// path.
struct ShortcutDestination {
  base::FilePath folder;
  base::string16* log_field;
};

class ShortcutSteps {
 public:
  explicit ShortcutSteps(StepContext* context);
  ShortcutSteps(const ShortcutSteps&) = delete;
  ShortcutSteps& operator=(const ShortcutSteps&) = delete;

  // Makes the master shortcut to |target| (pinned when |pin| and the system
  // pins) and copies it to each destination. The versioned name is used when
  // |*use_version| is set, or set when the plain name is taken in a
  // destination. False when the master shortcut cannot be made.
  bool CreateShortcuts(const std::vector<ShortcutDestination>& destinations,
                       bool pin,
                       bool* use_version,
                       const base::FilePath& target);

  StepResult InstallShortcuts();
  // Removes, recreates, renames or keeps the existing installation's
  // shortcuts as the settings now ask, and adds the missing ones.
  StepResult UpdateShortcuts();
  StepResult RemoveShortcuts();

 private:
  StepContext* context_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_SHORTCUT_STEPS_H_
