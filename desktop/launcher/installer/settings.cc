/*
 * Holds the installer's choices (mode, shortcuts, stats, browser import, language, install folder)
 * and derives them from built-in defaults, the command line, the registry and the status of the
 * chosen install folder. Construction runs Initialize, which reads the last install folder from
 * the registry, picks a standalone drive and a language, applies the command line and then sets
 * the install folder. Setting a folder starts a StatusFetcher that reads a Status on a worker and
 * hands it back to OnStatusFetched, which picks the operation, overlays values from an existing
 * installation and notifies observers. Only the latest fetch is delivered. ToCommandLine and
 * WriteStats turn the final settings into backend switches and stats.
 */
#include "desktop/launcher/installer/settings.h"

#include <objbase.h>

#include <utility>

#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/features/feature_list.h"
#include "base/files/file_util.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/threading/worker_pool.h"
#include "base/win/registry.h"
#include "base/win/shortcut.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/drives.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/stats_sender/stats.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace brivo {
namespace installer {

namespace {

// Stream id compared with product::GetStreamId(): on it the unsuffixed registry value name is also
// tried, and the default-browser default is on unless autoupdating.
constexpr int kStableStream = 4;

// Drive kinds in order of preference for a standalone installation.
int RankDriveType(UINT type) {
  // Lower ranks are preferred; rank 0 stops FindDefaultStandaloneDrive early because nothing can
  // beat it.
  switch (type) {
    case DRIVE_REMOVABLE:
      return 0;
    case DRIVE_REMOTE:
      return 1;
    case DRIVE_FIXED:
      return 3;
    case DRIVE_RAMDISK:
      return 4;
    case DRIVE_CDROM:
      return 5;
    case DRIVE_UNKNOWN:
      return 6;
    default:
      return 7;
  }
}

// Text for log lines and for the setting name/value pairs in LogSettings and LogStatus.
const char* BoolText(bool value) {
  return value ? "true" : "false";
}

// Switch values written by ToCommandLine; ParseBoolSwitch reads "1" as true and "0" as false.
const wchar_t* SwitchValue(bool value) {
  return value ? L"1" : L"0";
}

}  // namespace

// "Yes" and "TRUE" are true. Otherwise the result is true only if the leading number has a nonzero
// digit: " -007" is true, "0", "00", "+0x1" (stops at 'x'), "abc" and "" are false.
bool ParseBoolSwitch(const base::string16& value) {
  if (base::LowerCaseEqualsASCII(value, "yes") ||
      base::LowerCaseEqualsASCII(value, "true")) {
    return true;
  }
  // The leading number as the C runtime reads it: white space, a sign,
  // digits. Only whether it is zero matters, so it never overflows.
  size_t i = 0;
  while (i < value.size() && base::IsAsciiWhitespace(value[i]))
    ++i;
  if (i < value.size() && (value[i] == L'+' || value[i] == L'-'))
    ++i;
  for (; i < value.size() && base::IsAsciiDigit(value[i]); ++i) {
    if (value[i] != L'0')
      return true;
  }
  return false;
}

// Reference counted so the worker task and its reply keep it alive after Settings drops its
// pointer. A cancelled or outlived fetcher still finishes reading but delivers nothing.
class Settings::StatusFetcher
    : public base::RefCountedThreadSafe<Settings::StatusFetcher> {
 public:
  using Callback = base::Callback<void(std::unique_ptr<Status>)>;

  StatusFetcher(const base::FilePath& folder,
                bool replace_morvan,
                const Callback& callback)
      : folder_(folder), replace_morvan_(replace_morvan), callback_(callback) {}
  StatusFetcher(const StatusFetcher&) = delete;
  StatusFetcher& operator=(const StatusFetcher&) = delete;

  // ReadStatus runs on the worker pool, and HandOver runs afterwards on the posting thread; the
  // trailing true marks the task as slow. False means nothing was posted.
  bool FetchStatus() {
    return base::WorkerPool::PostTaskAndReply(
        FROM_HERE_WITH_EXPLICIT_FUNCTION(
            "brivo::installer::Settings::StatusFetcher::FetchStatus"),
        base::Bind(&StatusFetcher::ReadStatus, this),
        base::Bind(&StatusFetcher::HandOver, this), true);
  }

  // The result is dropped when it arrives.
  void Cancel() { callback_ = Callback(); }

  const base::FilePath& folder() const { return folder_; }

 private:
  friend class base::RefCountedThreadSafe<StatusFetcher>;
  ~StatusFetcher() = default;

  // On the worker.
  void ReadStatus() {
    // The Status is read under a COM apartment on the worker. Any success result, including an
    // already-initialised one, must be balanced by CoUninitialize; a failure must not be.
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    status_.reset(new Status(replace_morvan_));
    status_->Init(folder_);
    if (SUCCEEDED(com))
      ::CoUninitialize();
  }

  // On the origin thread.
  void HandOver() {
    // Null after Cancel, so the Status is destroyed with the fetcher. The callback is also bound
    // to a weak pointer, so it does nothing once Settings is gone.
    if (!callback_.is_null())
      callback_.Run(std::move(status_));
  }

  const base::FilePath folder_;
  const bool replace_morvan_;
  Callback callback_;
  std::unique_ptr<Status> status_;
};

// Reads switches from the current process's command line.
Settings::Settings(bool uninstall,
                   bool silent,
                   bool autoupdate,
                   const base::FilePath& command_line_install_folder,
                   bool replace_morvan)
    : Settings(uninstall,
               silent,
               autoupdate,
               command_line_install_folder,
               replace_morvan,
               *base::CommandLine::ForCurrentProcess()) {}

// These values are only the starting point: Initialize replaces most of them from the command
// line, and OnStatusFetched replaces them again from an existing installation.
Settings::Settings(bool uninstall,
                   bool silent,
                   bool autoupdate,
                   const base::FilePath& command_line_install_folder,
                   bool replace_morvan,
                   const base::CommandLine& command_line)
    : operation_(OPERATION_NONE),
      copy_only_(false),
      single_profile_(false),
      launch_brivo_(true),
      all_users_(false),
      default_browser_(false),
      import_browser_data_(true),
      enable_brivo_stats_(true),
      enable_installer_stats_(true),
      desktop_shortcut_(true),
      start_menu_shortcut_(true),
      quick_launch_shortcut_(false),
      pinned_shortcut_(false),
      uninstall_(uninstall),
      silent_(silent),
      autoupdate_(autoupdate),
      delete_profile_(false),
      status_(new Status(replace_morvan)),
      changeable_(true),
      replace_morvan_(replace_morvan),
      command_line_install_folder_(
          command_line_install_folder.NormalizePathSeparators()),
      command_line_(command_line),
      weak_factory_(this) {
  // Runs last so every field it reads, such as command_line_install_folder_ and replace_morvan_,
  // is already set.
  Initialize();
}

Settings::~Settings() {
  VLOG(1) << "Destroying settings";
  // A fetch still running must not deliver into a destroyed object.
  CancelStatusFetch();
}

void Settings::Initialize() {
  // Both the registry folder and the standalone drive must be known before GetDefaultInstallFolder
  // below can use them.
  ReadRegistryInstallFolder();
  FindDefaultStandaloneDrive();
  VLOG(1) << "Obtaining system language";
  // The language asked for is the first choice; the localization handler
  // falls back to the user's languages when it is missing.
  if (!uninstall_ && HasSwitch(switches::kLanguage))
    install_language_ = command_line_.GetSwitchValueNative(switches::kLanguage);
  // Passed by pointer: the handler may replace the requested language with the one it actually
  // uses, or fill it in when empty.
  RcL10nHandler::GetInstance()->SetLanguage(&install_language_);
  VLOG(1) << "Initializing settings";
  // An uninstall works on the folder the shell integration reports and ignores the install-related
  // switches.
  if (uninstall_) {
    SetDeleteProfile(ParseBoolSwitch(
        command_line_.GetSwitchValueNative(switches::kDeleteUserProfile)));
    SetInstallFolder(ShellIntegration::GetInstance()->install_folder().value());
    return;
  }
  FromCommandLine();
  // Starts the asynchronous status read. Until it arrives, status_ is the unread Status built in
  // the constructor.
  SetInstallFolder(GetDefaultInstallFolder(true, true).value());
}

bool Settings::HasSwitch(const char* name) const {
  return command_line_.HasSwitch(name);
}

// Value names are tried in order and the first one readable wins. value is cleared after each
// failed read so that no partial result is kept. The folder is accepted only if it is absolute,
// valid as an install path and exists, and is stored without trailing separators.
void Settings::ReadRegistryInstallFolder() {
  const std::string channel = product::GetChannelName();
  std::vector<base::string16> names = {
      base::UTF8ToUTF16("Last " + channel + " Install Path"),
      base::UTF8ToUTF16("Last " + GetStreamName() + " Install Path")};
  if (product::GetStreamId() == kStableStream)
    names.push_back(L"Last install path");

  base::win::RegKey key;
  base::string16 value;
  if (key.Open(HKEY_CURRENT_USER, GetProductRegistryKey().c_str(), KEY_READ) ==
      ERROR_SUCCESS) {
    for (const base::string16& name : names) {
      if (key.ReadValue(name.c_str(), &value) == ERROR_SUCCESS) {
        VLOG(1) << "Install folder reg value: " << name;
        break;
      }
      value.clear();
    }
  }
  base::FilePath folder(value);
  if (!value.empty() && folder.IsAbsolute() && IsValidInstallPath(value) &&
      base::DirectoryExists(folder)) {
    registry_install_folder_ = folder.StripTrailingSeparators();
  }
  VLOG(1) << "Install folder from reg value: "
          << registry_install_folder_.value();
}

// Drive A is bit 0 of the mask, so a mask of 0b101 offers A and C. Unready drives are skipped.
void Settings::FindDefaultStandaloneDrive() {
  Drives* drives = Drives::Get();
  const DWORD mask = drives->GetLogicalDriveMask();
  wchar_t best = 0;
  int best_rank = 0;
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    if (!(mask & (1u << (letter - L'A'))) || !drives->IsReady(letter))
      continue;
    const int rank =
        RankDriveType(drives->GetDriveType(base::string16(1, letter) + L":\\"));
    // Strict < keeps the earliest letter among equal ranks. For example, fixed C and D both rank
    // 3, so C is kept.
    if (!best || rank < best_rank) {
      best = letter;
      best_rank = rank;
    }
    if (rank == 0)
      break;
  }
  default_standalone_drive_ =
      base::FilePath(base::string16(1, best ? best : L'A') + L":\\");
  VLOG(1) << "Default standalone drive: "
          << default_standalone_drive_.value();
}

