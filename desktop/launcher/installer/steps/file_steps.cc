/*
 * Places and removes the installation's files as steps of one install run, and executes every
 * change through the run's transaction held in the shared StepContext. Each package entry is
 * resolved under both the package folder and the target folder, copied, then appended to the run's
 * install log. PreserveStatusFiles moves the existing installation's log into "old_status".
 * RemoveInstalledFiles later reads those logs and deletes each log's files together with the log
 * as one undoable operation. A failed package or launcher copy ends its step with an error, while
 * optional extras only log warnings.
 */
#include "desktop/launcher/installer/steps/file_steps.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "base/base_paths_win.h"
#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/pattern.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "desktop/launcher/installer/installer_errors.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"
#include "desktop/launcher/installer/service/transactions/move_file_operation.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/steps/install_log_paths.h"
#include "desktop/product/branding_info.h"

namespace brivo {
namespace installer {

// PreserveStatusFiles moves old logs into this folder, and RemoveInstalledFiles reads them back
// from it.
const wchar_t kOldStatusFolderName[] = L"old_status";
const wchar_t kLegacyMessageCenterPattern[] = L"Brivo*Message Center.lnk";

namespace {

// When the status file name ends in ".xml", the names that MakeOldStatusPath gives end in
// ".xml.<seconds>" or ".xml.<seconds>_<n>", so they match.
const wchar_t kOldStatusPattern[] = L"*.xml.*";

// Larger files are no JSON preference defaults.
constexpr size_t kMaxOverridesSize = 16 * 1024 * 1024;

// How many package files one record entry may stand for: each entry is
// flushed to the disk before its copies.
constexpr size_t kCopiesPerRecordEntry = 64;

// Copies |source| to |destination| through |transaction|. A folder in the
// destination's place is the user's: the copy fails.
bool CopyThroughTransaction(const base::FilePath& source,
                            const base::FilePath& destination,
                            Transaction* transaction) {
  // The operation is handed over to the transaction. A false result means the copy failed, and the
  // caller decides whether that is fatal.
  return transaction->Execute(
      std::make_unique<CopyFileOperation>(source, destination));
}

// Deletes the files that one old install log lists, then the log, as one
// operation of the run's transaction, so that a later failure of the run
// brings them back. Unless |skip_failures|, a file that cannot be deleted
// (its version still runs) undoes the whole group and keeps the log.
class DeleteLoggedFilesOperation : public Operation {
 public:
  DeleteLoggedFilesOperation(std::vector<base::FilePath> files,
                             const base::FilePath& log,
                             const base::FilePath& install_path,
                             bool skip_failures)
      : files_(std::move(files)),
        log_(log),
        install_path_(install_path),
        skip_failures_(skip_failures) {}

  // Each deletion runs as its own sub-operation of this group. With skip_failures_ (set by
  // RemoveInstalledFiles during uninstall), a failed deletion is passed over and the log is still
  // deleted. Without it, the first failure returns false before the log is touched, so the log
  // still lists the files for a later run.
  bool Do(Transaction* sub_transaction) override {
    for (size_t i = 0; i < files_.size(); ++i) {
      if (!sub_transaction->Execute(std::make_unique<DeleteFileOperation>(
              files_[i], true, install_path_,
              DeleteFileOperation::FolderContent::kKeep,
              DeletionsFollowing(files_, i))) &&
          !skip_failures_) {
        return false;
      }
    }
    VLOG(1) << "Deleting " << log_.value();
    return sub_transaction->Execute(
        std::make_unique<DeleteFileOperation>(log_, false, install_path_));
  }

  // The deletions are sub-operations: they undo themselves.
  void Rollback() override {}

