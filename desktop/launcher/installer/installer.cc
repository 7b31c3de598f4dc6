/*
 * Runs one installer job (install, upgrade or uninstall) as a chain of steps, each posted as its
 * own task on the thread's task runner. Run() posts BuildSteps, which may first repair unfinished
 * runs and reread the status. PrepareRun then checks the settings, opens the interruption event,
 * elevates or gets folder rights as needed, and creates the install folder. MakeStepList fills
 * steps_, and ScheduleNextStep posts them one by one; each step hands its StepResult to EndStep.
 * Every change goes through transaction_: ReportError and Cancel roll it back, Succeed clears it,
 * and both end in Finish, which invalidates the weak pointers so steps still posted never run.
 */
#include "desktop/launcher/installer/installer.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/features/command_line_feature_reader.h"
#include "base/features/feature_list.h"
#include "base/features/list_value_feature_reader.h"
#include "base/files/file_util.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "base/values.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_version.h"
#include "components/prefs/json_pref_store.h"
#include "desktop/launcher/installer/elevation/elevation.h"
#include "desktop/launcher/installer/installation_record_policy.h"
#include "desktop/launcher/installer/installer_errors.h"
#include "desktop/launcher/installer/installer_privileges.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/installation_evidence.h"
#include "desktop/launcher/installer/service/named_event.h"
#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/service/pref_store_factory.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/space_needs.h"
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"
#include "desktop/launcher/installer/service/transactions/create_registry_operation.h"
#include "desktop/launcher/installer/service/windows_shell.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/steps/autoupdate_task.h"
#include "desktop/launcher/installer/steps/file_steps.h"
#include "desktop/launcher/installer/steps/finalize_steps.h"
#include "desktop/launcher/installer/steps/install_log_paths.h"
#include "desktop/launcher/installer/steps/installer_prefs_steps.h"
#include "desktop/launcher/installer/steps/registry_step_templates.h"
#include "desktop/launcher/installer/steps/registry_steps.h"
#include "desktop/launcher/installer/steps/shortcut_steps.h"
#include "desktop/launcher/installer/steps/taskbar_pinner.h"
#include "desktop/launcher/installer/steps/uninstall_cleanup_steps.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/crash_reporter/client/crash_client.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"