// First resets every flag to its default and then lets switches override them. OnStatusFetched
// relies on this to undo values taken from a previously examined installation.
void Settings::FromCommandLine() {
  if (!changeable_)
    return;
  VLOG(1) << "Settings from command line";
  all_users_ = IsUserAdmin(!silent_);
  copy_only_ = false;
  single_profile_ = false;
  launch_brivo_ = true;
  import_browser_data_ = true;
  enable_brivo_stats_ = true;
  enable_installer_stats_ = true;
  desktop_shortcut_ = true;
  start_menu_shortcut_ = true;
  default_browser_ = product::GetStreamId() == kStableStream && !autoupdate_;
  quick_launch_shortcut_ =
      base::win::GetVersion() < base::win::VERSION_WIN7;
  pinned_shortcut_ = base::win::CanPinShortcutToTaskbar();

  auto read = [this](const char* name, bool* flag) {
    if (HasSwitch(name))
      *flag = ParseBoolSwitch(command_line_.GetSwitchValueNative(name));
  };
  // The launch-brivo switch wins; the launch-browser switch is read only when it is absent.
  if (HasSwitch(switches::kLaunchBrivo))
    read(switches::kLaunchBrivo, &launch_brivo_);
  else
    read(switches::kLaunchBrowser, &launch_brivo_);
  // Applied before the other switches so that, in copy-only mode, the install-wide flags are
  // cleared and the else branch below never reads their switches.
  if (HasSwitch(switches::kCopyOnly)) {
    ApplyCopyOnly(ParseBoolSwitch(
        command_line_.GetSwitchValueNative(switches::kCopyOnly)));
  }
  read(switches::kImportBrowserData, &import_browser_data_);
  read(switches::kEnableStats, &enable_brivo_stats_);
  // The general stats switch sets both flags. The installer-stats switch on the next line then
  // overrides only the installer flag.
  read(switches::kEnableStats, &enable_installer_stats_);
  read(switches::kEnableInstallerStats, &enable_installer_stats_);
  if (copy_only_) {
    single_profile_ = true;
  } else {
    read(switches::kAllUsers, &all_users_);
    read(switches::kSetDefaultBrowser, &default_browser_);
    read(switches::kDesktopShortcut, &desktop_shortcut_);
    read(switches::kStartMenuShortcut, &start_menu_shortcut_);
    read(switches::kQuickLaunchShortcut, &quick_launch_shortcut_);
    read(switches::kPinToTaskbar, &pinned_shortcut_);
  }
  // Read after the copy-only default, so an explicit switch can still turn single profile off for
  // a standalone copy.
  read(switches::kSingleProfile, &single_profile_);
  if (HasSwitch(switches::kProfileFolder))
    profile_folder_ = command_line_.GetSwitchValuePath(switches::kProfileFolder);
  LogSettings();
}

