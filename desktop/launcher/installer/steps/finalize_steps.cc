/*
 * Finishes an install or uninstall run. On install it saves the run's status through the
 * transaction, may set the default browser, announces association changes, schedules the
 * autoupdate task, edits the user profile's preference files and starts the launcher. On uninstall
 * it may reset the default browser and open a survey. FinalizeSteps reads everything from the
 * shared StepContext: settings, command line, install log, transaction and shell wrapper. The free
 * helpers are decisions and string builders that change nothing outside their arguments, and
 * ScopedWow64RedirectionOff brackets one process launch. Profile edits go through pref stores from
 * PrefStoreFactory and end by waiting for their queued writes.
 */
#include "desktop/launcher/installer/steps/finalize_steps.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <iterator>
#include <memory>
#include <vector>

#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_split.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"
#include "components/prefs/json_pref_store.h"
#include "desktop/common/autoupdate/updatechecker/globalstorage.h"
#include "desktop/launcher/installer/installer_errors.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/pref_store_factory.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/transactions/file_content_backup_operation.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/service/windows_shell.h"
#include "desktop/launcher/installer/service/wmi.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/steps/autoupdate_task.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

// This key is passed as the setting name in the WM_SETTINGCHANGE broadcast, so receiving windows
// can tell which setting changed.
const wchar_t kStartMenuInternetKey[] = L"Software\\Clients\\StartMenuInternet";
// The time each window gets to take the change broadcast.
const UINT kBroadcastTimeoutMs = 1000;

const wchar_t kLocalStateFileName[] = L"Local State";
const wchar_t kPreferencesFileName[] = L"Preferences";
const wchar_t kPartnerContentFileName[] = L"custom_partner_content.json";
const wchar_t kTrackingUserAgentFileName[] = L"tracking_user_agent.json";
const wchar_t kPackageResourcesFolder[] = L"resources";
const char kAppLocalePref[] = "intl.app_locale";
const char kStatsCollectionPref[] = "statistics.collection_enabled";
const char kPartnerContentUpdatedPref[] = "custom_partner_content.updated";
const char kStartMaximizedSwitch[] = "start-maximized";

// This key is read from HKLM only, in all-users runs.
const wchar_t kInternetExplorerInstallInfoKey[] =
    L"SOFTWARE\\Clients\\StartMenuInternet\\IEXPLORE.EXE\\InstallInfo";
const wchar_t kReinstallCommandValue[] = L"ReinstallCommand";
const wchar_t kInternetExplorerName[] = L"Internet Explorer";
const char kSurveyUrlName[] = "uninstall_survey";
const char kSurveyUuidName[] = "UUID";

// True only when the store's file was read without error. Edits guarded by this are skipped on
// stores that failed to load. The locale update does not use it and checks for its value instead.
bool StoreRead(JsonPrefStore* store) {
  return store->GetReadError() == PersistentPrefStore::PREF_READ_ERROR_NONE;
}

// Switches file-system redirection off for a 32-bit process on 64-bit
// Windows while it lives.
class ScopedWow64RedirectionOff {
 public:
  // The functions are looked up at run time. If any is missing, or the process is not 32-bit on
  // 64-bit Windows, disabled_ stays false and nothing changes. Example: a 64-bit process gets
  // wow64 FALSE, so disable is never called.
  ScopedWow64RedirectionOff() {
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    auto is_wow64 = reinterpret_cast<BOOL(WINAPI*)(HANDLE, PBOOL)>(
        ::GetProcAddress(kernel32, "IsWow64Process"));
    auto disable = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(
        ::GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection"));
    revert_ = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(
        ::GetProcAddress(kernel32, "Wow64RevertWow64FsRedirection"));
    BOOL wow64 = FALSE;
    disabled_ = is_wow64 && disable && revert_ &&
                is_wow64(::GetCurrentProcess(), &wow64) && wow64 &&
                disable(&state_);
  }
  ScopedWow64RedirectionOff(const ScopedWow64RedirectionOff&) = delete;
  ScopedWow64RedirectionOff& operator=(const ScopedWow64RedirectionOff&) =
      delete;
  // Reverts only what this object disabled, restoring the state the constructor saved.
  ~ScopedWow64RedirectionOff() {
    if (disabled_)
      revert_(state_);
  }

 private:
  BOOL(WINAPI* revert_)(PVOID) = nullptr;
  PVOID state_ = nullptr;
  bool disabled_ = false;
};

}  // namespace