 private:
  const std::vector<base::FilePath> files_;
  const base::FilePath log_;
  const base::FilePath install_path_;
  const bool skip_failures_;
};

// The files that |log| lists, joined to its installation folder; false
// when any entry (or the subfolder) would lead out of the install path.
bool ResolveLoggedFiles(const InstallStatus& log,
                        const base::FilePath& install_path,
                        std::vector<base::FilePath>* files) {
  // The subfolder is checked before any entry, so a log whose subfolder leads outside the install
  // path is rejected at once.
  base::FilePath folder;
  if (!ResolveInstallationFolder(install_path, log.subfolder, &folder))
    return false;
  // One bad entry rejects the whole log. The caller then skips that log, so a partly resolved list
  // is never deleted.
  for (const base::FilePath& entry : log.files) {
    base::FilePath file;
    if (!ResolveInstallLogEntry(folder, entry, &file))
      return false;
    files->push_back(file);
  }
  return true;
}

// "installation_status.xml." + the time, made unique in |folder|.
base::FilePath MakeOldStatusPath(const base::FilePath& folder) {
  // Example: with status file name S and a clock of N seconds, the first choice is "S.N". If that
  // exists, "S.N_1" is tried, then "S.N_2", until a free name is found, so two preservations in
  // the same second never share a name.
  const base::string16 stem =
      base::string16(kInstallStatusFileName) + L"." +
      base::UTF8ToUTF16(
          base::Int64ToString(static_cast<int64_t>(std::time(nullptr))));
  base::FilePath path = folder.Append(stem);
  for (int i = 1; base::PathExists(path); ++i)
    path = folder.Append(stem + L"_" + base::UTF8ToUTF16(base::IntToString(i)));
  return path;
}

}  // namespace

FileSteps::FileSteps(StepContext* context) : context_(context) {}

StepResult FileSteps::CopyPackageFile(const std::vector<base::string16>& list,
                                      int index,
                                      bool is_root) {
  // An empty root list is valid, but only together with index 0. Every other out-of-range index is
  // an error below.
  if (is_root && index == 0 && list.empty()) {
    VLOG(2) << "Skipping copying of root files since list is empty.";
    return StepResult::Next();
  }
  // Testing index < 0 first means the size_t cast only ever sees non-negative values.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    return StepResult::Error(
        kErrorGeneral, base::string16(),
        "Invalid index " + base::IntToString(index) +
            " passed to StepCopyFile (max: " + base::SizeTToString(list.size()) +
            ")");
  }
  const base::FilePath entry(list[index]);
  VLOG(1) << "Copying " << (is_root ? "root " : "file ") << entry.value();
  const base::FilePath folder =
      is_root ? context_->install_path() : context_->InstallationFolder();
  base::FilePath source;
  base::FilePath destination;
  // Both sides must stay inside their folders: the source under the package folder, and the
  // destination under the install folder or the installation subfolder.
  if (!ResolveInstallLogEntry(context_->own_folder, entry, &source) ||
      !ResolveInstallLogEntry(folder, entry, &destination)) {
    return StepResult::Error(kErrorGeneral, base::string16(),
                             "Invalid package entry " +
                                 base::UTF16ToUTF8(entry.value()));
  }
  std::vector<base::FilePath> following;
  // When this destination is not yet covered, up to kCopiesPerRecordEntry - 1 following
  // destinations are passed along with this copy, so one record entry can stand for up to 64
  // files. Example: index 10 in a 200-entry list gives first 11 and end 74, so entries 11 to 73
  // (63 paths) are passed. Near the end of the list, the min stops the range at list.size().
  // Entries that fail to resolve are left out here, and their own call reports them.
  if (!context_->transaction->CoversCopy(destination)) {
    const size_t first = static_cast<size_t>(index) + 1;
    const size_t end = std::min(list.size(), first + kCopiesPerRecordEntry - 1);
    for (size_t next = first; next < end; ++next) {
      base::FilePath path;
      if (ResolveInstallLogEntry(folder, base::FilePath(list[next]), &path))
        following.push_back(path);
    }
  }
  if (!context_->transaction->Execute(std::make_unique<CopyFileOperation>(
          source, destination, std::move(following)))) {
    return StepResult::Error(kErrorFileCopy, destination.value(),
                             "Failed copying " +
                                 base::UTF16ToUTF8(entry.value()));
  }
  // An entry is logged only after its copy succeeds, as the entry string from the list rather than
  // the resolved path. Root files and subfolder files go to separate lists, which lets
  // RemoveOldRootFiles find the root ones.
  std::vector<base::FilePath>& logged =
      is_root ? context_->install_log->root_files : context_->install_log->files;
  logged.push_back(entry);
  return StepResult::Next();
}