// Turning copy-only off leaves the cleared flags false; only FromCommandLine or an existing
// installation restores them.
void Settings::ApplyCopyOnly(bool value) {
  copy_only_ = value;
  if (value) {
    all_users_ = false;
    default_browser_ = false;
    desktop_shortcut_ = false;
    start_menu_shortcut_ = false;
    quick_launch_shortcut_ = false;
    pinned_shortcut_ = false;
  }
}

// Observers are notified even when the value did not change. Always returning true lets setters
// return this call directly.
bool Settings::ChangeFlag(bool* flag, bool value, const char* name) {
  *flag = value;
  VLOG(1) << name << " set to: " << BoolText(value);
  FOR_EACH_OBSERVER(SettingsObserver, observers_, OnSettingsChanged());
  return true;
}

// Refused during an upgrade because the mode comes from the existing installation. ApplyCopyOnly
// already stores the value; ChangeFlag adds the log line and the notification.
bool Settings::SetCopyOnly(bool value) {
  if (!changeable_ || operation_ == OPERATION_UPGRADE)
    return false;
  ApplyCopyOnly(value);
  return ChangeFlag(&copy_only_, value, "copy_only_");
}

bool Settings::SetSingleProfile(bool value) {
  if (!changeable_ || operation_ == OPERATION_UPGRADE)
    return false;
  return ChangeFlag(&single_profile_, value, "single_profile_");
}

