// The steps that place and remove the browser's files: the copy of the
// package's files and root files, the launcher, the removal of files that
// earlier versions recorded in their install logs, and the keeping of the
// previous install log for a later upgrade. Every change goes through the
// run's transaction.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_FILE_STEPS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_FILE_STEPS_H_

#include <windows.h>

#include <vector>

#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/steps/step_context.h"

namespace brivo {
namespace installer {

class Transaction;

// The folder in the install path that keeps the logs of earlier versions.
extern const wchar_t kOldStatusFolderName[];  // "old_status"
// The start-menu shortcuts of the legacy message center, which updates
// remove.
extern const wchar_t kLegacyMessageCenterPattern[];

class FileSteps {
 public:
  explicit FileSteps(StepContext* context);
  FileSteps(const FileSteps&) = delete;
  FileSteps& operator=(const FileSteps&) = delete;

  // Copies entry |index| of |list| from the package into the installation
  // subfolder, or with |is_root| into the install folder, and records it in
  // the install log. An empty root list only logs.
  StepResult CopyPackageFile(const std::vector<base::string16>& list,
                             int index,
                             bool is_root);
  // "launcher.exe", the launcher in the place of an old browser executable,
  // the tracking data and the pref default overrides.
  StepResult InstallLauncher();
  // Deletes the files that the logs in "old_status" list, with each log. In
  // an upgrade a log whose files are still in use stays with its files.
  StepResult RemoveInstalledFiles();
  // Deletes the root files of the existing installation.
  StepResult RemoveOldRootFiles();
  // Moves the existing installation's log into "old_status".
  StepResult PreserveStatusFiles();

 private:
  StepContext* context_;
};

// Deletes the legacy message-center shortcuts in the user's start-menu
// programs through |transaction|.
void RemoveLegacyMessageCenterShortcuts(Transaction* transaction);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_FILE_STEPS_H_