// Only a failed copy of the launcher itself is an error. The later parts only warn, and the step
// still continues.
StepResult FileSteps::InstallLauncher() {
  LOG(INFO) << "Installing the launcher";
  Transaction* transaction = context_->transaction;
  const base::FilePath& install_path = context_->install_path();
  const base::FilePath launcher = context_->own_folder.Append(kLauncherFileName);
  const base::FilePath destination = install_path.Append(kLauncherFileName);
  if (!CopyThroughTransaction(launcher, destination, transaction)) {
    return StepResult::Error(kErrorFileCopy, destination.value(),
                             "Failed copying the launcher");
  }

  if (!branding::IsWhiteLabeled()) {
    VLOG(2) << "Check if the launcher should be installed as brivo.exe";
    // On builds that are not white-labeled, the launcher also replaces the browser executable.
    // This happens when the installation has a legacy log, or when both that executable and its
    // ".old" copy already exist.
    const base::FilePath executable = install_path.Append(GetExecutableName());
    if (context_->status().has_legacy_log() ||
        (base::PathExists(executable) &&
         base::PathExists(executable.ReplaceExtension(L".old")))) {
      VLOG(1) << "Install the launcher as brivo.exe";
      if (!CopyThroughTransaction(launcher, executable, transaction))
        LOG(WARNING) << "Failed installing the launcher as brivo.exe";
    }
  }

  const base::CommandLine& command_line = *context_->command_line;
  if (command_line.HasSwitch(switches::kServerTrackingData)) {
    VLOG(1) << "Tracking data installation requested";
    // MakeAbsoluteFilePath gives an empty path when the file cannot be resolved. That case takes
    // the warning branch, as a folder does.
    const base::FilePath tracking_data = base::MakeAbsoluteFilePath(
        command_line.GetSwitchValuePath(switches::kServerTrackingData));
    if (!tracking_data.empty() && base::PathExists(tracking_data) &&
        !base::DirectoryExists(tracking_data)) {
      if (!CopyThroughTransaction(tracking_data,
                                  install_path.Append(kTrackingDataFileName),
                                  transaction)) {
        LOG(WARNING) << "Failed to install tracking data";
      }
    } else {
      LOG(WARNING) << "Tracking data path specified on command line invalid";
    }
  }

  const base::FilePath overrides =
      context_->own_folder.Append(kPrefDefaultOverridesFileName);
  if (base::PathExists(overrides)) {
    VLOG(1) << "Found pref default overrides";
    std::string text;
    // The overrides are copied only if they are at most kMaxOverridesSize bytes and parse as JSON.
    // The parsed value is only checked for null, not kept.
    if (base::ReadFileToStringWithMaxSize(overrides, &text,
                                          kMaxOverridesSize) &&
        base::JSONReader::Read(text)) {
      if (!CopyThroughTransaction(
              overrides, install_path.Append(kPrefDefaultOverridesFileName),
              transaction)) {
        LOG(WARNING) << "Failed to install pref default overrides";
      }
    } else {
      LOG(WARNING) << "Supplied pref default overrides is not valid JSON";
    }
  }
  return StepResult::Next();
}