bool Settings::SetAllUsers(bool value) {
  // All-users has no meaning for a standalone copy, so it stays false while copy_only_ is set.
  if (!changeable_ || operation_ == OPERATION_UPGRADE || copy_only_)
    return false;
  return ChangeFlag(&all_users_, value, "all_users_");
}

bool Settings::SetDefaultBrowser(bool value) {
  // Unlike the mode flags, this one can still change during an upgrade.
  if (!changeable_ || copy_only_)
    return false;
  return ChangeFlag(&default_browser_, value, "default_browser_");
}

bool Settings::SetImportBrowserData(bool value) {
  if (!changeable_)
    return false;
  return ChangeFlag(&import_browser_data_, value, "import_browser_data_");
}

bool Settings::SetEnableInstallerStats(bool value) {
  if (!changeable_)
    return false;
  return ChangeFlag(&enable_installer_stats_, value,
                    "enable_installer_stats_");
}

bool Settings::SetEnableBrivoStats(bool value) {
  if (!changeable_)
    return false;
  return ChangeFlag(&enable_brivo_stats_, value, "enable_brivo_stats_");
}

bool Settings::SetDeleteProfile(bool value) {
  // Only an uninstall can delete the profile.
  if (!changeable_ || !uninstall_)
    return false;
  return ChangeFlag(&delete_profile_, value, "delete_profile_");
}

void Settings::SetLanguage(const base::string16& language) {
  // Compares against the stored value, which the handler may have changed. Asking again for a
  // language the handler rejected therefore runs the handler again.
  if (!changeable_ || language == install_language_)
    return;
  install_language_ = language;
  VLOG(1) << "Attempt setting install_language_ to: " << language;
  RcL10nHandler::GetInstance()->SetLanguage(&install_language_);
  VLOG(1) << "Actual install_language_ set: " << install_language_;
  FOR_EACH_OBSERVER(SettingsObserver, observers_, OnLanguageChanged());
}