void NotifyBrowserRegistrationChanged() {
  DWORD_PTR result = 0;
  // SMTO_ABORTIFHUNG keeps hung windows from stalling the run. A failed broadcast only warns, and
  // SHChangeNotify below still runs.
  if (!::SendMessageTimeoutW(
          HWND_BROADCAST, WM_SETTINGCHANGE, 0,
          reinterpret_cast<LPARAM>(kStartMenuInternetKey), SMTO_ABORTIFHUNG,
          kBroadcastTimeoutMs, &result)) {
    LOG(WARNING) << "Broadcasting the browser registration change failed ("
                 << ::GetLastError() << ")";
  }
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// On Windows 10 and later, the change is refused for a second installer, a silent run, or a
// browser that already handles http. Otherwise the user's choice decides, unless copy_only is set.
// Example: Windows 7, silent, default_browser true and copy_only false gives true, while the same
// on Windows 10 gives false.
bool ShouldMakeDefaultBrowser(base::win::Version version,
                              bool default_browser,
                              bool copy_only,
                              bool second_installer,
                              bool silent,
                              bool handles_http) {
  if (version >= base::win::VERSION_WIN10 &&
      (second_installer || silent || handles_http)) {
    return false;
  }
  return default_browser && !copy_only;
}

bool SplitReinstallCommand(const base::string16& command,
                           base::string16* program,
                           base::string16* parameters) {
  // Quoted form: "\"a b.exe\" -x -y" gives program "a b.exe" and parameters "-x -y". An opening
  // quote with no closing one fails. Any text between the closing quote and the first blank after
  // it is dropped.
  if (!command.empty() && command[0] == L'"') {
    const size_t close = command.find(L'"', 1);
    if (close == base::string16::npos)
      return false;
    *program = command.substr(1, close - 1);
    const size_t blank = command.find(L' ', close + 1);
    *parameters = blank == base::string16::npos ? base::string16()
                                                : command.substr(blank + 1);
    return true;
  }
  // Unquoted form: "run.exe /a /b" gives "run.exe" and "/a /b". Without a blank the whole string
  // is the program, and an empty input returns true with both parts empty.
  const size_t blank = command.find(L' ');
  *program = command.substr(0, blank);
  *parameters = blank == base::string16::npos ? base::string16()
                                              : command.substr(blank + 1);
  return true;
}

std::string MakeUninstallSurveyUrl(const std::string& survey_url,
                                   const std::string& version,
                                   const std::string& uuid,
                                   const std::string& welcome_url) {
  std::string url = survey_url + "?version=" + version + "&uuid=" + uuid;
  // Only the query part of the welcome URL is carried over, and only when the split gives exactly
  // two non-empty parts. Example: survey "s", version "1.0", uuid "u" and welcome "w?x=1" give
  // "s?version=1.0&uuid=u&x=1". "w", "w?" or a URL with a second "?" add nothing.
  const std::vector<std::string> parts = base::SplitString(
      welcome_url, "?", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  if (parts.size() == 2)
    url += "&" + parts[1];
  return url;
}

base::string16 MakeSurveyCommandLine(const base::FilePath& program_files,
                                     base::win::Version version,
                                     const std::string& url) {
  // The browser path is built from the Program Files folder, not looked up. -private is added from
  // Windows 8 on.
  base::CommandLine command_line(
      program_files.Append(kInternetExplorerName).Append(L"iexplore.exe"));
  if (version >= base::win::VERSION_WIN8)
    command_line.AppendArg("-private");
  command_line.AppendArg(url);
  return command_line.GetCommandLineString();
}

FinalizeSteps::FinalizeSteps(StepContext* context) : context_(context) {}

StepResult FinalizeSteps::FinalizeInstallation() {
  VLOG(1) << "Finalizing the installation";
  const Settings& settings = *context_->settings;
  const base::FilePath& install_path = context_->install_path();
  const base::FilePath status_path = install_path.Append(kInstallStatusFileName);
  // The status names the installation: a rollback takes it back with the
  // rest of the run.
  DWORD error = ERROR_SUCCESS;
  // The backup runs first, and if it fails the save is never tried. error stays ERROR_SUCCESS
  // unless Save sets it, and only a set code adds a description to the message.
  if (!context_->transaction->Execute(
          std::make_unique<FileContentBackupOperation>(
              std::vector<base::FilePath>{status_path})) ||
      !InstallLog::Save(*context_->install_log, status_path.value(),
                        &error)) {
    return StepResult::Error(
        kErrorGeneral, base::string16(),
        "Failed saving the installation status" +
            (error ? " (" + full_disk::DescribeError(error) + ")"
                   : std::string()));
  }

  // A parent-pid switch on the command line counts as a second installer.
  if (ShouldMakeDefaultBrowser(
          context_->windows_shell->GetVersion(), settings.default_browser(),
          settings.copy_only(),
          context_->command_line->HasSwitch(switches::kParentPid),
          settings.silent(), context_->status().handles_http())) {
    ShellIntegration shell(install_path, *context_->install_log);
    shell.set_transaction(context_->transaction);
    // An all-users run changes both the machine-wide defaults and the current user's, remembering
    // the previous choice before each change. A per-user run changes only the user's.
    if (settings.all_users()) {
      VLOG(1) << "Storing old default browser settings for all users";
      shell.RememberPreviousDefaultBrowser(true);
      shell.MakeDefaultBrowser(true);
    }
    VLOG(1) << "Storing old default browser settings for current users";
    shell.RememberPreviousDefaultBrowser(false);
    shell.MakeDefaultBrowser(false);
  }

  NotifyBrowserRegistrationChanged();

  // Skipped for copy-only runs, and for per-user runs made by the folder-permission process. The
  // result is ignored, because CreateAutoupdateTask logs its own failures.
  if (!settings.copy_only() &&
      (settings.all_users() || !context_->folder_permission_process)) {
    CreateAutoupdateTask(install_path, context_->install_log->app_id,
                         settings.all_users());
  }

  // Reached only after the status was saved.
  FinalizeSuccessfulInstallation();
  return StepResult::Next();
}

void FinalizeSteps::FinalizeSuccessfulInstallation() {
  LOG(INFO) << "Finalizing successful installation";
  const base::FilePath& profile = context_->status().profile_path();
  // An empty profile path means there is no profile to edit, but the browser may still be
  // launched.
  if (!profile.empty())
    ApplyProfileChanges(profile);
  if (context_->settings->launch_brivo())
    LaunchBrowser();
}

void FinalizeSteps::ApplyProfileChanges(const base::FilePath& profile) {
  VLOG(1) << "User profile modifications";
  const Settings& settings = *context_->settings;
  PrefStoreFactory* factory = PrefStoreFactory::GetInstance();
  {
    // The locale is overwritten only when Local State already holds one, so a file without it gets
    // no locale.
    scoped_refptr<JsonPrefStore> local_state =
        factory->CreatePrefStore(profile.Append(kLocalStateFileName).value());
    const base::Value* value = nullptr;
    if (local_state->GetValue(kAppLocalePref, &value)) {
      VLOG(1) << "Updating user profile language";
      local_state->SetValue(
          kAppLocalePref,
          std::make_unique<base::StringValue>(
              base::UTF16ToUTF8(settings.install_language())),
          WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
    }
    // Removing the stats pref and updating the partner content both happen only when
    // settings.autoupdate() is false.
    if (!settings.autoupdate()) {
      scoped_refptr<JsonPrefStore> preferences = factory->CreatePrefStore(
          profile.Append(kPreferencesFileName).value());
      if (StoreRead(preferences.get())) {
        VLOG(1) << "Removing stat pref from the user profile";
        preferences->RemoveValue(kStatsCollectionPref,
                                 WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
      }
    }
    // The updated flag is written only when Local State loaded cleanly and UpdatePartnerContent
    // returns true, meaning the profile's custom content file was copied in or deleted.
    if (!settings.autoupdate() && StoreRead(local_state.get()) &&
        UpdatePartnerContent(profile)) {
      VLOG(1) << "Flag the fact that custom content was updated in profile.";
      local_state->SetValue(kPartnerContentUpdatedPref,
                            std::make_unique<base::FundamentalValue>(true),
                            WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
    }
  }
  // Runs after the block has ended the stores' references, and waits for their queued writes.
  factory->WaitForQueuedTasks();
}

bool FinalizeSteps::UpdatePartnerContent(const base::FilePath& profile) {
  // The package's copies, in the installation's subfolder. After an
  // elevated installation the run's log is that installation's.
  InstallStatus saved_log;
  base::FilePath installation = context_->InstallationFolder();
  // Only a run whose own log has no subfolder falls back to the saved status's subfolder. Even
  // then, that subfolder must pass IsSafeRelativePath, or InstallationFolder is kept.
  if (context_->install_log->subfolder.empty() &&
      InstallLog::Load(&saved_log,
                       context_->install_path()
                           .Append(kInstallStatusFileName)
                           .value()) &&
      IsSafeRelativePath(saved_log.subfolder)) {
    installation = context_->install_path().Append(saved_log.subfolder);
  }
  const base::FilePath resources = installation.Append(kPackageResourcesFolder);
  const base::FilePath package_content =
      resources.Append(kPartnerContentFileName);
  const base::FilePath package_tracking =
      resources.Append(kTrackingUserAgentFileName);
  const base::FilePath profile_content =
      profile.Append(kPartnerContentFileName);
  const base::FilePath profile_tracking =
      profile.Append(kTrackingUserAgentFileName);

  bool updated = false;
  const bool in_package =
      base::PathExists(package_content) || base::PathExists(package_tracking);
  // With neither file in the package, both profile copies are deleted. With a file in the package
  // and neither in the profile, the content file is copied if present, else the tracking file.
  // When the profile already holds either one, nothing changes. Only deleting or copying the
  // content file makes the result true, never the tracking file.
  if (!in_package) {
    if (base::PathExists(profile_content))
      updated = base::DeleteFile(profile_content, false);
    base::DeleteFile(profile_tracking, false);
    VLOG(1) << "Removing tracking ua file from the user profile";
  } else if (!base::PathExists(profile_content) &&
             !base::PathExists(profile_tracking)) {
    if (base::PathExists(package_content)) {
      VLOG(1) << "Installed new cutsom edition to the user profile";
      updated = base::CopyFile(package_content, profile_content);
      if (!updated)
        LOG(WARNING) << "Failed to copy new custom edition file.";
    } else {
      VLOG(1) << "Installed new tracking ua file to the user profile";
      if (!base::CopyFile(package_tracking, profile_tracking))
        LOG(WARNING) << "Failed to copy new tracking ua file.";
    }
  }
  return updated;
}

void FinalizeSteps::LaunchBrowser() {
  base::CommandLine command_line(
      context_->install_path().Append(kLauncherFileName));
  static const char* const kCopiedSwitches[] = {
      switches::kImportBookmarks, switches::kImportSession,
      switches::kImportTopsitesToSpeedDial};
  command_line.CopySwitchesFrom(*context_->command_line, kCopiedSwitches,
                                std::size(kCopiedSwitches));
  if (context_->settings->operation() != Settings::OPERATION_UPGRADE)
    command_line.AppendSwitch(kStartMaximizedSwitch);
  LOG(INFO) << "Launching brivo with command line"
            << command_line.GetCommandLineString();
  // Out of the installer's job: the front end waits for the installer
  // processes, not for the user's browser.
  base::LaunchOptions options;
  // With wait set, the installer blocks until the launched process exits.
  options.wait = true;
  options.force_breakaway_from_job = true;
  // If the breakaway attempt gives an invalid process, a second try runs inside the job, and its
  // result is not checked.
  if (base::LaunchProcess(command_line, options).IsValid())
    return;
  // A job that allows no breakaway: started in it.
  LOG(WARNING) << "Launching brivo in the installer's job";
  options.force_breakaway_from_job = false;
  base::LaunchProcess(command_line, options);
}

StepResult FinalizeSteps::FinalizeUninstallation() {
  VLOG(1) << "Finalizing the uninstallation";
  // The status log goes with the last files (UninstallCleanupSteps): until
  // then it names the installation that a cut uninstall leaves.
  NotifyBrowserRegistrationChanged();
  // A copy-only uninstall still broadcasts the change, but leaves the default browser and the
  // survey alone.
  if (context_->settings->copy_only())
    return StepResult::Next();

  VLOG(1) << "Attempting to reset the default browser to IE.";
  // The reset happens only when this installation handled http and the system is Vista or later.
  if (context_->status().handles_http() &&
      context_->windows_shell->GetVersion() >= base::win::VERSION_VISTA) {
    ResetDefaultBrowserToInternetExplorer();
  }
  const std::string survey_url = branding::GetUrl(kSurveyUrlName);
  // The survey needs a branding URL and a run without the silent switch.
  if (!survey_url.empty() &&
      !context_->command_line->HasSwitch(switches::kSilent)) {
    VLOG(1) << "Trying to display the uninstall survey";
    ShellIntegration shell(context_->install_path());
    base::FilePath profile;
    // If the profile cannot be found the path is cleared, so OpenUninstallSurvey skips
    // initializing the global storage.
    if (!shell.GetProfilePath(&profile, false))
      profile = base::FilePath();
    OpenUninstallSurvey(survey_url, profile, context_->status().welcome_url(),
                        context_->windows_shell->GetVersion(), nullptr);
  }
  return StepResult::Next();
}

void FinalizeSteps::ResetDefaultBrowserToInternetExplorer() {
  // All-users runs first run the machine's reinstall command for Internet Explorer and wait for
  // it. A missing key, a missing value or a malformed command returns before any association
  // change.
  if (context_->settings->all_users()) {
    base::win::RegKey key(HKEY_LOCAL_MACHINE, kInternetExplorerInstallInfoKey,
                          KEY_QUERY_VALUE);
    std::wstring command;
    base::string16 program;
    base::string16 parameters;
    if (!key.Valid() ||
        key.ReadValue(kReinstallCommandValue, &command) != ERROR_SUCCESS ||
        !SplitReinstallCommand(command, &program, &parameters)) {
      VLOG(1) << "No reinstall command of Internet Explorer";
      return;
    }
    SHELLEXECUTEINFOW info = {sizeof(info)};
    // SEE_MASK_DOENVSUBST expands environment variables in the program and parameters.
    // SEE_MASK_NOCLOSEPROCESS returns the process handle so the command can be waited on.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_DOENVSUBST;
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOW;
    BOOL started = FALSE;
    {
      // Redirection is off only during ShellExecuteExW, so a 32-bit installer starts the command
      // from the real system folders. It is restored before the wait.
      ScopedWow64RedirectionOff redirection_off;
      started = ::ShellExecuteExW(&info);
    }
    if (!started || !info.hProcess) {
      LOG(WARNING) << "Could not run the reinstall command of Internet "
                      "Explorer ("
                   << ::GetLastError() << ")";
      return;
    }
    // ScopedHandle owns the handle and closes it when the block ends, after a wait with no time
    // limit.
    base::win::ScopedHandle process(info.hProcess);
    ::WaitForSingleObject(process.Get(), INFINITE);
  }

  WindowsShell* shell = context_->windows_shell;
  // Only Windows 8 gets the open-with dialog for http instead of direct association changes.
  // Associations are announced only if the dialog reports success.
  if (shell->GetVersion() == base::win::VERSION_WIN8) {
    if (shell->ShowOpenWithDialog(L"http"))
      shell->NotifyAssociationsChanged();
    return;
  }
  const struct {
    const wchar_t* name;
    ASSOCIATIONTYPE type;
  } kAssociations[] = {
      {L".htm", AT_FILEEXTENSION},
      {L".html", AT_FILEEXTENSION},
      {L"http", AT_URLPROTOCOL},
      {L"https", AT_URLPROTOCOL},
  };
  // Other versions set Internet Explorer as default for the two HTML extensions and the two web
  // protocols, and each result is ignored.
  for (const auto& association : kAssociations) {
    shell->SetAppAsDefault(kInternetExplorerName, association.name,
                           association.type);
  }
}

bool OpenUninstallSurvey(const std::string& survey_url,
                         const base::FilePath& profile,
                         const std::string& welcome_url,
                         base::win::Version version,
                         DWORD* process_id) {
  autoupdate::GlobalStorage* storage = autoupdate::GlobalStorage::GetInstance();
  // With an empty profile, the storage is used without Initialize.
  if (!profile.empty())
    storage->Initialize(profile.value());
  std::string uuid;
  const int result = storage->GetValue(kSurveyUuidName, &uuid);
  // A missing UUID does not stop the survey: the URL gets an empty uuid.
  if (result != autoupdate::GlobalStorage::kSuccess) {
    LOG(WARNING) << "No installation UUID for the survey (" << result << ")";
    uuid.clear();
  }
  base::FilePath program_files;
  // Without the Program Files path no command can be built, so false is returned.
  if (!base::PathService::Get(base::DIR_PROGRAM_FILES, &program_files))
    return false;
  const base::string16 command_line = MakeSurveyCommandLine(
      program_files, version,
      MakeUninstallSurveyUrl(survey_url, product::GetVersion(), uuid,
                             welcome_url));
  // The survey is started through WMI, and process_id is handed on unchanged.
  if (!CreateProcessViaWmi(command_line, process_id)) {
    LOG(WARNING) << "Could not open the uninstall survey";
    return false;
  }
  return true;
}

}  // namespace installer
}  // namespace brivo