StepResult FileSteps::RemoveInstalledFiles() {
  LOG(INFO) << "Removing installed files.";
  const base::FilePath& install_path = context_->install_path();
  const base::FilePath folder = install_path.Append(kOldStatusFolderName);
  if (!base::DirectoryExists(folder)) {
    VLOG(1) << "No old status files found.";
    return StepResult::Next();
  }
  // Listed first: deleting a log sets it aside in the same folder.
  std::vector<base::FilePath> logs;
  base::FileEnumerator enumerator(folder, false, base::FileEnumerator::FILES,
                                  kOldStatusPattern);
  for (base::FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    // The pattern also matches short names.
    if (base::MatchPattern(path.BaseName().value(), kOldStatusPattern))
      logs.push_back(path);
  }

  // During uninstall skip_failures is set, so files that cannot be deleted do not hold back the
  // rest of a log.
  const bool uninstalling =
      context_->settings->operation() == Settings::OPERATION_UNINSTALL;
  for (const base::FilePath& path : logs) {
    InstallStatus log;
    std::vector<base::FilePath> files;
    // An unreadable log, or one with an entry leading out of the install path, stays where it is.
    if (!InstallLog::Load(&log, path.value()) ||
        !ResolveLoggedFiles(log, install_path, &files)) {
      VLOG(1) << "Found invalid old status file: " << path.value();
      continue;
    }
    VLOG(1) << "Found old status file: " << path.value();
    // A failed group does not fail the step: the loop goes on with the next log.
    if (!context_->transaction->Execute(
            std::make_unique<DeleteLoggedFilesOperation>(
                std::move(files), path, install_path, uninstalling))) {
      LOG(INFO) << "Keeping " << path.value()
                << ": its files could not be removed";
    }
  }
  // Only reached when "old_status" exists, because the early return above skips it otherwise.
  RemoveLegacyMessageCenterShortcuts(context_->transaction);
  return StepResult::Next();
}

StepResult FileSteps::RemoveOldRootFiles() {
  LOG(INFO) << "Removing old files from installation root";
  const base::FilePath& install_path = context_->install_path();
  // Iterates the existing installation's status, not the run's new log. Entries that would resolve
  // outside the install path are skipped, and failed deletions are ignored.
  for (const base::FilePath& entry :
       context_->status().install_status().root_files) {
    base::FilePath path;
    if (!ResolveInstallLogEntry(install_path, entry, &path))
      continue;
    context_->transaction->Execute(
        std::make_unique<DeleteFileOperation>(path, false, install_path));
  }
  return StepResult::Next();
}

StepResult FileSteps::PreserveStatusFiles() {
  LOG(INFO) << "Preserving previous installer status.";
  const base::FilePath& install_path = context_->install_path();
  // The current status file is preferred, and the legacy log name is only tried when it is
  // missing. Either one is moved under a name built from kInstallStatusFileName.
  base::FilePath log = install_path.Append(kInstallStatusFileName);
  if (!base::PathExists(log))
    log = install_path.Append(kLegacyInstallLogFileName);
  if (!base::PathExists(log)) {
    LOG(WARNING) << "No previous status file found.";
    return StepResult::Next();
  }
  const base::FilePath folder = install_path.Append(kOldStatusFolderName);
  if (!base::DirectoryExists(folder)) {
    VLOG(1) << "Creating folder for ald status files.";
    // The result of creating the folder is ignored. If creation failed, the move below fails too,
    // and that only warns without stopping the step.
    context_->transaction->Execute(
        std::make_unique<CreateFolderOperation>(folder));
  }
  VLOG(1) << "Moving old status file.";
  if (!context_->transaction->Execute(std::make_unique<MoveFileOperation>(
          log, MakeOldStatusPath(folder)))) {
    LOG(WARNING) << "Could not move " << log.value() << " into "
                 << folder.value();
  }
  return StepResult::Next();
}

void RemoveLegacyMessageCenterShortcuts(Transaction* transaction) {
  // Without a start-menu folder there is nothing to search, and nothing happens.
  base::FilePath start_menu;
  if (!base::PathService::Get(base::DIR_START_MENU, &start_menu))
    return;
  std::vector<base::FilePath> shortcuts;
  // Matches are collected before any deletion, so the enumeration never sees the folder change.
  // The MatchPattern recheck drops matches that came only from short names.
  base::FileEnumerator enumerator(start_menu, false,
                                  base::FileEnumerator::FILES,
                                  kLegacyMessageCenterPattern);
  for (base::FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    if (base::MatchPattern(path.BaseName().value(),
                           kLegacyMessageCenterPattern)) {
      shortcuts.push_back(path);
    }
  }
  for (const base::FilePath& shortcut : shortcuts) {
    // Each deletion's result is ignored, so a shortcut that stays does not fail the caller.
    transaction->Execute(std::make_unique<DeleteFileOperation>(
        shortcut, false, base::FilePath()));
  }
}

}  // namespace installer
}  // namespace brivo