bool Settings::SetMode(int mode) {
  VLOG(2) << "Changing Settings using SetMode";
  if (!changeable_)
    return false;
  // When the command line names single-profile, the mode leaves that flag alone.
  const bool keep_single_profile = HasSwitch(switches::kSingleProfile);
  switch (mode) {
    case MODE_ALL_USERS:
    case MODE_CURRENT_USER: {
      if (!keep_single_profile)
        SetSingleProfile(false);
      // Copy-only is cleared first because SetAllUsers refuses while it is set. Both setters run
      // before the results are combined. During an upgrade both refuse, so the mode change reports
      // false.
      const bool copy_only_cleared = SetCopyOnly(false);
      const bool all_users_set = SetAllUsers(mode == MODE_ALL_USERS);
      return copy_only_cleared && all_users_set;
    }
    case MODE_STANDALONE:
      // The result of SetSingleProfile is not part of the returned value.
      if (!keep_single_profile)
        SetSingleProfile(true);
      return SetCopyOnly(true);
    default:
      return false;
  }
}

base::FilePath Settings::GetDefaultInstallFolder(bool use_command_line,
                                                 bool use_registry) const {
  LOG(INFO) << "Retrieving default installation folder path"
            << " - Using command line: " << BoolText(use_command_line)
            << " - Using the registry: " << BoolText(use_registry);
  if (use_command_line && !command_line_install_folder_.empty())
    return command_line_install_folder_;
  VLOG(2) << "Default install folder: not from command line";
  if (use_registry && !registry_install_folder_.empty())
    return registry_install_folder_;
  VLOG(2) << "Default install folder: not from registry";

  base::FilePath folder;
  if (all_users_) {
    VLOG(2) << "Default install folder: for all users";
    base::PathService::Get(base::DIR_PROGRAM_FILES, &folder);
  } else if (copy_only_) {
    VLOG(2) << "Default install folder: for all standalone";
    folder = default_standalone_drive_;
  } else {
    VLOG(2) << "Default install folder: for current user";
    if (base::win::GetVersion() >= base::win::VERSION_WIN7) {
      GetUserProgramsFolder(&folder);
    } else if (base::PathService::Get(base::DIR_LOCAL_APP_DATA, &folder)) {
      folder = folder.Append(L"Programs");
    }
  }
  // Without a base folder there is no default: a bare product name would be
  // taken relative to the current folder.
  if (!folder.empty())
    folder = folder.AppendASCII(branding::GetVisibleProductName());
  VLOG(1) << "Default install folder: " << folder.value();
  return folder;
}

void Settings::SetInstallFolder(const base::string16& folder) {
  // Only this overload checks changeable_; Initialize and the setter-driven paths enter here.
  if (!changeable_)
    return;
  SetInstallFolder(base::FilePath(folder));
}

void Settings::SetInstallFolder(const base::FilePath& folder) {
  VLOG(1) << "Setting install folder to: " << folder.value();
  // While a fetch is pending, a request for the same folder is dropped; otherwise a request for
  // the folder whose status is held is dropped. Any other folder starts a new fetch.
  if (status_fetcher_ ? folder == status_fetcher_->folder()
                      : folder == status_->path()) {
    return;
  }
  FetchStatus(folder);
}

void Settings::FetchStatus(const base::FilePath& folder) {
  // Cancelling first guarantees that only the newest folder's status can arrive.
  CancelStatusFetch();
  status_fetcher_ = new StatusFetcher(
      folder, replace_morvan_,
      base::Bind(&Settings::OnStatusFetched, weak_factory_.GetWeakPtr()));
  if (!status_fetcher_->FetchStatus()) {
    LOG(ERROR) << "Could not start reading the status of " << folder.value();
    // On failure the old status_ stays in place and no OnPathChanged follows.
    status_fetcher_ = nullptr;
  }
}

// Reads the same folder again, bypassing the equality check in SetInstallFolder.
void Settings::RereadStatus() {
  FetchStatus(status_->path());
}

void Settings::CancelStatusFetch() {
  if (status_fetcher_) {
    status_fetcher_->Cancel();
    status_fetcher_ = nullptr;
  }
}