namespace brivo {
namespace installer {

namespace {

// Each name is passed to GetKernelObjectName with the install folder, so every install folder has
// its own events. When this event is signalled, the watcher or CheckInterrupted cancels the run.
const wchar_t kInterruptedEventName[] =
    L"BrivoInstaller/InstallationInterrupted";
// Waited on only when the wait-for-package switch is given. Once it is signalled, this process
// launches the package's own installer and leaves the run to it.
const wchar_t kPackageReadyEventName[] = L"BrivoInstaller/PackageReady";
// ApplyExistingExperiments only logs when this experiment's state in the status differs from the
// feature list after the readers are applied.
const char kTestExperiment[] = "installer-experiment-test";
// Key in the installed installer prefs file. A run applies its value only when it is a list.
const char kInstallerExperimentsPref[] = "installer-experiments";

// Larger files are no file lists.
constexpr size_t kMaxFileListSize = 16 * 1024 * 1024;
// What a run writes into the install folder besides the package's files:
// the status log, the preferences and the transaction record.
constexpr int64_t kRunFilesSize = 256 * 1024;

// The entries of a package's file list: lines ended by "\r\n", empty lines
// left out. False when the file cannot be read or an entry would lead out
// of the folder it is copied from or to.
bool ReadFileList(const base::FilePath& path,
                  std::vector<base::string16>* entries) {
  // A file larger than kMaxFileListSize makes the read fail, so a huge file is never loaded whole.
  // On a failed read, |entries| is left as it was.
  std::string text;
  if (!base::ReadFileToStringWithMaxSize(path, &text, kMaxFileListSize))
    return false;
  const base::string16 lines = base::UTF8ToUTF16(text);
  entries->clear();
  // Splitting example: "a\r\n\r\nb" (size 6) gives end 1, so "a" is pushed and start becomes 3.
  // Then end 3 equals start, so the empty line is skipped and start becomes 5. Then no match is
  // found, end becomes 6, "b" is pushed, and start 8 ends the loop. A lone "\n" stays inside an
  // entry.
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find(L"\r\n", start);
    if (end == base::string16::npos)
      end = lines.size();
    if (end > start)
      entries->push_back(lines.substr(start, end - start));
    start = end + 2;
  }
  // Separators are normalized first, so forward slashes are judged like backslashes. One bad entry
  // fails the whole list, although |entries| still holds every line.
  for (const base::string16& entry : *entries) {
    if (!IsSafeRelativePath(
            base::FilePath(entry).NormalizePathSeparators().value())) {
      LOG(ERROR) << "Unsafe entry in " << path.value() << ": " << entry;
      return false;
    }
  }
  return true;
}

// Whether |path| runs or another program holds it so that it could not be
// deleted: it cannot be opened for writing with every kind of sharing.
bool IsInUse(const base::FilePath& path) {
  // Asking for write access while sharing everything fails only if the file cannot be written or
  // some other open denies that sharing.
  base::win::ScopedHandle file(::CreateFileW(
      path.value().c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.IsValid())
    return false;
  // Every error except "not found" counts as in use, access denied included, so the uninstall
  // stops rather than risk deleting a held file.
  const DWORD error = ::GetLastError();
  // Gone already: nothing holds it.
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace

// Uses the current process's command line.
Installer::Installer() : Installer(*base::CommandLine::ForCurrentProcess()) {}

// The shell and pinner objects are owned here, and context_ only points at them and at other
// members. The setters for tests must therefore repoint context_ too.
Installer::Installer(const base::CommandLine& command_line)
    : command_line_(command_line),
      task_runner_(base::ThreadTaskRunnerHandle::Get()),
      privileges_(new InstallerPrivileges),
      taskbar_pinner_(new TaskbarPinner),
      windows_shell_(new WindowsShell),
      weak_factory_(this) {
  // context_ is what every step helper receives. Through it they share this run's transaction, its
  // install log and the objects below, and this Installer acts as their resolver (ExpandVariable,
  // GetInstallLogKeys).
  context_.command_line = &command_line_;
  context_.transaction = &transaction_;
  context_.install_log = &install_log_;
  context_.resolver = this;
  context_.taskbar_pinner = taskbar_pinner_.get();
  context_.windows_shell = windows_shell_.get();
}

// A run still going is cancelled, so its transaction is rolled back and its temporary rights are
// given back. The watchers stop next, so no signal reaches a destroyed object.
Installer::~Installer() {
  if (running_)
    Cancel();
  interrupted_watcher_.StopWatching();
  package_ready_watcher_.StopWatching();
}

void Installer::SetPrivilegesForTesting(
    std::unique_ptr<InstallerPrivileges> privileges) {
  // The privileges object is used directly through privileges_, not through context_, so only the
  // pointer needs replacing.
  privileges_ = std::move(privileges);
}

void Installer::SetTaskbarPinnerForTesting(
    std::unique_ptr<TaskbarPinner> pinner) {
  taskbar_pinner_ = std::move(pinner);
  // context_ keeps a raw pointer, so it must follow the new object or steps would use the
  // destroyed one.
  context_.taskbar_pinner = taskbar_pinner_.get();
}

void Installer::SetWindowsShellForTesting(
    std::unique_ptr<WindowsShell> windows_shell) {
  windows_shell_ = std::move(windows_shell);
  context_.windows_shell = windows_shell_.get();
}

void Installer::AddObserver(InstallerObserver* observer) {
  observers_.AddObserver(observer);
}

void Installer::RemoveObserver(InstallerObserver* observer) {
  observers_.RemoveObserver(observer);
}

// Only one run at a time: settings_ stays set from here until Finish clears it. Nothing runs now;
// BuildSteps is posted, so Run returns before any check or step.
void Installer::Run(Settings* settings) {
  DCHECK(!settings->fetching_status());
  if (running_ || settings_) {
    LOG(DFATAL) << "An installation is already running";
    return;
  }
  LOG(INFO) << "Beginning installation";
  // The settings are marked unchangeable for the run; only RepairUnfinishedRuns opens them again,
  // for the status reread.
  settings->set_changeable(false);
  settings_ = settings;
  context_.settings = settings;
  // Per-run state goes back to its defaults. The second installer pid may be set again later from
  // the parent-pid switch or by the permission process.
  succeeded_ = false;
  post_elevation_ = false;
  second_installer_pid_ = 0;
  context_.second_installer_pid = 0;
  context_.folder_permission_process = false;
  task_runner_->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("brivo::installer::Installer::Run"),
      base::Bind(&Installer::BuildSteps, weak_factory_.GetWeakPtr()));
}

// running_ becomes true only here, so a destroyed or cancelled Installer acts on the run only once
// BuildSteps has started. When called back from OnPathChanged, rereading_status_ is set and the
// repair is not tried a second time.
void Installer::BuildSteps() {
  running_ = true;
  if (!rereading_status_ && RepairUnfinishedRuns())
    return;
  // Checked at most once per run, by the first CreateInstallFolder.
  space_checked_ = false;
  // Each run gets a fresh record, keyed by install folder, version and mode. The transaction
  // writes every change it makes into it.
  record_.reset(new TransactionRecord(
      settings_->install_folder(), product::GetVersion(),
      {settings_->all_users(), settings_->copy_only(),
       settings_->single_profile()}));
  transaction_.set_record(record_.get());
  // A false PrepareRun has already reported, elevated or handed the run on. A failure to record a
  // change made there also ends the run here.
  if (!PrepareRun() || ReportRecordFailure())
    return;

  // The real package is not here yet: once it is ready, the package's own installer does the
  // steps.
  if (command_line_.HasSwitch(switches::kWaitForPackage)) {
    VLOG(2) << "Need to wait for package";
    WaitForPackage(false);
    return;
  }

  const int operation = settings_->operation();
  const InstallStatus& existing = settings_->status().install_status();
  const base::FilePath& install_path = settings_->install_folder();
  // The install log is rebuilt for each run, and the steps fill in the rest through context_.
  install_log_ = InstallStatus();
  install_log_.copy_only = settings_->copy_only();
  install_log_.all_users = settings_->all_users();
  install_log_.path = install_path.value();
  install_log_.version = product::GetVersion();
  // An uninstall removes the installation's own autoupdate task: its id is
  // the installation's.
  if ((operation == Settings::OPERATION_UPGRADE ||
       operation == Settings::OPERATION_UNINSTALL) &&
      IsValidAppId(existing.app_id)) {
    install_log_.app_id = existing.app_id;
  } else if (operation != Settings::OPERATION_UNINSTALL) {
    install_log_.app_id =
        base::Int64ToString(static_cast<int64_t>(std::time(nullptr)));
    VLOG(1) << "AppId for new installation: " << install_log_.app_id;
  } else {
    LOG(WARNING) << "The installation has no valid application id";
  }

  files_list_.clear();
  root_files_list_.clear();
  // An uninstall only checks that the installed executable is free. An install or upgrade reads
  // the package's lists and makes a new versioned subfolder.
  if (operation == Settings::OPERATION_UNINSTALL) {
    base::FilePath folder;
    // The logged subfolder must resolve to a folder under the install path, or the uninstall stops
    // before changing anything.
    if (!ResolveInstallationFolder(install_path, existing.subfolder,
                                   &folder)) {
      ReportError(kErrorGeneral, base::string16(),
                  "Invalid installation subfolder in the install log");
      return;
    }
    // Checked, not set aside: until the files go, the package's launcher
    // finds the installation by the executable, and with it the uninstall
    // entry's command finishes a run that was cut short.
    const base::string16 executable = GetExecutableName();
    if (IsInUse(folder.Append(executable))) {
      ReportError(kErrorBrowserInUse, base::string16(),
                  "Can't uninstall when " + base::UTF16ToUTF8(executable) +
                      " is in use");
      return;
    }
  } else {
    if (!ReadFileLists() || !CreateInstallationSubfolder())
      return;
    if (operation == Settings::OPERATION_UPGRADE)
      ApplyExistingExperiments();
  }

  // The last step of each list reports once more as it ends the run.
  const int total = MakeStepList() + 1;
  FOR_EACH_OBSERVER(InstallerObserver, observers_, OnTotalSteps(total));
  // cursor_ indexes steps_; ScheduleNextStep posts steps_[0] and moves it on.
  cursor_ = 0;
  ScheduleNextStep();
}

// Returns true when it has taken over the run: either it reported an error, or it started a status
// reread that OnPathChanged continues. It is skipped when there is no existing folder, and in a
// post-elevation process.
bool Installer::RepairUnfinishedRuns() {
  const base::FilePath& install_path = settings_->install_folder();
  if (install_path.empty() || !base::DirectoryExists(install_path) ||
      command_line_.HasSwitch(switches::kPostElevatedInstallTasks)) {
    return false;
  }
  // No installation names the folder, so any records in it are not this installer's to undo.
  if (!HasInstallationEvidence(install_path)) {
    if (HasTransactionRecord(install_path)) {
      LOG(WARNING) << "Leaving the transaction records in " << install_path
                   << ": no installation names the folder";
    }
    return false;
  }
  // Also without a record: what an earlier build left beside one goes.
  const InstallationRecordPolicy policy(
      install_path, settings_->status().install_status().version,
      settings_->all_users(), this);
  // RecoverUnfinishedRuns returns how many runs it finished or undid, and it fills |failure| when
  // it could not.
  std::string failure;
  const size_t recovered = RecoverUnfinishedRuns(install_path, policy, &failure);
  if (!failure.empty()) {
    ReportError(kErrorGeneral, base::string16(), failure);
    return true;
  }
  if (!recovered)
    return false;
  LOG(INFO) << "Repaired an unfinished run; reading the status again";
  // The mode is kept before the reread, because the reread can change it.
  mode_before_repair_ = {settings_->copy_only(), settings_->single_profile(),
                         settings_->all_users()};
  rereading_status_ = true;
  // Settings stay observed and changeable only until OnPathChanged, which undoes both.
  settings_->AddObserver(this);
  settings_->set_changeable(true);
  settings_->RereadStatus();
  return true;
}

// Acts only on the first path change after a repair's reread, while a run is still set. Any other
// call returns at once.
void Installer::OnPathChanged() {
  if (!rereading_status_ || !settings_)
    return;
  settings_->RemoveObserver(this);
  // The repair took away the installation that an update was for: the
  // front end passed no mode for an update, and the run installs in the
  // mode it had, not in the defaults.
  if (settings_->operation() == Settings::OPERATION_INSTALL) {
    settings_->SetCopyOnly(mode_before_repair_.copy_only);
    settings_->SetSingleProfile(mode_before_repair_.single_profile);
    settings_->SetAllUsers(mode_before_repair_.all_users);
  }
  // BuildSteps runs while rereading_status_ is still true, so it does not repair again. The flag
  // drops only afterwards.
  settings_->set_changeable(false);
  BuildSteps();
  rereading_status_ = false;
}

// True only when the run should go on to build steps. On false it has already reported an error,
// handed the run to an elevated process, or finished the post-elevation tasks.
bool Installer::PrepareRun() {
  const int operation = settings_->operation();
  const Status& status = settings_->status();
  // Autoupdate is valid only as an upgrade, unless the status has a legacy log.
  if (settings_->autoupdate() && operation != Settings::OPERATION_UPGRADE &&
      !status.has_legacy_log()) {
    ReportError(kErrorGeneral, base::string16(),
                "Settings operation invalid for autoupdate");
    return false;
  }
  if (operation == Settings::OPERATION_NONE) {
    ReportError(kErrorInvalidSettingsOperation, base::string16(),
                "Settings operation invalid");
    return false;
  }
  if (!base::PathService::Get(base::DIR_EXE, &own_folder_)) {
    ReportError(kErrorGeneral, base::string16(), "Failed getting our own path");
    return false;
  }
  context_.own_folder = own_folder_;

  // A process started with this switch does only the per-user tasks and succeeds. Returning false
  // keeps BuildSteps from building steps.
  if (command_line_.HasSwitch(switches::kPostElevatedInstallTasks)) {
    LOG(INFO) << "Post elevation installation tasks only";
    RunPostElevationTasks();
    Succeed();
    return false;
  }

  // The event is opened, never created, so it must already exist, or the run fails. It is watched
  // once here, and ScheduleNextStep also polls it between steps.
  const base::FilePath& install_path = settings_->install_folder();
  const base::string16 interrupted_name =
      GetKernelObjectName(install_path.value(), kInterruptedEventName, true);
  VLOG(1) << "Event name for interrupted installation: " << interrupted_name;
  interrupted_watcher_.StopWatching();
  interrupted_event_.Set(
      ::OpenEventW(SYNCHRONIZE, FALSE, interrupted_name.c_str()));
  if (!interrupted_event_.IsValid()) {
    ReportError(kErrorGeneral, base::string16(),
                "Failed to open a handle to the installation interrupted event");
    return false;
  }
  if (!interrupted_watcher_.StartWatchingOnce(interrupted_event_.Get(), this)) {
    ReportError(kErrorGeneral, base::string16(),
                "Failed to watch the installation interrupted event");
    return false;
  }
  // Held from before the first message: the front end may stop, closing its
  // handle of the event, as soon as it hears from this backend.
  if (command_line_.HasSwitch(switches::kWaitForPackage) &&
      !OpenPackageReadyEvent()) {
    return false;
  }

  // Set by the process that started this one elevated. An unparsable value leaves the pid at 0.
  if (command_line_.HasSwitch(switches::kParentPid)) {
    unsigned pid = 0;
    if (base::StringToUint(
            command_line_.GetSwitchValueNative(switches::kParentPid), &pid)) {
      second_installer_pid_ = pid;
    }
    VLOG(1) << "Second installer pid: " << second_installer_pid_;
    context_.second_installer_pid = second_installer_pid_;
  }

  const bool is_elevated_admin = privileges_->IsElevatedAdmin();
  VLOG(1) << "is_elevated_admin: " << is_elevated_admin;
  const bool all_users = settings_->all_users();
  if (all_users && settings_->silent() && !is_elevated_admin) {
    ReportError(kErrorGeneral, base::string16(),
                "Installation requires elevation, but cannot elevate when "
                "silent");
    return false;
  }

  // The status's access check is used only for a valid path that this process could write to: not
  // all users, or as an elevated admin. HasFolderAccess then checks the real folder.
  bool writable = false;
  if (status.path_valid() && (!all_users || is_elevated_admin)) {
    VLOG(2) << "Using write permissions from the status";
    writable = status.folder_access_ok();
    if (writable && !CreateInstallFolder())
      return false;
  }

  // The last install path is saved only for full installs and upgrades. It goes through the
  // transaction, so a rollback takes it back.
  if (operation != Settings::OPERATION_UNINSTALL && !settings_->copy_only() &&
      !settings_->autoupdate()) {
    SaveLastInstallPath();
  }

  if (writable)
    writable = privileges_->HasFolderAccess(install_path);

  // A new single-profile install needs real write access for the user; a permission process is not
  // enough.
  if (operation == Settings::OPERATION_INSTALL && !writable &&
      settings_->single_profile() && status.single_profile() != 1) {
    ReportError(kErrorNoWriteAccess, base::string16(),
                "Single profile installations are only allowed to locations "
                "where the user has write access");
    return false;
  }

  // The whole run is done by an elevated copy of this installer. HandleElevatedRun turns its
  // result into success or an error, and this process builds no steps.
  if (all_users && !is_elevated_admin) {
    VLOG(1) << "All users is set but we have no admin privs -> elevate";
    HandleElevatedRun(RunElevated());
    return false;
  }

  // When writable, ObtainWriteAccess only grants what is still needed. A second
  // CreateInstallFolder after the one above skips the space check.
  if (!ObtainWriteAccess(writable, is_elevated_admin) || !CreateInstallFolder())
    return false;
  FOR_EACH_OBSERVER(InstallerObserver, observers_, OnUnnamedNotification());
  return true;
}

// Nothing is copied by this process for an uninstall, or when the package's installer will do the
// run.
bool Installer::CheckFreeSpace() {
  if (settings_->operation() == Settings::OPERATION_UNINSTALL ||
      command_line_.HasSwitch(switches::kWaitForPackage)) {
    return true;
  }
  // Unreadable lists are reported where they are read.
  std::vector<base::string16> files, root_files;
  // Lists that cannot be read count as empty or partial, so the estimate covers only what was
  // read.
  ReadFileList(own_folder_.Append(kFilesListName), &files);
  if (base::PathExists(own_folder_.Append(kRootFilesListName)))
    ReadFileList(own_folder_.Append(kRootFilesListName), &root_files);
  files.insert(files.end(), root_files.begin(), root_files.end());
  // These two files are installed besides the listed ones, so they need room too.
  files.push_back(kLauncherFileName);
  files.push_back(kPrefDefaultOverridesFileName);
  // Every file goes below the install folder, on its drive. An update sets
  // the files it replaces aside until its commit: it needs the room of
  // every copy, as an install does.
  const base::FilePath& install_path = settings_->install_folder();
  SpaceNeeds needs;
  int64_t size = 0;
  // Missing files are skipped rather than failing the check.
  for (const base::string16& file : files) {
    if (base::GetFileSize(own_folder_.Append(file), &size))
      needs.AddFile(install_path, size);
  }
  const base::FilePath tracking_data = base::MakeAbsoluteFilePath(
      command_line_.GetSwitchValuePath(switches::kServerTrackingData));
  if (!tracking_data.empty() && base::GetFileSize(tracking_data, &size))
    needs.AddFile(install_path, size);
  // The status log, the preferences, the record.
  needs.AddFile(install_path, kRunFilesSize);
  // When the files don't fit, Fits fills |shortage|, whose text goes into the error.
  SpaceNeeds::Shortage shortage;
  if (needs.Fits(&shortage))
    return true;
  ReportError(kErrorGeneral, base::string16(),
              "Not enough free space for the installation on " +
                  shortage.ToString());
  return false;
}

// First, an elevated admin starting a new single-profile install grants GENERIC_ALL for good, and
// the result is not checked. Then a temporary grant is stored in temporary_grant_, which Finish
// gives back. Failing that, an admin fails, a linked-token admin reruns elevated, and anyone else
// goes through a permission process.
bool Installer::ObtainWriteAccess(bool writable, bool is_elevated_admin) {
  const base::FilePath& install_path = settings_->install_folder();
  const bool new_single_profile = settings_->single_profile() &&
                                  settings_->status().single_profile() != 1;
  if (is_elevated_admin && new_single_profile) {
    SavedPermissions unused;
    privileges_->GrantFolderAccess(install_path, GENERIC_ALL, true, &unused);
  }
  if (writable ||
      privileges_->GrantFolderAccess(install_path, kInstallFolderAccess, false,
                                     &temporary_grant_)) {
    LOG(INFO) << "Write privileges for install folder: "
              << install_path.value();
    return true;
  }
  if (is_elevated_admin) {
    ReportError(kErrorNoWriteAccess, base::string16(),
                "Could not obtain write permissions to installation folder");
    return false;
  }
  if (privileges_->IsAdminThroughLinkedToken()) {
    VLOG(1) << "Running elevated because of folder privileges";
    HandleElevatedRun(RunElevated());
    return false;
  }
  LOG(INFO) << "Need temporary write permissions from administrative user";
  // Codes from ObtainFolderPermissions: 0 given, 1 cannot elevate or start, 2 the process ended or
  // the wait failed, 3 setup failed.
  switch (ObtainFolderPermissions(install_path, settings_->single_profile())) {
    case 0:
      break;
    case 1:
      ReportError(kErrorElevation, base::string16(),
                  "Failed to elevate the process to give us write permissions "
                  "to installation folder");
      return false;
    case 2:
      ReportError(kErrorGeneral, base::string16(),
                  "The process for giving us write permission to the "
                  "installer folder didn't complete successfully");
      return false;
    default:
      ReportError(kErrorGeneral, base::string16(),
                  "Error when setting up the process to give us write "
                  "permissions to installation folder");
      return false;
  }
  VLOG(2) << "Temporary write permission obtained";
  // Checked again: the permission process's give signal alone is not taken as proof of access.
  if (!privileges_->HasFolderAccess(install_path)) {
    ReportError(kErrorNoWriteAccess, base::string16(),
                "No write access to installation folder after attempting to "
                "get it via elevated process");
    return false;
  }
  return true;
}

// Codes from RunElevated: 0 done, 1 elevation unavailable or start failed, 2 the wait failed or
// the exit code was not zero, 3 setup failed. On 0, a run already ended by the package's installer
// (running_ false) is not succeeded twice.
void Installer::HandleElevatedRun(int result) {
  switch (result) {
    case 0:
      VLOG(2) << "Succeeded elevated run";
      // Unless the package's installer finishes the run for this user.
      if (running_ && !post_elevation_)
        Succeed();
      break;
    case 1:
      ReportError(kErrorElevation, base::string16(),
                  "Elevated installation failed.");
      break;
    case 2:
      ReportError(kErrorGeneral, base::string16(),
                  "Installer process did not complete successfully.");
      break;
    default:
      ReportError(kErrorGeneral, base::string16(),
                  "Error when setting up the installer process");
      break;
  }
}

// The space check happens before the first change on the disk. The flag is set first, so a second
// call never checks again.
bool Installer::CreateInstallFolder() {
  // The folder is the run's first change on the disk: first the room for
  // the rest.
  if (!space_checked_) {
    space_checked_ = true;
    if (!CheckFreeSpace())
      return false;
  }
  const base::FilePath& install_path = settings_->install_folder();
  // The folder is created inside the transaction, so a rollback removes it again.
  if (transaction_.Execute(
          std::make_unique<CreateFolderOperation>(install_path))) {
    return true;
  }
  ReportError(kErrorFolderCreation, install_path.value(),
              "Could not create installation folder");
  return false;
}

void Installer::SaveLastInstallPath() {
  VLOG(1) << "Saving last installation path.";
  std::unique_ptr<Operation> operation;
  // The row is turned into an operation for HKEY_CURRENT_USER, with this Installer as resolver. A
  // success that leaves no operation means there is nothing to write.
  if (!CreateRegistryOperation(GetLastInstallPathRow(), HKEY_CURRENT_USER, this,
                               &operation)) {
    LOG(ERROR) << "Could not convert kSetLastInstallPathRegOp";
    return;
  }
  // A failed write only logs: the run goes on without the saved path.
  if (operation && !transaction_.Execute(std::move(operation)))
    LOG(WARNING) << "Could not write last installation path";
}

// The files list must read and hold at least one entry. The root list is optional, but if it is
// present it must read too.
bool Installer::ReadFileLists() {
  VLOG(1) << "Reading files list";
  if (!ReadFileList(own_folder_.Append(kFilesListName), &files_list_)) {
    ReportError(kErrorGeneral, base::string16(), "Could not read files list");
    return false;
  }
  if (files_list_.empty()) {
    ReportError(kErrorGeneral, base::string16(), "No files in files list");
    return false;
  }
  const base::FilePath root_list = own_folder_.Append(kRootFilesListName);
  if (base::PathExists(root_list)) {
    if (!ReadFileList(root_list, &root_files_list_)) {
      ReportError(kErrorGeneral, base::string16(),
                  "Could not read root files list");
      return false;
    }
    LOG(INFO) << "Read root files list";
  }
  return true;
}

bool Installer::CreateInstallationSubfolder() {
  const base::FilePath& install_path = settings_->install_folder();
  const base::string16 version = base::UTF8ToUTF16(product::GetVersion());
  base::string16 name = version;
  // The subfolder is never reused. Example: if "1.2" and "1.2_0" exist, the name becomes "1.2_1".
  for (int i = 0; base::PathExists(install_path.Append(name)); ++i)
    name = version + L"_" + base::IntToString16(i);
  VLOG(1) << "Installation subfolder" << name;
  install_log_.subfolder = name;
  if (!transaction_.Execute(
          std::make_unique<CreateFolderOperation>(install_path.Append(name)))) {
    ReportError(kErrorFolderCreation, base::string16(),
                "Creating installation subfolder failed");
    return false;
  }
  return true;
}

// Experiments saved by the existing installation are applied to the feature list, followed by the
// command line's. The test experiment's state is only logged when it changes.
void Installer::ApplyExistingExperiments() {
  scoped_refptr<JsonPrefStore> prefs =
      PrefStoreFactory::GetInstance()->CreatePrefStore(
          settings_->install_folder().Append(kInstallerPrefsFileName).value());
  const base::Value* value = nullptr;
  const base::ListValue* experiments = nullptr;
  if (!prefs->GetValue(kInstallerExperimentsPref, &value) ||
      !value->GetAsList(&experiments)) {
    return;
  }
  base::FeatureList* features = base::FeatureList::GetInstance();
  features->ApplyReader(base::ListValueFeatureReader(*experiments));
  features->ApplyReader(base::CommandLineFeatureReader(command_line_));
  if (settings_->status().experiments().IsEnabled(kTestExperiment) !=
      features->IsEnabled(kTestExperiment)) {
    LOG(INFO) << "Changing the status of the test experiment.";
  }
}

// steps_ holds callbacks bound to a weak pointer, so Finish's invalidation drops any still posted.
// The return value is how many OnStep calls the list makes before its last step.
int Installer::MakeStepList() {
  base::WeakPtr<Installer> self = weak_factory_.GetWeakPtr();
  int total = 0;
  // Both helpers capture |total| by reference: every step adds one, and each copy step adds one
  // per file.
  auto step = [&self, &total](void (Installer::*method)()) {
    ++total;
    return base::Bind(method, self);
  };
  auto copy = [this, &self, &total](bool is_root) {
    const size_t files = (is_root ? root_files_list_ : files_list_).size();
    // ScheduleNextStep notifies once, and CopyFile notifies before each later file. For n files
    // that is n calls, and 1 call for an empty list.
    total += static_cast<int>(std::max<size_t>(files, 1));
    return base::Bind(&Installer::CopyFile, self, 0, is_root);
  };
  switch (settings_->operation()) {
    // Files come first, because the launcher, registry, shortcuts and prefs steps all follow them.
    // Finalize ends the run.
    case Settings::OPERATION_INSTALL:
      steps_ = {copy(false),
                copy(true),
                step(&Installer::InstallLauncher),
                step(&Installer::WriteRegistry),
                step(&Installer::InstallShortcuts),
                step(&Installer::WriteInstallerPrefs),
                step(&Installer::FinalizeInstallation)};
      break;
    case Settings::OPERATION_UPGRADE:
      // The old root files are removed between the two copies, so the new root files replace them.
      steps_ = {step(&Installer::RemoveInstalledFiles),
                copy(false),
                step(&Installer::RemoveOldRootFiles),
                copy(true),
                step(&Installer::InstallLauncher),
                step(&Installer::CleanupRegistry),
                step(&Installer::WriteRegistry),
                step(&Installer::UpdateShortcuts),
                step(&Installer::WriteInstallerPrefs),
                step(&Installer::PreserveStatusFiles),
                step(&Installer::FinalizeInstallation)};
      break;
    default:
      // Only an uninstall reaches here, because PrepareRun rejects OPERATION_NONE. The files go
      // after the registry and shortcuts, and the cleanup step ends the run.
      steps_ = {step(&Installer::CleanupRegistry),
                step(&Installer::RemoveShortcuts),
                step(&Installer::FinalizeUninstallation),
                step(&Installer::RemoveInstalledFiles),
                step(&Installer::CleanupAfterUninstall)};
      break;
  }
  return total;
}

// A zero-timeout poll, so a step never blocks on it. A signalled event cancels the run and returns
// true, and the caller must stop.
bool Installer::CheckInterrupted() {
  if (!interrupted_event_.IsValid() ||
      ::WaitForSingleObject(interrupted_event_.Get(), 0) != WAIT_OBJECT_0) {
    return false;
  }
  LOG(INFO) << "Installation was interrupted";
  Cancel();
  return true;
}

void Installer::ScheduleNextStep() {
  if (CheckInterrupted())
    return;
  // The last step of each list ends the run itself, so this is reached only when a step asks for
  // one more.
  if (cursor_ >= steps_.size()) {
    ReportError(kErrorGeneral, base::string16(), "No step left to run");
    return;
  }
  task_runner_->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION(
                             "brivo::installer::Installer::ScheduleNextStep"),
                         steps_[cursor_]);
  // The notification counts the step just posted.
  NotifyStep();
  ++cursor_;
}

// A record failure takes precedence over the step's own result.
void Installer::EndStep(const StepResult& result) {
  if (ReportRecordFailure())
    return;
  if (result.failed())
    ReportError(result.code(), result.user_text(), result.detail());
  else
    ScheduleNextStep();
}

// The record gathers failures from writing the transaction's entries. Any failure text ends the
// run, reported as a general error.
bool Installer::ReportRecordFailure() {
  if (!record_ || record_->failure().empty())
    return false;
  ReportError(kErrorGeneral, base::string16(), record_->failure());
  return true;
}

void Installer::NotifyStep() {
  FOR_EACH_OBSERVER(InstallerObserver, observers_, OnStep());
}

bool Installer::OpenPackageReadyEvent() {
  // Opened, not created: the front end must already have made the event for this install folder.
  const base::string16 name = GetKernelObjectName(
      settings_->install_folder().value(), kPackageReadyEventName, true);
  VLOG(1) << "Event name for package_ready: " << name;
  package_ready_event_.Set(::OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
  if (!package_ready_event_.IsValid()) {
    ReportError(kErrorGeneral, base::string16(),
                "Failed to open a handle to the package ready event");
    return false;
  }
  return true;
}

void Installer::WaitForPackage(bool post_elevation) {
  LOG(INFO) << "Need to wait for actual package";
  // Remembered so that RunPackageInstaller passes the post-elevation switch on.
  post_elevation_ = post_elevation;
  // Any earlier watch stops first, so a second call never watches the event twice.
  package_ready_watcher_.StopWatching();
  if (!package_ready_event_.IsValid() && !OpenPackageReadyEvent())
    return;
  // An event already signalled is handled at once, as the watcher would have done.
  if (::WaitForSingleObject(package_ready_event_.Get(), 0) == WAIT_OBJECT_0) {
    OnObjectSignaled(package_ready_event_.Get());
    return;
  }
  if (!package_ready_watcher_.StartWatchingOnce(package_ready_event_.Get(),
                                                this)) {
    ReportError(kErrorGeneral, base::string16(),
                "Failed to watch the package ready event");
  }
}

// Signals that come after Finish (running_ false) are ignored.
void Installer::OnObjectSignaled(HANDLE object) {
  if (!running_)
    return;
  if (object == interrupted_event_.Get()) {
    LOG(INFO) << "Installation was interrupted";
    Cancel();
  } else if (object == package_ready_event_.Get()) {
    LOG(INFO) << "Package is ready";
    RunPackageInstaller();
  }
}

void Installer::RunPackageInstaller() {
  // The package's installer sits in the folder named by the wait-for-package switch, and it gets
  // this run's settings.
  base::CommandLine command_line(
      command_line_.GetSwitchValuePath(switches::kWaitForPackage)
          .Append(kPackageInstallerName));
  settings_->ToCommandLine(&command_line, false);
  if (post_elevation_)
    command_line.AppendSwitch(switches::kPostElevatedInstallTasks);
  command_line.AppendSwitchASCII(
      crash_reporter::switches::kCrashReporterPid,
      base::StringPrintf("%lu", crash_reporter::GetCrashReporterProcessId()));

  FOR_EACH_OBSERVER(InstallerObserver, observers_,
                    OnStartingNewMainProcess(false));
  // Rights a permission process gave for this run serve the package's run,
  // which is part of it: they are given back once it has ended.
  base::win::ScopedHandle grant_end = std::move(finished_event_);
  Finish();
  finished_event_ = std::move(grant_end);
  // The package's installer makes the same changes (the install folder, the
  // last install path) in a run of its own, which it rolls back when it is
  // interrupted, also once this process is gone: this run's go first.
  transaction_.Rollback();
  LOG(INFO) << "Running installer from the package with command line: "
            << command_line.GetCommandLineString();
  base::Process process =
      base::LaunchProcess(command_line, base::LaunchOptions());
  // Blocks this thread until the package's installer exits. Its exit code decides the result.
  int exit_code = -1;
  const bool ended = process.IsValid() && process.WaitForExit(&exit_code);
  FOR_EACH_OBSERVER(InstallerObserver, observers_,
                    OnReturnedToPreviousMainProcess());
  if (!process.IsValid()) {
    ReportError(kErrorGeneral, base::string16(),
                "Failed to start installer process from the package folder.");
  } else if (!ended || exit_code != 0) {
    ReportError(kErrorGeneral, base::string16(),
                "Installer process did not complete successfully.");
  } else {
    Succeed();
  }
}

// Every error ends the run: observers hear it, then Cancel rolls back. The detail is returned so
// callers can pass it on.
std::string Installer::ReportError(int code,
                                   const base::string16& user_text,
                                   const std::string& detail) {
  LOG(ERROR) << detail;
  FOR_EACH_OBSERVER(InstallerObserver, observers_,
                    OnError(code, user_text, detail));
  Cancel();
  return detail;
}

void Installer::Cancel() {
  LOG(INFO) << "Installation cancelled";
  // The rollback comes before Finish, so it still has any temporary rights on the folder.
  transaction_.Rollback();
  Finish();
  FOR_EACH_OBSERVER(InstallerObserver, observers_,
                    OnInstallerTerminated(false));
}

void Installer::Succeed() {
  // No run succeeds with a change its record could not list; the commit
  // starts only once its marker is on the disk.
  if (ReportRecordFailure())
    return;
  // Clear commits the transaction. When it fails, the record's failure text is reported instead of
  // success.
  if (!transaction_.Clear()) {
    ReportRecordFailure();
    return;
  }
  LOG(INFO) << "Installation succeeded";
  succeeded_ = true;
  FOR_EACH_OBSERVER(InstallerObserver, observers_, OnSuccess());
  Finish();
}

void Installer::Finish() {
  // Temporary rights are given back first. Signalling the event then lets the permission process
  // take back what it gave.
  if (!temporary_grant_.empty() && !RestoreAccess(&temporary_grant_))
    LOG(ERROR) << "Could not restore the rights on the install folder";
  if (finished_event_.IsValid()) {
    ::SetEvent(finished_event_.Get());
    finished_event_.Close();
  }
  // Steps still posted belong to the run that ends here.
  weak_factory_.InvalidateWeakPtrs();
  // settings_ is cleared here, so Run accepts a new run only after Finish.
  settings_ = nullptr;
  context_.settings = nullptr;
  context_.uninstall_key_path.clear();
  context_.record_registry_keys = false;
  running_ = false;
}

// Resolves the names used in templates such as registry rows. An unknown name comes back
// unchanged, e.g. "Foo" gives "Foo". InstallFolder is empty outside a run.
base::string16 Installer::ExpandVariable(const base::string16& name) {
  if (name == L"InstallFolder")
    return settings_ ? settings_->install_folder().value() : base::string16();
  if (name == L"Version")
    return base::UTF8ToUTF16(product::GetVersion());
  if (name == L"Executable")
    return GetExecutableName();
  if (name == L"Product")
    return base::UTF8ToUTF16(product::GetProductName());
  if (name == L"Company")
    return base::UTF8ToUTF16(branding::GetCompanyName());
  if (name == L"CompanyRegistryKey")
    return GetProductRegistryKey();
  if (name == L"Stream")
    return base::UTF8ToUTF16(product::GetChannelName());
  if (name == L"Uninstall")
    return context_.uninstall_key_path;
  if (name == L"HelpURL")
    return base::UTF8ToUTF16(branding::GetUrl("help"));
  if (name == L"CompanyURL")
    return base::UTF8ToUTF16(branding::GetUrl("homepage"));
  if (name == L"DownloadsURL")
    return base::UTF8ToUTF16(branding::GetUrl("download"));
  return name;
}

// Keys are listed only while a step turns record_registry_keys on. HKEY_LOCAL_MACHINE goes to the
// machine list, and every other root to the user's list.
RegistryKeyList* Installer::GetInstallLogKeys(HKEY root) {
  if (!context_.record_registry_keys)
    return nullptr;
  return root == HKEY_LOCAL_MACHINE ? &install_log_.hklm_keys
                                    : &install_log_.hkcu_keys;
}

// The steps.

void Installer::CopyFile(int index, bool is_root) {
  // One file per task, so interruptions are checked and progress is shown between files. Example
  // with 3 files: indexes 0 and 1 post the next index, and index 2 moves on to the next step.
  const std::vector<base::string16>& list =
      is_root ? root_files_list_ : files_list_;
  const StepResult result =
      FileSteps(&context_).CopyPackageFile(list, index, is_root);
  // A record failure ends the run before the copy's own result is looked at.
  if (ReportRecordFailure())
    return;
  if (result.failed()) {
    EndStep(result);
    return;
  }
  if (static_cast<size_t>(index) + 1 < list.size()) {
    if (CheckInterrupted())
      return;
    NotifyStep();
    task_runner_->PostTask(
        FROM_HERE_WITH_EXPLICIT_FUNCTION("brivo::installer::Installer::CopyFileW"),
        base::Bind(&Installer::CopyFile, weak_factory_.GetWeakPtr(), index + 1,
                   is_root));
    return;
  }
  if (!list.empty())
    VLOG(1) << "Done copying " << (is_root ? "root files" : "files");
  ScheduleNextStep();
}

void Installer::InstallLauncher() {
  // Each of the following steps runs its helper with context_ and hands the result to EndStep.
  EndStep(FileSteps(&context_).InstallLauncher());
}

void Installer::WriteRegistry() {
  EndStep(RegistrySteps(&context_).WriteRegistry());
}

void Installer::InstallShortcuts() {
  EndStep(ShortcutSteps(&context_).InstallShortcuts());
}

void Installer::RemoveInstalledFiles() {
  EndStep(FileSteps(&context_).RemoveInstalledFiles());
}

void Installer::RemoveOldRootFiles() {
  EndStep(FileSteps(&context_).RemoveOldRootFiles());
}

void Installer::CleanupRegistry() {
  EndStep(RegistrySteps(&context_).CleanupRegistry());
}

void Installer::UpdateShortcuts() {
  EndStep(ShortcutSteps(&context_).UpdateShortcuts());
}

void Installer::PreserveStatusFiles() {
  EndStep(FileSteps(&context_).PreserveStatusFiles());
}

void Installer::RemoveShortcuts() {
  EndStep(ShortcutSteps(&context_).RemoveShortcuts());
}

void Installer::WriteInstallerPrefs() {
  EndStep(InstallerPrefsSteps(&context_).WriteInstallerPrefs());
}

// The last step of an install or upgrade ends the run.
void Installer::FinalizeInstallation() {
  // Checked before finalizing, because after this point the run only succeeds or fails.
  if (CheckInterrupted())
    return;
  const StepResult result = FinalizeSteps(&context_).FinalizeInstallation();
  if (result.failed()) {
    EndStep(result);
    return;
  }
  if (ReportRecordFailure())
    return;
  // This is the extra notification counted by BuildSteps.
  NotifyStep();
  Succeed();
}

void Installer::FinalizeUninstallation() {
  EndStep(FinalizeSteps(&context_).FinalizeUninstallation());
}

// Ends an uninstall. The files go through the transaction, what names the
// installation last; what cannot be undone comes after the last check for
// an interruption, once the record says so.
void Installer::CleanupAfterUninstall() {
  if (CheckInterrupted())
    return;
  // Each phase checks the record before going on, so a change it could not record stops the
  // uninstall.
  UninstallCleanupSteps cleanup(&context_);
  cleanup.DeleteFiles();
  if (ReportRecordFailure())
    return;
  NotifyStep();
  const StepResult result = cleanup.DeleteLastFiles();
  if (ReportRecordFailure())
    return;
  if (result.failed()) {
    EndStep(result);
    return;
  }
  if (CheckInterrupted())
    return;
  // What follows cannot be undone: from here the next run finishes the
  // commit, once the marker is on the disk.
  if (!record_->MarkCommitting()) {
    ReportRecordFailure();
    return;
  }
  cleanup.Finish();
  // Copied before Succeed, because Finish clears settings_.
  const base::FilePath install_path = settings_->install_folder();
  const bool remove_install_folder = cleanup.ShouldRemoveInstallFolder();
  // The commit deletes the files set aside.
  Succeed();
  // RemoveDirectoryW removes only an empty folder, so anything left in it keeps it.
  if (remove_install_folder)
    ::RemoveDirectoryW(install_path.value().c_str());
}

// Returns 0 on success, 1 when elevation is unavailable or fails to start, 2 when the wait fails
// or the exit code is not zero, and 3 when setup fails.
int Installer::RunElevated() {
  LOG(INFO) << "Running the installer elevated.";
  if (!privileges_->CanElevate()) {
    LOG(ERROR) << "Cannot elevate with UAC disabled";
    return 1;
  }
  // The elevated copy is this executable, run with this run's settings, this process's pid and the
  // package folder.
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  settings_->ToCommandLine(&command_line, true);
  command_line.AppendSwitchASCII(switches::kParentPid,
                                 base::UintToString(::GetCurrentProcessId()));
  if (command_line_.HasSwitch(switches::kWaitForPackage)) {
    command_line.AppendSwitchPath(
        switches::kWaitForPackage,
        command_line_.GetSwitchValuePath(switches::kWaitForPackage));
  }
  base::FilePath program;
  if (!base::PathService::Get(base::FILE_EXE, &program)) {
    LOG(ERROR) << "Failed to obtain installer exe file path";
    return 3;
  }
  FOR_EACH_OBSERVER(InstallerObserver, observers_,
                    OnStartingNewMainProcess(false));
  base::win::ScopedHandle process;
  DWORD error = 0;
  if (!privileges_->StartElevated(program, command_line.GetArgumentsString(),
                                  &process, &error)) {
    LOG(ERROR) << "Failed to run the elevated process (" << error << ")";
    FOR_EACH_OBSERVER(InstallerObserver, observers_,
                      OnReturnedToPreviousMainProcess());
    return 1;
  }
  // Blocks until the elevated installer exits.
  const DWORD wait = ::WaitForSingleObject(process.Get(), INFINITE);
  FOR_EACH_OBSERVER(InstallerObserver, observers_,
                    OnReturnedToPreviousMainProcess());
  if (wait == WAIT_FAILED) {
    LOG(ERROR) << "Failed wait for the elevated installer ("
               << ::GetLastError() << ")";
    return 2;
  }
  if (wait != WAIT_OBJECT_0) {
    LOG(ERROR) << "Unexpected result when waiting for the elevated installer";
    return 2;
  }
  DWORD exit_code = 1;
  if (!::GetExitCodeProcess(process.Get(), &exit_code) || exit_code != 0)
    return 2;
  // After the elevated run, this unelevated process still does the per-user part: either by
  // waiting for the package, or directly.
  if (command_line_.HasSwitch(switches::kWaitForPackage))
    WaitForPackage(true);
  else
    RunPostElevationTasks();
  return 0;
}

// Two named events form the handshake. The elevated process signals |give| once it has granted the
// rights. |undo| is kept in finished_event_, and Finish sets it when this run ends. Returns 0 only
// when |give| comes before the process ends.
int Installer::ObtainFolderPermissions(const base::FilePath& folder,
                                       bool permanent) {
  LOG(INFO) << "Run an elevated process in order to "
            << (permanent ? "permanently" : "temporarily")
            << " give permissions on the"
            << "install folder to this process";
  if (!privileges_->CanElevate()) {
    LOG(ERROR) << "Cannot elevate with UAC disabled";
    return 1;
  }
  base::string16 user;
  if (!GetUserName(false, &user)) {
    LOG(ERROR) << "Failed to obtain user name";
    return 3;
  }
  VLOG(1) << "User name is" << user;

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.AppendSwitchPath(switches::kSetFolderPermission, folder);
  command_line.AppendSwitchNative(switches::kPermissionsForUser, user);
  if (permanent)
    command_line.AppendSwitch(switches::kPermanentPermissions);
  if (settings_->operation() == Settings::OPERATION_UNINSTALL)
    command_line.AppendSwitch(switches::kRunUninstallBat);
  command_line.AppendSwitchASCII(
      crash_reporter::switches::kCrashReporterPid,
      base::StringPrintf("%lu", crash_reporter::GetCrashReporterProcessId()));
  if (command_line_.HasSwitch(switches::kWaitForPackage)) {
    command_line.AppendSwitchPath(
        switches::kWaitForPackage,
        command_line_.GetSwitchValuePath(switches::kWaitForPackage));
  }
  command_line.AppendSwitchNative(
      switches::kInitialPid,
      command_line_.GetSwitchValueNative(switches::kInitialPid));
  // The permission process takes the rights back when this process is gone.
  command_line.AppendSwitchASCII(switches::kParentPid,
                                 base::UintToString(::GetCurrentProcessId()));

  base::FilePath program;
  if (!base::PathService::Get(base::FILE_EXE, &program)) {
    LOG(ERROR) << "Failed to obtain installer exe file path";
    return 3;
  }
  // Only the process started below may give: a process of an earlier run
  // that still holds the events may have left them signalled.
  base::win::ScopedHandle give = CreateUnsignalledEvent(
      GetKernelObjectName(folder.value(), kGivePermissionEventName, false),
      false);
  base::win::ScopedHandle undo = CreateUnsignalledEvent(
      GetKernelObjectName(folder.value(), kUndoPermissionEventName, false),
      false);
  if (!give.IsValid() || !undo.IsValid()) {
    LOG(ERROR) << "Failed to create event for communicating with "
               << "the elevated process (" << ::GetLastError() << ")";
    return 3;
  }
  // Before Vista, the events' ACLs are changed for the elevated process.
  if (base::win::GetVersion() < base::win::VERSION_VISTA &&
      (!FixEventACL(give.Get()) || !FixEventACL(undo.Get()))) {
    return 3;
  }
  base::win::ScopedHandle process;
  DWORD error = 0;
  if (!privileges_->StartElevated(program, command_line.GetArgumentsString(),
                                  &process, &error)) {
    LOG(ERROR) << "Failed to run the elevated process (" << error << ")";
    return 1;
  }
  // Index 0 means the process ended without giving, index 1 means rights were given, and anything
  // else means the wait failed.
  const HANDLE handles[] = {process.Get(), give.Get()};
  if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) !=
      WAIT_OBJECT_0 + 1) {
    LOG(ERROR) << "Failed to run the elevated process (" << ::GetLastError()
               << ")";
    return 2;
  }
  // The process is now the run's second installer, and context_ notes that a permission process
  // holds the rights.
  finished_event_ = std::move(undo);
  second_installer_pid_ = ::GetProcessId(process.Get());
  context_.folder_permission_process = true;
  context_.second_installer_pid = second_installer_pid_;
  return 0;
}

void Installer::RunPostElevationTasks() {
  VLOG(1) << "Running post elevation installation tasks.";
  const bool uninstalling =
      settings_->operation() == Settings::OPERATION_UNINSTALL;
  // The shell is registered for the current user only for installs and upgrades that are not
  // copy-only. It happens on Windows before 10, or when the run is not silent and the status does
  // not say the installation handles http.
  if (!uninstalling && !settings_->copy_only() &&
      (windows_shell_->GetVersion() < base::win::VERSION_WIN10 ||
       (!settings_->silent() && !settings_->status().handles_http()))) {
    ShellIntegration shell(settings_->install_folder());
    VLOG(1) << "Ensuring Brivo is registered for the current user.";
    if (settings_->default_browser()) {
      LOG(INFO) << "Making Brivo the default browser for the current user.";
      shell.MakeDefaultBrowser(false);
    } else {
      LOG(INFO) << "Setting up file handlers for the current user.";
      shell.RegisterApplicationClass(false);
    }
  }
  // Uninstalls stop here; everything else finishes the per-user part of a successful installation.
  if (!uninstalling)
    FinalizeSteps(&context_).FinalizeSuccessfulInstallation();
}

}  // namespace installer
}  // namespace brivo
