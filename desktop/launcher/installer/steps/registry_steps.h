// The registry steps: the write-registry step (the installer's template
// rows for the installation's hive, with its uninstall entry) and the
// registry clean-up of the existing installation, bounded by the
// installation's own keys.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_STEPS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_STEPS_H_

#include <string>

#include "base/strings/string16.h"
#include "desktop/launcher/installer/steps/step_context.h"

namespace brivo {
namespace installer {

// The stream name of a legacy-engine product type in shortcut and registry
// texts: 0 "", 1 "Next", 2 "Labs", any other "Invalid".
std::string GetLegacyStreamName(int product_type);

// |text| with "{Product}" replaced by the legacy stream name and
// "{SPProduct}" by a space and that name, as the legacy engine's logs
// spell the keys.
base::string16 ReplaceLegacyProductNames(const base::string16& text,
                                         int product_type);

class RegistrySteps {
 public:
  explicit RegistrySteps(StepContext* context);
  RegistrySteps(const RegistrySteps&) = delete;
  RegistrySteps& operator=(const RegistrySteps&) = delete;

  // Writes the template rows; fails the run only for the uninstall entry.
  StepResult WriteRegistry();
  // Removes what the existing installation's log recorded, within the
  // installation's own keys. Never fails the run.
  StepResult CleanupRegistry();

 private:
  StepContext* context_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_STEPS_H_