void Settings::OnStatusFetched(std::unique_ptr<Status> status) {
  // Cleared before anything else, so a later SetInstallFolder compares against the new status_.
  status_fetcher_ = nullptr;
  if (!changeable_ || !status)
    return;
  // Kept even when the folder proves invalid, so that path() names the folder the user chose while
  // operation_ stays NONE.
  status_ = std::move(status);
  const int previous_operation = operation_;
  operation_ = OPERATION_NONE;
  LOG(INFO) << "Install folder set: " << status_->path().value();

  const bool existing = status_->is_existing_installation();
  // For an uninstall, a folder without an installation is accepted only when the status reports an
  // unfinished run.
  if (!status_->path_valid() ||
      (uninstall_ && !existing && !status_->has_unfinished_run())) {
    VLOG(1) << "Invalid install folder";
    FOR_EACH_OBSERVER(SettingsObserver, observers_, OnPathChanged());
    return;
  }

  LogStatus();
  // Resets flags to command-line defaults before overlaying this folder. This covers both an
  // existing installation and moving away from one examined earlier.
  if (existing || previous_operation == OPERATION_UPGRADE)
    FromCommandLine();
  operation_ = uninstall_  ? OPERATION_UNINSTALL
               : existing ? OPERATION_UPGRADE
                          : OPERATION_INSTALL;
  LOG(INFO) << "Operation: " << operation_;

  const bool legacy = status_->has_legacy_log();
  if (existing || legacy) {
    VLOG(1) << "Using settings from existing installation";
    // In the Status values, 1 means on and -1 means not recorded, which leaves the current value.
    // Flags named on the command line are kept.
    const InstallStatus& installed = status_->install_status();
    ApplyCopyOnly(installed.copy_only);
    all_users_ = installed.all_users;
    single_profile_ = status_->single_profile() == 1;
    if (!HasSwitch(switches::kDesktopShortcut))
      desktop_shortcut_ = status_->shortcut_found(Status::SHORTCUT_DESKTOP);
    if (!HasSwitch(switches::kStartMenuShortcut)) {
      start_menu_shortcut_ =
          status_->shortcut_found(Status::SHORTCUT_START_MENU);
    }
    if (!HasSwitch(switches::kQuickLaunchShortcut)) {
      quick_launch_shortcut_ =
          status_->shortcut_found(Status::SHORTCUT_QUICK_LAUNCH);
    }
    if (!HasSwitch(switches::kPinToTaskbar))
      pinned_shortcut_ = !status_->pinned_launcher().empty();
    if (!HasSwitch(switches::kImportBrowserData) &&
        status_->import_browser_data() != -1) {
      import_browser_data_ = status_->import_browser_data() == 1;
    }
    if (!HasSwitch(switches::kEnableStats) && status_->enable_stats() != -1) {
      enable_brivo_stats_ = status_->enable_stats() == 1;
      if (!HasSwitch(switches::kEnableInstallerStats))
        enable_installer_stats_ = enable_brivo_stats_;
    }
    // An autoupdate of an installation with a legacy log launches afterwards, unless it replaces
    // the other installation.
    if (autoupdate_ && legacy && !replace_morvan_)
      launch_brivo_ = true;
    if ((autoupdate_ || replace_morvan_) && legacy && status_->handles_http())
      default_browser_ = true;
  } else if (!uninstall_ && !HasSwitch(switches::kSingleProfile)) {
    // A new installation without the switch follows the recorded choice, or copy-only when none is
    // recorded (-1).
    single_profile_ = status_->single_profile() == -1
                          ? copy_only_
                          : status_->single_profile() == 1;
  }

  LogSettings();
  // The recorded language is used for an uninstall, or for an install when the command line did
  // not choose one.
  if (!status_->language().empty() &&
      (uninstall_ || !HasSwitch(switches::kLanguage))) {
    SetLanguage(status_->language());
  }
  FOR_EACH_OBSERVER(SettingsObserver, observers_, OnPathChanged());
}

