// The last step of an uninstall: removes the installation's files from the
// install folder, its autoupdate task, and, when asked, the user's profile.
// Files that cannot be removed now (the running uninstaller's own) go into
// the batch file "k.bat", which deletes them once the uninstall's processes
// have ended.
//
// What names the installation goes last: the programs of its subfolder, the
// launcher, its preferences and its status log. Until then an uninstall cut
// short leaves an installation that the uninstall entry's command (the
// launcher, which finds the installation by the browser's executable) and
// any later run recognise, repair and finish.
//
//   UninstallCleanupSteps cleanup(&context);
//   cleanup.DeleteFiles();       // Through the run's transaction.
//   StepResult result = cleanup.DeleteLastFiles();  // Likewise.
//   ...                          // The run may still be rolled back here.
//   cleanup.Finish();            // The task, the batch file, the profile.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_UNINSTALL_CLEANUP_STEPS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_UNINSTALL_CLEANUP_STEPS_H_

#include <vector>

#include "base/files/file_path.h"
#include "desktop/launcher/installer/steps/step_context.h"

namespace brivo {
namespace installer {

class UninstallCleanupSteps {
 public:
  // Finds the profile folders to delete while the installation's
  // preferences are still there.
  explicit UninstallCleanupSteps(StepContext* context);
  UninstallCleanupSteps(const UninstallCleanupSteps&) = delete;
  UninstallCleanupSteps& operator=(const UninstallCleanupSteps&) = delete;
  ~UninstallCleanupSteps();

  // Deletes the installed files, the files the installer wrote into the
  // install folder and the root files through the run's transaction,
  // keeping what could not be deleted for the batch file, and what names
  // the installation for DeleteLastFiles.
  void DeleteFiles();

  // Deletes what names the installation through the transaction, the
  // status log last, then writes "k.bat" (also through the transaction)
  // when something is left to delete. An error when the status log cannot
  // be set aside or the batch file cannot be written: the run must fail,
  // or the files would stay without an installation that names them.
  StepResult DeleteLastFiles();

  // What cannot be undone: deletes the autoupdate task (unless copy-only),
  // starts "k.bat" unless a folder-permission process will, and deletes the
  // profile when asked.
  void Finish();

  // After Finish: whether the install folder may be removed once the
  // transaction has deleted the files (no batch file will, and it is no
  // folder of the user's or the system's).
  bool ShouldRemoveInstallFolder() const;

  const std::vector<base::FilePath>& leftover_files() const {
    return leftover_files_;
  }

 private:
  // Deletes |paths|[|index|] through the transaction; a failure leaves the
  // file and its folders below the install path for the batch file.
  void Delete(const std::vector<base::FilePath>& paths, size_t index);
  void DeleteAll(const std::vector<base::FilePath>& paths);
  StepResult WriteBatchFile();
  void DeleteProfile();

  StepContext* context_;
  std::vector<base::FilePath> profile_folders_;
  // What DeleteFiles leaves for DeleteLastFiles, in order.
  std::vector<base::FilePath> last_files_;
  std::vector<base::FilePath> leftover_files_;
  std::vector<base::FilePath> leftover_folders_;
  bool batch_written_ = false;
};

// Whether |folder| must never be removed by an uninstall: a drive or share
// root, or a folder that is or holds one of the user's or the system's
// well-known folders (profile, desktop, application data, program files,
// Windows, temporary files, start menu).
bool IsProtectedFolder(const base::FilePath& folder);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_UNINSTALL_CLEANUP_STEPS_H_
