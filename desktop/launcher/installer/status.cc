/*
 * Inspects a candidate Windows install folder and fills a Status with what it finds there. Init
 * checks the path in a fixed order and stops at the first failure. For an existing folder, it
 * loads an install log, preferring the current name over the legacy one. For a path that does not
 * exist yet, it walks up to the nearest existing ancestor. DeriveInstallState then corrects
 * copy_only and all_users from what the log registered. ReadDetails collects shortcut,
 * write-access, "http" handler, tracking, preference and language details. Preferences come from
 * the installer prefs JSON, then the profile's Local State, and the legacy INI is read only when
 * the JSON was not.
 */
#include "desktop/launcher/installer/status.h"

#include <memory>

#include "base/base_paths_win.h"
#include "base/features/list_value_feature_reader.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/service/drives.h"
#include "desktop/launcher/installer/service/installation_evidence.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/product/feature_table.h"

namespace brivo {
namespace installer {

const wchar_t kLegacyInstallLogFileName[] = L"brivo_install_log.xml";

namespace {

const wchar_t kLegacyPrefsFileName[] = L"brivoprefs_default.ini";
const wchar_t kLocalStateFileName[] = L"Local State";
const wchar_t kTemporaryShortcutFolderName[] = L"Brivo Software";

// Full file read, write and execute access.
constexpr DWORD kFolderAccess = 0x1201BF;
// The profile string buffer of the legacy prefs; a value that fills it was
// cut.
constexpr DWORD kLegacyValueBufferLength = 261;

// JSON files larger than this are not preference files.
constexpr size_t kMaxJsonFileSize = 16 * 1024 * 1024;

// Returns the file's top-level JSON object, or null when the file is missing, over the size limit,
// not JSON, or JSON that is not an object.
std::unique_ptr<base::DictionaryValue> ReadJsonDictionary(
    const base::FilePath& path) {
  std::string text;
  if (!base::ReadFileToStringWithMaxSize(path, &text, kMaxJsonFileSize)) {
    VLOG(1) << "Cannot read " << path.value();
    return nullptr;
  }
  std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
  base::DictionaryValue* dictionary = nullptr;
  if (!value || !value->GetAsDictionary(&dictionary)) {
    VLOG(1) << path.value() << " does not hold a JSON object";
    return nullptr;
  }
  // GetAsDictionary returns a pointer into the same object that |value| owns, so ownership moves
  // from |value| to the returned pointer instead of being freed twice.
  value.release();
  return std::unique_ptr<base::DictionaryValue>(dictionary);
}

// -1 unless |key| holds a boolean.
int ReadTriState(const base::DictionaryValue& prefs, const char* key) {
  bool value = false;
  if (!prefs.GetBoolean(key, &value))
    return -1;
  // Example: {"enable_stats": "yes"} gives -1, {"enable_stats": false} gives 0.
  return value ? 1 : 0;
}

}  // namespace

// Every tri-state starts at -1 (unknown), and the shortcut arrays are value-initialised to all
// false, so a rejected path leaves defaults the accessors can report.
Status::Status(bool legacy_counts_as_existing)
    : legacy_counts_as_existing_(legacy_counts_as_existing),
      path_valid_(false),
      is_existing_installation_(false),
      has_legacy_log_(false),
      has_launcher_(false),
      shortcut_found_(),
      shortcut_found_for_main_executable_(),
      pinned_found_for_main_executable_(false),
      has_temporary_shortcut_folder_(false),
      folder_access_ok_(false),
      handles_http_(false),
      single_profile_(-1),
      import_browser_data_(-1),
      enable_stats_(-1),
      product_type_(-1) {}

Status::~Status() = default;

// static
bool Status::GetTemporaryShortcutFolder(base::FilePath* out) {
  base::FilePath start_menu;
  if (!base::PathService::Get(base::DIR_START_MENU, &start_menu))
    return false;
  *out = start_menu.Append(kTemporaryShortcutFolderName);
  return true;
}

void Status::Init(const base::FilePath& path) {
  VLOG(1) << "Initializing status: " << path.value();
  // Stored before any check, so path() returns the input even when Init rejects it.
  path_ = path;
  if (path.empty()) {
    VLOG(1) << "Path is empty";
    return;
  }
  if (!IsValidInstallPath(path.value())) {
    VLOG(1) << "Path is not a valid Win32 path";
    return;
  }
  if (!path.IsAbsolute()) {
    VLOG(1) << "Path is relative";
    return;
  }
  const bool exists = base::PathExists(path);
  // A missing path is not a folder; only an existing non-directory is rejected as a file path.
  const bool is_folder = exists && base::DirectoryExists(path);
  if (exists && !is_folder) {
    VLOG(1) << "Path is a file path";
    return;
  }
  // The drive type is asked only for a path that cannot be written; its first three characters,
  // for example "Q:\", name the drive root.
  if (!base::PathIsWritable(path) && path.value().size() >= 3 &&
      Drives::Get()->GetDriveType(path.value().substr(0, 3)) == DRIVE_CDROM) {
    VLOG(1) << "Path is to a non-writable CD-ROM";
    return;
  }

  if (is_folder) {
    VLOG(1) << "Path is a folder";
    folder_ = path;
    path_valid_ = true;
    const base::FilePath log = path.Append(L"installation_status.xml");
    const base::FilePath legacy_log = path.Append(kLegacyInstallLogFileName);
    // The current log name is tried before the legacy one; has_legacy_log_ is set only when the
    // current log is missing or fails to load and the legacy one loads.
    if (base::PathExists(log) &&
        InstallLog::Load(&install_status_, log.value())) {
      is_existing_installation_ = true;
    } else if (base::PathExists(legacy_log) &&
               InstallLog::Load(&install_status_, legacy_log.value())) {
      is_existing_installation_ = true;
      has_legacy_log_ = true;
    } else {
      // With neither log loaded, install_status_ is reset to its defaults, so later steps see no
      // shortcuts or registry keys.
      install_status_ = InstallStatus();
    }
    // A record counts only where the installation itself names the folder.
    has_unfinished_run_ = HasUnfinishedRun(path);
    // DeriveInstallState and ReadDetails run while is_existing_installation_ is still true, so a
    // legacy folder gets its shortcuts, shell state and prefs read even when the flag is cleared
    // afterwards.
    if (is_existing_installation_) {
      VLOG(1) << "Path is a existing installation";
      DeriveInstallState();
      ReadDetails();
      if (has_legacy_log_)
        is_existing_installation_ = legacy_counts_as_existing_;
    } else {
      VLOG(1) << "Path is not an existing installation";
      // The launcher is looked for only in a folder that holds no loadable log.
      has_launcher_ = base::PathExists(path.Append(kLauncherFileName));
      ReadDetails();
    }
    return;
  }

  // For a path that does not exist, walks up one level at a time; the first existing directory
  // becomes folder_, for example "...\Brivo\new\sub" gives "...\Brivo".
  for (base::FilePath current = path;;) {
    base::FilePath parent = current.DirName();
    // DirName of a root returns the root itself, so reaching it means no ancestor exists, as with
    // a missing drive letter.
    if (parent == current) {
      VLOG(1) << "Path is a root folder that's not valid"
              << "(probably invalid drive letter)";
      return;
    }
    current = parent;
    if (base::DirectoryExists(current)) {
      VLOG(1) << "Path is valid";
      folder_ = current;
      path_valid_ = true;
      ReadDetails();
      return;
    }
    // An ancestor that exists but is not a directory is a file, so nothing can be created below
    // it.
    if (base::PathExists(current)) {
      VLOG(1) << "Path is child of a file (invalid)";
      return;
    }
  }
}

void Status::DeriveInstallState() {
  // A loadable log always lists files, so what tells the kind of an
  // installation apart is what it registered: a standalone copy writes no
  // shortcut and no registry key, an all-users one writes machine keys.
  const bool log_empty = install_status_.shortcut_desktop.empty() &&
                         install_status_.shortcut_menu.empty() &&
                         install_status_.shortcut_quick_launch.empty() &&
                         install_status_.hklm_keys.empty() &&
                         install_status_.hkcu_keys.empty();
  // Example: a log marked copy-only that lists a machine key yields copy_only false, and the next
  // step then sets all_users true.
  install_status_.copy_only = install_status_.copy_only && log_empty;
  // all_users holds only for a non-copy install that is marked all-users or wrote an HKLM key; a
  // copy-only result always clears it.
  install_status_.all_users =
      !install_status_.copy_only &&
      (install_status_.all_users || !install_status_.hklm_keys.empty());
}

void Status::ReadDetails() {
  if (is_existing_installation_) {
    VLOG(1) << "Testing shortcuts";
    // Targets are tried in the order launcher, main executable, then main executable in the
    // version subfolder; a shortcut slot found by an earlier target is not retested.
    TestShortcuts(path_.Append(kLauncherFileName), false);
    TestShortcuts(path_.Append(GetExecutableName()), true);
    TestShortcuts(path_.Append(base::UTF8ToUTF16(install_status_.version))
                      .Append(GetExecutableName()),
                  true);
    // The temporary shortcut folder is resolved once; later calls keep the first path found.
    if (temporary_shortcut_folder_.empty() &&
        GetTemporaryShortcutFolder(&temporary_shortcut_folder_)) {
      has_temporary_shortcut_folder_ =
          base::DirectoryExists(temporary_shortcut_folder_);
    }
  }

  if (path_valid_) {
    VLOG(1) << "Determining write access";
    // An existing folder needs full access to install into; for a path that does not exist yet,
    // the ancestor only needs the right to add a subdirectory.
    folder_access_ok_ =
        CheckAccess(folder_.value(), SE_FILE_OBJECT,
                    folder_ == path_ ? kFolderAccess : FILE_ADD_SUBDIRECTORY);
  }

  bool prefs_read = false;
  if (is_existing_installation_) {
    VLOG(1) << "Determining whether we handled http";
    ShellIntegration shell(path_, install_status_);
    handles_http_ = shell.CommandPointsToInstallation(L"http", has_legacy_log_);

    VLOG(1) << "Reading exisitng tracking data";
    if (!base::ReadFileToString(path_.Append(kTrackingDataFileName),
                                &tracking_data_)) {
      // A failed read empties tracking_data_, so it never holds part of a file.
      tracking_data_.clear();
    }

    // The JSON prefs are ignored in a folder found through the legacy log.
    if (!has_legacy_log_ &&
        base::PathExists(path_.Append(kInstallerPrefsFileName))) {
      VLOG(1) << "Reading existing prefs";
      prefs_read = ReadPrefs();
    }

    VLOG(1) << "Finding current user profile";
    // A language found in the profile's Local State overrides the one from the JSON prefs, because
    // this runs after ReadPrefs.
    if (shell.GetProfilePath(&profile_path_, false)) {
      std::unique_ptr<base::DictionaryValue> local_state =
          ReadJsonDictionary(profile_path_.Append(kLocalStateFileName));
      VLOG(1) << "Obtaining current user language";
      base::string16 locale;
      if (local_state && local_state->GetString("intl.app_locale", &locale))
        language_ = locale;
    } else {
      profile_path_ = base::FilePath();
    }

    // Once the JSON prefs are read, the legacy INI is skipped, including its product type, so
    // product_type() stays -1.
    if (prefs_read && !has_legacy_log_)
      return;
  }
  // Reached for folders that are not installations, for legacy ones, and when the JSON prefs could
  // not be read.
  ReadLegacyPrefs(prefs_read);
}

// Tri-states with no boolean value become -1, while language and welcome URL keep their earlier
// value when the key is absent or not a string.
bool Status::ReadPrefs() {
  std::unique_ptr<base::DictionaryValue> prefs =
      ReadJsonDictionary(path_.Append(kInstallerPrefsFileName));
  if (!prefs)
    return false;
  single_profile_ = ReadTriState(*prefs, "single_profile");
  import_browser_data_ = ReadTriState(*prefs, "import_browser_data");
  enable_stats_ = ReadTriState(*prefs, "enable_stats");
  base::string16 language;
  if (prefs->GetString("language", &language))
    language_ = language;
  std::string welcome_url;
  if (prefs->GetString("welcome-url", &welcome_url))
    welcome_url_ = welcome_url;

  VLOG(1) << "Reading existing experiments status";
  const base::ListValue* experiments = nullptr;
  if (prefs->GetList("all-installer-experiments", &experiments)) {
    // The installer's feature set is registered only when the list is present, and then the list's
    // entries are applied to it.
    FeatureFlagTable::Get().RegisterInstallerFeatures(&experiments_);
    experiments_.ApplyReader(base::ListValueFeatureReader(*experiments));
    if (experiments_.IsEnabled("installer-experiment-test"))
      LOG(INFO) << "Test experiment was enabled in install folder.";
  }
  return true;
}

void Status::ReadLegacyPrefs(bool prefs_read) {
  VLOG(1) << "Reading old product type";
  const base::FilePath ini = path_.Append(kLegacyPrefsFileName);
  if (!base::PathExists(ini))
    return;
  const wchar_t* file = ini.value().c_str();
  // A missing key reads as 0; any value other than 1 or 2 is also stored as 0.
  const UINT product = ::GetPrivateProfileIntW(L"System", L"Brivo Product", 0,
                                               file);
  product_type_ = (product == 1 || product == 2) ? static_cast<int>(product)
                                                 : 0;
  // Only the product type is taken when the JSON prefs were read.
  if (prefs_read)
    return;

  VLOG(1) << "Reading old morvan prefs";
  // The -1 default marks an absent key; the value is inverted, so "Multi User=0" gives
  // single_profile 1 and "Multi User=1" gives 0.
  const int multi_user = static_cast<int>(
      ::GetPrivateProfileIntW(L"System", L"Multi User", -1, file));
  if (multi_user != -1)
    single_profile_ = multi_user == 0 ? 1 : 0;
  wchar_t buffer[kLegacyValueBufferLength] = {};
  const DWORD length = ::GetPrivateProfileStringW(
      L"User Prefs", L"Language Files Directory", L"", buffer,
      kLegacyValueBufferLength, file);
  // GetPrivateProfileStringW returns the buffer size minus one when it truncates, so only lengths
  // up to 259 are kept: "C:\" plus 256 characters (259) is kept, and plus 257 (260) is dropped;
  // the base name, such as "de", becomes the language.
  if (length > 0 && length < kLegacyValueBufferLength - 1)
    language_ = base::FilePath(buffer).BaseName().value();
}

// Marks which logged shortcuts point at |target|, and records the first taskbar pin found. A
// missing target, or one whose file information cannot be read, changes nothing.
void Status::TestShortcuts(const base::FilePath& target, bool main_executable) {
  if (!base::PathExists(target))
    return;
  BY_HANDLE_FILE_INFORMATION target_info;
  if (!GetFileInformation(target, &target_info))
    return;
  // Must follow ShortcutIndex order, since i indexes both these pointers and the found arrays.
  const base::string16* const shortcuts[SHORTCUT_COUNT] = {
      &install_status_.shortcut_desktop, &install_status_.shortcut_menu,
      &install_status_.shortcut_quick_launch};
  const bool after_windows_7 = base::win::GetVersion() > base::win::VERSION_WIN7;
  for (int i = 0; i < SHORTCUT_COUNT; ++i) {
    if (shortcut_found_[i])
      continue;
    shortcut_found_[i] = IsShortcutTo(base::FilePath(*shortcuts[i]), target,
                                      &target_info);
    // A match on the main executable sets the per-executable flag; on versions after Windows 7,
    // the start-menu slot's flag is set whenever that slot is tested.
    if (shortcut_found_[i] && main_executable)
      shortcut_found_for_main_executable_[i] = true;
    else if (i == SHORTCUT_START_MENU && after_windows_7)
      shortcut_found_for_main_executable_[i] = true;
  }
  // Only the first pin found is kept; the main-executable flag is set only when that pin is found
  // while testing a main-executable target.
  if (pinned_launcher_.empty() &&
      FindTaskbarPin(target, &target_info, &pinned_launcher_) &&
      main_executable) {
    pinned_found_for_main_executable_ = true;
  }
}

}  // namespace installer
}  // namespace brivo