// Encodes the settings as switches for the backend process. With operation NONE, only the backend,
// silent and pass-through switches are written.
void Settings::ToCommandLine(base::CommandLine* out,
                             bool suppress_launch) const {
  out->AppendSwitch(switches::kBackend);
  if (silent_)
    out->AppendSwitch(switches::kSilent);
  for (const char* name :
       {switches::kInitialPid, switches::kTempFolder, switches::kVerbose}) {
    if (HasSwitch(name))
      out->AppendSwitchNative(name, command_line_.GetSwitchValueNative(name));
  }

  // An upgrade omits single-profile, copy-only and all-users, which come from the existing
  // installation. A copy-only install also omits all-users, default-browser and shortcut switches.
  if (operation_ == OPERATION_INSTALL || operation_ == OPERATION_UPGRADE) {
    const bool installing = operation_ == OPERATION_INSTALL;
    out->AppendSwitch(switches::kInstall);
    if (autoupdate_)
      out->AppendSwitch(switches::kAutoupdate);
    out->AppendSwitchNative(switches::kImportBrowserData,
                            SwitchValue(import_browser_data_));
    out->AppendSwitchNative(switches::kEnableStats,
                            SwitchValue(enable_brivo_stats_));
    out->AppendSwitchNative(switches::kEnableInstallerStats,
                            SwitchValue(enable_installer_stats_));
    out->AppendSwitchNative(switches::kLaunchBrivo,
                            SwitchValue(launch_brivo_ && !suppress_launch));
    out->AppendSwitchPath(switches::kInstallFolder, status_->path());
    out->AppendSwitchPath(switches::kProfileFolder, profile_folder_);
    if (!install_language_.empty())
      out->AppendSwitchNative(switches::kLanguage, install_language_);
    if (installing) {
      out->AppendSwitchNative(switches::kSingleProfile,
                              SwitchValue(single_profile_));
      out->AppendSwitchNative(switches::kCopyOnly, SwitchValue(copy_only_));
    }
    if (!copy_only_) {
      if (installing)
        out->AppendSwitchNative(switches::kAllUsers, SwitchValue(all_users_));
      out->AppendSwitchNative(switches::kSetDefaultBrowser,
                              SwitchValue(default_browser_));
      out->AppendSwitchNative(switches::kStartMenuShortcut,
                              SwitchValue(start_menu_shortcut_));
      out->AppendSwitchNative(switches::kDesktopShortcut,
                              SwitchValue(desktop_shortcut_));
      out->AppendSwitchNative(switches::kQuickLaunchShortcut,
                              SwitchValue(quick_launch_shortcut_));
      out->AppendSwitchNative(switches::kPinToTaskbar,
                              SwitchValue(pinned_shortcut_));
      if (replace_morvan_)
        out->AppendSwitch(switches::kReplaceMorvanInstallation);
    }
    if (HasSwitch(switches::kServerTrackingData)) {
      out->AppendSwitchPath(
          switches::kServerTrackingData,
          command_line_.GetSwitchValuePath(switches::kServerTrackingData));
    }
    base::AppendFeatureSwitches(out);
    for (const char* name :
         {switches::kImportBookmarks, switches::kImportSession,
          switches::kImportTopsitesToSpeedDial}) {
      if (HasSwitch(name))
        out->AppendSwitchNative(name, command_line_.GetSwitchValueNative(name));
    }
  } else if (operation_ == OPERATION_UNINSTALL) {
    out->AppendSwitch(switches::kUninstall);
    out->AppendSwitchNative(switches::kDeleteUserProfile,
                            SwitchValue(delete_profile_));
  }
  VLOG(1) << "Settings as command line: " << out->GetCommandLineString();
}

// installation_mode is standalone for copy-only, else all_users or current_user. An operation of
// NONE is reported as invalid. The autoupdate key carries no prefix.
void Settings::WriteStats(const std::string& prefix, Stats stats) const {
  LOG(INFO) << "Writing setting stats with prefix " << prefix;
  stats.SetString(prefix + "installation_mode",
                  copy_only_ ? "standalone"
                             : all_users_ ? "all_users" : "current_user");
  const char* operation = "invalid";
  switch (operation_) {
    case OPERATION_INSTALL:
      operation = "installing";
      break;
    case OPERATION_UPGRADE:
      operation = "upgrading";
      break;
    case OPERATION_UNINSTALL:
      operation = "uninstalling";
      break;
  }
  stats.SetString(prefix + "installation_operation", operation);
  stats.SetBoolean("autoupdate", autoupdate_);
  // The remaining keys are written only with the installer-ui-stats feature on.
  if (!base::IsFeatureEnabled("installer-ui-stats"))
    return;
  stats.SetBoolean(prefix + "make_default", default_browser_);
  // Compares case-insensitively with the default derived from the mode alone, ignoring the command
  // line and the registry.
  stats.SetBoolean(prefix + "using_default_installation_folder",
                   base::FilePath::CompareEqualIgnoreCase(
                       status_->path().value(),
                       GetDefaultInstallFolder(false, false).value()));
  stats.SetBoolean(prefix + "using_privileged_installation_folder",
                   RequiresElevation(all_users_, status_->folder_access_ok()));
}

void Settings::AddObserver(SettingsObserver* observer) {
  observers_.AddObserver(observer);
}

void Settings::RemoveObserver(SettingsObserver* observer) {
  observers_.RemoveObserver(observer);
}

