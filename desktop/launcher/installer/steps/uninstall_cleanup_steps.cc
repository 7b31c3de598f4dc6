/*
 * Removes an uninstalled installation's files in two passes through the run's transaction.
 * DeleteFiles deletes the installed and installer-written files and holds back the subfolder's
 * programs, the launcher and the installer preferences in last_files_. DeleteLastFiles then
 * deletes those, and the status file after them. A failed deletion leaves the file, and its
 * folders below the install path, in leftover_files_ and leftover_folders_, which WriteBatchFile
 * turns into a batch file. Finish removes the autoupdate task, starts that batch file and deletes
 * the profile folders the constructor found. IsProtectedFolder keeps roots and well-known folders
 * out of the profile deletion, the batch file's install folder and ShouldRemoveInstallFolder.
 */
#include "desktop/launcher/installer/steps/uninstall_cleanup_steps.h"

#include <memory>

#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/installer_errors.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/file_content_backup_operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/steps/autoupdate_task.h"
#include "desktop/launcher/installer/steps/file_steps.h"
#include "desktop/launcher/installer/steps/install_log_paths.h"
#include "desktop/launcher/installer/steps/uninstall_batch_file.h"
#include "desktop/product/branding_info.h"

namespace brivo {
namespace installer {

namespace {

// Whether |a| is |b| or holds it.
bool IsSameOrParent(const base::FilePath& a, const base::FilePath& b) {
  // Trailing separators are stripped so "C:\A\" and "C:\A" compare equal, with case ignored.
  const base::FilePath folder = a.StripTrailingSeparators();
  const base::FilePath other = b.StripTrailingSeparators();
  return base::FilePath::CompareEqualIgnoreCase(folder.value(),
                                                other.value()) ||
         folder.IsParent(other);
}

// Whether |entry| of the install log is a program directly in the
// installation subfolder: what the uninstall entry's command runs.
bool IsProgramOfTheSubfolder(const base::FilePath& entry) {
  // Log entries are relative to the installation subfolder, so a bare name has DirName ".";
  // "a.exe" qualifies, while "x\a.exe" and "a.pak" do not.
  const base::FilePath::StringType extension = entry.Extension();
  return entry.DirName() == base::FilePath(base::FilePath::kCurrentDirectory) &&
         (base::FilePath::CompareEqualIgnoreCase(extension, L".exe") ||
          base::FilePath::CompareEqualIgnoreCase(extension, L".dll"));
}

}  // namespace

bool IsProtectedFolder(const base::FilePath& folder) {
  const base::FilePath stripped = folder.StripTrailingSeparators();
  // Empty, relative and root paths are refused first: for "C:\" DirName returns the path itself,
  // and a ".." component could reach a folder the later checks never saw.
  if (stripped.empty() || !stripped.IsAbsolute() ||
      stripped.DirName() == stripped || stripped.ReferencesParent()) {
    return true;
  }
  std::vector<base::FilePath::StringType> components;
  stripped.GetComponents(&components);
  // "\\server\share" has three components and is a root.
  if (components.size() <= 3 && components[0] == L"\\\\")
    return true;
  // A folder is protected when it is one of these or any ancestor of one, so the parent of the
  // application data folder is refused while a subfolder of it is allowed.
  static const int kWellKnownFolders[] = {
      base::DIR_HOME,           base::DIR_TEMP,
      base::DIR_USER_DESKTOP,   base::DIR_WINDOWS,
      base::DIR_SYSTEM,         base::DIR_PROGRAM_FILES,
      base::DIR_PROGRAM_FILESX86, base::DIR_PROGRAM_FILES6432,
      base::DIR_COMMON_START_MENU, base::DIR_START_MENU,
      base::DIR_APP_DATA,       base::DIR_LOCAL_APP_DATA,
      base::DIR_COMMON_APP_DATA, base::DIR_COMMON_DESKTOP,
  };
  for (int key : kWellKnownFolders) {
    base::FilePath known;
    // A key the path service cannot resolve, or resolves to an empty path, is skipped.
    if (base::PathService::Get(key, &known) && !known.empty() &&
        IsSameOrParent(stripped, known)) {
      return true;
    }
  }
  return false;
}

UninstallCleanupSteps::UninstallCleanupSteps(StepContext* context)
    : context_(context) {
  LOG(INFO) << "Cleaning up files after uninstallation";
  if (!context_->settings->delete_profile())
    return;
  ShellIntegration shell(context_->install_path());
  base::FilePath profile;
  // Without a profile path nothing is queued, so DeleteProfile deletes nothing.
  if (!shell.GetProfilePath(&profile, false))
    return;
  profile_folders_.push_back(profile);
  base::FilePath local;
  // The rebased path is queued only when it differs from the profile path, ignoring case, so one
  // folder is not queued twice.
  shell.RebaseUserPath(profile, &local);
  if (!base::FilePath::CompareEqualIgnoreCase(local.value(), profile.value()))
    profile_folders_.push_back(local);
}

UninstallCleanupSteps::~UninstallCleanupSteps() = default;

void UninstallCleanupSteps::Delete(const std::vector<base::FilePath>& paths,
                                   size_t index) {
  const base::FilePath& path = paths[index];
  const base::FilePath& install_path = context_->install_path();
  if (context_->transaction->Execute(std::make_unique<DeleteFileOperation>(
          path, true, install_path, DeleteFileOperation::FolderContent::kKeep,
          DeletionsFollowing(paths, index)))) {
    return;
  }
  // On failure the file and each folder between it and the install path are kept; for
  // install\a\b\f.dll the loop adds install\a\b, then install\a, and stops at install itself,
  // because IsParent is false for an equal path.
  leftover_files_.push_back(path);
  for (base::FilePath folder = path.DirName(); install_path.IsParent(folder);
       folder = folder.DirName()) {
    leftover_folders_.push_back(folder);
  }
}

void UninstallCleanupSteps::DeleteAll(
    const std::vector<base::FilePath>& paths) {
  for (size_t i = 0; i < paths.size(); ++i)
    Delete(paths, i);
}

void UninstallCleanupSteps::DeleteFiles() {
  const base::FilePath& install_path = context_->install_path();
  const InstallStatus& log = context_->status().install_status();
  std::vector<base::FilePath> paths;
  base::FilePath installation;
  // When the subfolder cannot be resolved, no logged subfolder file is deleted, but the launcher,
  // preferences and root files below are still handled.
  if (ResolveInstallationFolder(install_path, log.subfolder, &installation)) {
    for (const base::FilePath& entry : log.files) {
      base::FilePath path;
      if (!ResolveInstallLogEntry(installation, entry, &path))
        continue;
      // Programs directly in the subfolder wait for DeleteLastFiles, so the installation stays
      // recognisable until the end.
      if (IsProgramOfTheSubfolder(entry))
        last_files_.push_back(path);
      else
        paths.push_back(path);
    }
  }
  last_files_.push_back(install_path.Append(kLauncherFileName));
  last_files_.push_back(install_path.Append(kInstallerPrefsFileName));
  // The ".old" copy of the executable is considered only when not white-labeled, and only queued
  // when it exists.
  if (!branding::IsWhiteLabeled()) {
    const base::FilePath old_executable =
        install_path.Append(GetExecutableName()).ReplaceExtension(L".old");
    if (base::PathExists(old_executable))
      paths.push_back(old_executable);
  }
  paths.push_back(install_path.Append(kPrefDefaultOverridesFileName));
  for (const base::FilePath& entry : log.root_files) {
    base::FilePath path;
    if (ResolveInstallLogEntry(install_path, entry, &path))
      paths.push_back(path);
  }
  // The files the installer itself wrote into the install folder.
  paths.push_back(install_path.Append(kTrackingDataFileName));
  DeleteAll(paths);
}

StepResult UninstallCleanupSteps::DeleteLastFiles() {
  // The held-back files go before the status file, so the status log is the last thing that names
  // the installation.
  DeleteAll(last_files_);
  const base::FilePath& install_path = context_->install_path();
  // Unlike in Delete, where a failure only queues the file for the batch file, a failure here
  // fails the step.
  if (!context_->transaction->Execute(std::make_unique<DeleteFileOperation>(
          install_path.Append(kInstallStatusFileName), false, install_path))) {
    return StepResult::Error(kErrorGeneral, base::string16(),
                             "Failed to remove installation status file");
  }
  // A batch file is written only when some deletion failed.
  return leftover_files_.empty() ? StepResult::Next() : WriteBatchFile();
}

void UninstallCleanupSteps::Finish() {
  if (!context_->settings->copy_only())
    DeleteAutoupdateTask(context_->install_log->app_id);
  // batch_written_ is set only by WriteBatchFile, so nothing is started when every file was
  // deleted.
  if (batch_written_ && !context_->folder_permission_process) {
    LOG(INFO) << "Starting final cleanup batch file.";
    StartUninstallBatch(context_->install_path(), nullptr);
  }
  if (!profile_folders_.empty())
    DeleteProfile();
}

StepResult UninstallCleanupSteps::WriteBatchFile() {
  const base::FilePath& install_path = context_->install_path();
  UninstallBatch batch;
  // The batch gets this process's id, the initial installer's when --initialpid parses to a
  // nonzero number, and a second installer's when known; an empty or non-numeric switch value adds
  // nothing.
  batch.pids.push_back(::GetCurrentProcessId());
  unsigned initial_pid = 0;
  if (base::StringToUint(context_->command_line->GetSwitchValueNative(
                             switches::kInitialPid),
                         &initial_pid) &&
      initial_pid != 0) {
    batch.pids.push_back(initial_pid);
  }
  if (context_->second_installer_pid != 0)
    batch.pids.push_back(context_->second_installer_pid);
  batch.files = leftover_files_;
  batch.folders = leftover_folders_;
  // A protected install folder is never handed to the batch file; only the listed files and
  // folders are.
  if (!IsProtectedFolder(install_path))
    batch.install_folder = install_path;
  // A rollback takes the batch file back: it must not run for files that
  // stay.
  const base::FilePath path = install_path.Append(kUninstallBatchFileName);
  // |error| stays ERROR_SUCCESS unless WriteUninstallBatch sets it, so only a real error code gets
  // a description in the message.
  DWORD error = ERROR_SUCCESS;
  // When the backup fails, the batch file is not written at all.
  if (!context_->transaction->Execute(
          std::make_unique<FileContentBackupOperation>(
              std::vector<base::FilePath>{path})) ||
      !WriteUninstallBatch(install_path,
                           MakeUninstallBatch(batch, ::GetOEMCP()), &error)) {
    return StepResult::Error(
        kErrorGeneral, base::string16(),
        "Could not write the clean-up batch file " +
            base::UTF16ToUTF8(path.value()) +
            (error ? " (" + full_disk::DescribeError(error) + ")"
                   : std::string()));
  }
  batch_written_ = true;
  return StepResult::Next();
}

void UninstallCleanupSteps::DeleteProfile() {
  for (const base::FilePath& folder : profile_folders_) {
    // A folder that is or holds the install folder is refused, as when the profile preference
    // names the install path.
    if (IsProtectedFolder(folder) ||
        IsSameOrParent(folder, context_->install_path())) {
      LOG(ERROR) << "Not deleting " << folder.value()
                 << ": it is no profile folder of the browser";
      continue;
    }
    LOG(INFO) << "Deleting user profile.";
    // Deletion is recursive; a failure only logs, and the next folder is still tried.
    if (!base::DeleteFile(folder, true))
      LOG(WARNING) << "Could not delete " << folder.value();
  }
}

bool UninstallCleanupSteps::ShouldRemoveInstallFolder() const {
  // Once a batch file was written, the folder is left to it.
  return !batch_written_ && !IsProtectedFolder(context_->install_path());
}

}  // namespace installer
}  // namespace brivo