void Settings::LogSettings() const {
  // Skips the whole block unless verbose logging is on.
  if (!VLOG_IS_ON(1))
    return;
  VLOG(1) << "all_users_:" << BoolText(all_users_);
  VLOG(1) << "copy_only_:" << BoolText(copy_only_);
  VLOG(1) << "default_browser_:" << BoolText(default_browser_);
  VLOG(1) << "desktop_shortcut_:" << BoolText(desktop_shortcut_);
  VLOG(1) << "enable_installer_stats_:" << BoolText(enable_installer_stats_);
  VLOG(1) << "enable_brivo_stats_:" << BoolText(enable_brivo_stats_);
  VLOG(1) << "import_browser_data_:" << BoolText(import_browser_data_);
  VLOG(1) << "launch_brivo_:" << BoolText(launch_brivo_);
  VLOG(1) << "language:" << install_language_;
  VLOG(1) << "pinned_shortcut_:" << BoolText(pinned_shortcut_);
  VLOG(1) << "quick_launch_shortcut_:" << BoolText(quick_launch_shortcut_);
  VLOG(1) << "single_profile_:" << BoolText(single_profile_);
  VLOG(1) << "start_menu_shortcut_:" << BoolText(start_menu_shortcut_);
}

void Settings::LogStatus() const {
  if (!VLOG_IS_ON(1))
    return;
  const Status& status = *status_;
  // True when the path is valid and the status folder differs from the path.
  const bool valid_parent =
      status.path_valid() && status.folder() != status.path();
  VLOG(1) << "status for install folder:";
  if (status.path().DirName() == status.path()) {
    VLOG(1) << "valid_parent folder: " << BoolText(valid_parent);
    VLOG(1) << "has_write_access: " << BoolText(status.folder_access_ok());
    return;
  }
  VLOG(1) << "valid_install_path: " << BoolText(status.path_valid());
  VLOG(1) << "existing_installation: "
          << BoolText(status.is_existing_installation());
  VLOG(1) << "existing_installation_traces: "
          << BoolText(status.has_launcher());
  VLOG(1) << "morvan_installation: " << BoolText(status.has_legacy_log());
  VLOG(1) << "valid_parent folder: " << BoolText(valid_parent);
  VLOG(1) << "desktop_shortcut_exists: "
          << BoolText(status.shortcut_found(Status::SHORTCUT_DESKTOP));
  VLOG(1) << "enable_stats: " << status.enable_stats();
  VLOG(1) << "has_write_access: " << BoolText(status.folder_access_ok());
  VLOG(1) << "import_browser_data: " << status.import_browser_data();
  VLOG(1) << "is_http_handler: " << BoolText(status.handles_http());
  VLOG(1) << "language: " << status.language();
  VLOG(1) << "old_product_type: " << status.product_type();
  VLOG(1) << "pinned_shortcut_path: " << status.pinned_launcher().value();
  VLOG(1) << "profile_path: " << status.profile_path().value();
  VLOG(1) << "quick_launch_shortcut_exists: "
          << BoolText(status.shortcut_found(Status::SHORTCUT_QUICK_LAUNCH));
  VLOG(1) << "temporary_shortcut_folder: "
          << status.temporary_shortcut_folder().value();
  VLOG(1) << "temporary_shortcut_folder_exists: "
          << BoolText(status.has_temporary_shortcut_folder());
  VLOG(1) << "tracking_data: " << status.tracking_data();
  VLOG(1) << "recreate_desktop_shortcut: "
          << BoolText(status.shortcut_found_for_main_executable(
                 Status::SHORTCUT_DESKTOP));
  VLOG(1) << "recreate_pinned_shortcut: "
          << BoolText(status.pinned_found_for_main_executable());
  VLOG(1) << "recreate_quick_launch_shortcut: "
          << BoolText(status.shortcut_found_for_main_executable(
                 Status::SHORTCUT_QUICK_LAUNCH));
  VLOG(1) << "recreate_start_menu_shortcut: "
          << BoolText(status.shortcut_found_for_main_executable(
                 Status::SHORTCUT_START_MENU));
  VLOG(1) << "single_profile: " << status.single_profile();
  VLOG(1) << "start_menu_shortcut_exists: "
          << BoolText(status.shortcut_found(Status::SHORTCUT_START_MENU));
  VLOG(1) << "welcome_url: " << status.welcome_url();
}

}  // namespace installer
}  // namespace brivo
