/*
 * Answers the browser's path service keys for the crash reporter from one provider function that
 * switches over the keys. Answers are built from other keys through the path service, the module
 * or program folder, the command line, the registry, the known folders, or a ProfileLocation over
 * the installation this program belongs to. Keys built on kDefaultUserDataDirKey through
 * PathService::Get pick up any override of that key, while the crash-reports keys ask
 * ProfileLocation directly. Several answers make their folder on disk as a side effect.
 * RegisterReporterPathProvider hooks the function into the path service.
 */
#include "desktop/windows/crash_reporter/paths/reporter_path_provider.h"

#include <windows.h>

#include <string>

#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/product/branding_info.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/paths/known_folder.h"
#include "desktop/windows/crash_reporter/paths/profile_folders.h"
#include "desktop/windows/crash_reporter/paths/profile_location.h"
#include "desktop/windows/crash_reporter/paths/reporter_path_keys.h"

namespace crash_reporter {

// Command-line switches that set the Morvan preferences folders directly. A given but empty value
// fails the key instead of falling back to the search.
const char kMorvanSmallPrefsDirSwitch[] = "morvan-small-prefs-dir";
const char kMorvanLargePrefsDirSwitch[] = "morvan-large-prefs-dir";

namespace {

constexpr wchar_t kFlashPlayerKey[] =
    L"SOFTWARE\\Macromedia\\FlashPlayerPepper";

// The profile search of the installation this program belongs to.
ProfileLocation Location() {
  // Returned by value although copying is deleted, which C++17's guaranteed copy elision allows.
  // Each call builds a new ProfileLocation over the object GetInstance returns, so nothing found
  // is kept between keys.
  return ProfileLocation(brivo::installer::ShellIntegration::GetInstance());
}

// |path| as a folder that exists: made, with its parents, when missing.
bool MakeFolder(const base::FilePath& path, base::FilePath* result) {
  // An existing folder is accepted without a create call; CreateDirectory also makes any missing
  // parents. On failure, |result| is left untouched.
  if (!base::DirectoryExists(path) && !base::CreateDirectory(path)) {
    LOG(WARNING) << "Cannot make the folder " << path.value();
    return false;
  }
  *result = path;
  return true;
}

// The path of |key| followed by |name|.
bool KeyAnd(int key, const wchar_t* name, base::FilePath* result) {
  base::FilePath base_path;
  // Going through PathService::Get means the base key's own provider, overrides and side effects
  // apply; for kDefaultUserDataDirKey, that includes making the profile folder.
  if (!base::PathService::Get(key, &base_path))
    return false;
  *result = base_path.Append(name);
  return true;
}

// The path of |key| followed by |name|, as a folder that is made.
bool MadeKeyAnd(int key, const wchar_t* name, base::FilePath* result) {
  base::FilePath path;
  // The folder is made only when the base key resolves.
  return KeyAnd(key, name, &path) && MakeFolder(path, result);
}

// The value of |switch_name| when given (an empty one fails), else false
// with |*given| false.
bool GetSwitchPath(const char* switch_name,
                   bool* given,
                   base::FilePath* result) {
  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  *given = command_line && command_line->HasSwitch(switch_name);
  if (!*given)
    return false;
  base::FilePath value = command_line->GetSwitchValuePath(switch_name);
  // Given but empty: |*given| stays true, so the caller fails the key instead of searching.
  if (value.empty())
    return false;
  *result = value;
  return true;
}

bool GetFlashPlayerFile(base::FilePath* result) {
  base::win::RegKey key(HKEY_LOCAL_MACHINE, kFlashPlayerKey, KEY_READ);
  std::wstring player_path;
  std::wstring version;
  // Both PlayerPath and Version must be readable under HKEY_LOCAL_MACHINE; if the key is absent,
  // both reads fail.
  if (key.ReadValue(L"PlayerPath", &player_path) != ERROR_SUCCESS ||
      key.ReadValue(L"Version", &version) != ERROR_SUCCESS) {
    return false;
  }
  // Read along with the path; the provider does not use it.
  const std::string version_utf8 = base::WideToUTF8(version);
  const base::FilePath player(player_path);
  // The registered path must still exist on disk.
  if (player.empty() || !base::PathExists(player))
    return false;
  *result = player;
  return true;
}

bool GetResourcesPackFile(base::FilePath* result) {
  const std::wstring name =
      base::UTF8ToWide(brivo::branding::GetFileNameBase());
  base::FilePath module_dir;
  // An empty base would yield a bare ".pak" name and is refused. With a base of "app", the result
  // is <module folder>\app.pak.
  if (name.empty() || !base::PathService::Get(base::DIR_MODULE, &module_dir))
    return false;
  *result = module_dir.Append(name).AddExtension(L".pak");
  return true;
}

bool GetExisting(const base::FilePath& path, base::FilePath* result) {
  // Used only by the test-data keys, which answer nothing unless the folder already exists.
  if (!base::PathExists(path))
    return false;
  *result = path;
  return true;
}

bool GetKnownFolderKey(KnownFolder folder, bool made, base::FilePath* result) {
  base::FilePath path;
  if (!GetKnownFolder(folder, &path))
    return false;
  // Callers pass |made| true only for the Documents keys; the media, downloads-safe and Downloads
  // keys return whatever GetKnownFolder finds.
  if (made)
    return MakeFolder(path, result);
  *result = path;
  return true;
}

}  // namespace

bool ReporterPathProvider(int key, base::FilePath* result) {
  switch (key) {
    case kUserDataDirKey:
    case kProductUserDataDirKey: {
      // The switch's value even when empty: the path service then fails the
      // key rather than fall back.
      const base::CommandLine* command_line =
          base::CommandLine::ForCurrentProcess();
      if (command_line && command_line->HasSwitch(switches::kUserDataDir)) {
        *result = command_line->GetSwitchValuePath(switches::kUserDataDir);
        return true;
      }
      // Without the switch, defers through the path service to kDefaultUserDataDirKey, which also
      // makes the folder.
      return base::PathService::Get(kDefaultUserDataDirKey, result);
    }
    case kDefaultUserDataDirKey: {
      base::FilePath profile;
      // The profile folder is made here, so every key built on this one through the path service
      // gets a folder that exists.
      return Location().GetDefaultProfileFolder(&profile) &&
             MakeFolder(profile, result);
    }
    case kCrashReportsDirKey:
    case kProductCrashReportsDirKey: {
      // The profile as found, not an override of kDefaultUserDataDirKey.
      base::FilePath profile;
      return Location().GetDefaultProfileFolder(&profile) &&
             MakeFolder(profile.Append(L"Crash Reports"), result);
    }
    case kInstallationDirKey:
      // Passes the installation folder straight through; no folder is made.
      return Location().GetInstallationFolder(result);
    case kResourcesDirKey:
    case kProductResourcesDirKey:
      return KeyAnd(base::DIR_MODULE, L"resources", result);
    case kInspectorDirKey:
    case kProductInspectorDirKey:
      // Based on the product resources key rather than kResourcesDirKey; both are answered the
      // same way above.
      return KeyAnd(kProductResourcesDirKey, L"inspector", result);
    case kDictionariesDirKey:
    case kProductDictionariesDirKey:
      // Resolving the base key makes the profile folder first, then the dictionaries folder is
      // made inside it.
      return MadeKeyAnd(kDefaultUserDataDirKey, L"dictionaries", result);
    case kDocumentsDirKey:
    case kProductDocumentsDirKey:
      return GetKnownFolderKey(KnownFolder::kDocuments, true, result);
    case kMusicDirKey:
    case kProductMusicDirKey:
      return GetKnownFolderKey(KnownFolder::kMusic, false, result);
    case kPicturesDirKey:
    case kProductPicturesDirKey:
      return GetKnownFolderKey(KnownFolder::kPictures, false, result);
    case kVideosDirKey:
    case kProductVideosDirKey:
      return GetKnownFolderKey(KnownFolder::kVideos, false, result);
    case kDefaultDownloadsSafeDirKey:
    case kProductDefaultDownloadsSafeDirKey:
      // The downloads-safe keys answer the Documents folder without making it, unlike the
      // Documents keys.
      return GetKnownFolderKey(KnownFolder::kDocuments, false, result);
    case kDownloadsDirKey:
    case kProductDownloadsDirKey:
      return GetKnownFolderKey(KnownFolder::kDownloads, false, result);
    case kExtensionsDirKey:
    case kProductExtensionsDirKey:
      return MadeKeyAnd(base::DIR_MODULE, L"extensions", result);
    case kLocalStateFileKey:
    case kProductLocalStateFileKey:
      return KeyAnd(kDefaultUserDataDirKey, L"Local State", result);
    case kFlashPlayerFileKey:
      return GetFlashPlayerFile(result);
    case kWidevineCdmDirKey:
      return KeyAnd(kDefaultUserDataDirKey, L"WidevineCDM", result);
    case kWidevineCdmAdapterFileKey:
      return KeyAnd(base::DIR_MODULE, L"widevinecdmadapter.dll", result);
    case kResourcesPackFileKey:
    case kProductResourcesPackFileKey:
      return GetResourcesPackFile(result);
    case kExtensionResourcesDirKey:
    case kProductExtensionResourcesDirKey: {
      base::FilePath resources;
      // Built from DIR_MODULE directly rather than through kResourcesDirKey, with the same result:
      // <module folder>\resources\extension.
      if (!KeyAnd(base::DIR_MODULE, L"resources", &resources))
        return false;
      *result = resources.Append(L"extension");
      return true;
    }
    case kUpdatePrefsFileKey:
      return KeyAnd(kDefaultUserDataDirKey, L"update_prefs.json", result);
    case kBrowserScriptFileKey:
      return KeyAnd(kDefaultUserDataDirKey, L"browser.js", result);
    case kCrashCountFileKey:
      return KeyAnd(kDefaultUserDataDirKey, L"crash_count.txt", result);
    case kCrashFeedbackFileKey:
      return KeyAnd(kDefaultUserDataDirKey, L"crash_feedback_url.txt", result);
    case kSitePrefsFileKey:
      return KeyAnd(kDefaultUserDataDirKey, L"siteprefs.json", result);
    case kProgramDirKey:
      return base::PathService::Get(base::DIR_EXE, result);
    case kMorvanSmallPrefsDirKey:
    case kMorvanLargePrefsDirKey: {
      // Both keys share one route; |small| picks both the switch name and the ProfileLocation
      // method.
      const bool small = key == kMorvanSmallPrefsDirKey;
      bool given = false;
      if (GetSwitchPath(
              small ? kMorvanSmallPrefsDirSwitch : kMorvanLargePrefsDirSwitch,
              &given, result)) {
        return true;
      }
      // A given but empty switch fails the key rather than falling back to the search.
      if (given)
        return false;
      return small ? Location().GetMorvanSmallPrefsFolder(result)
                   : Location().GetMorvanLargePrefsFolder(result);
    }
    case kChromeUserDataDirKey: {
      base::FilePath local_app_data;
      // Nothing is checked on disk; the path is returned whether or not the folder exists.
      if (!base::PathService::Get(base::DIR_LOCAL_APP_DATA, &local_app_data))
        return false;
      *result = local_app_data.Append(L"Google").Append(L"Chrome").Append(
          L"User Data");
      return true;
    }
    case kBrivoStableUserDataDirKey: {
      base::FilePath app_data;
      if (!base::PathService::Get(base::DIR_APP_DATA, &app_data))
        return false;
      *result = app_data.Append(L"Brivo Software").Append(L"Brivo Stable");
      return true;
    }
    case kSandboxProfileDirKey:
      // Fails only when the process token or its user SID cannot be read; the folder itself need
      // not exist.
      return GetSandboxProfileFolder(result);
    case kTestDataDirKey:
    case kDesktopTestDataDirKey: {
      base::FilePath test_data;
      if (!KeyAnd(base::DIR_MODULE, L"test_data", &test_data))
        return false;
      // The desktop key needs test_data\test_data_desktop itself to exist, not only test_data.
      return GetExisting(key == kTestDataDirKey
                             ? test_data
                             : test_data.Append(L"test_data_desktop"),
                         result);
    }
    case kThemesDirKey:
      return KeyAnd(kDefaultUserDataDirKey, L"themes", result);
    case kStandardThemesDirKey:
      return KeyAnd(kResourcesDirKey, L"standard_themes", result);
    case kThemesBackupDirKey:
      return KeyAnd(kDefaultUserDataDirKey, L"themes_backup", result);
    // Unknown keys return false, leaving them to other providers.
    default:
      return false;
  }
}

void RegisterReporterPathProvider() {
  // Registered with the product key range, kProductKeyFirst (2000) to kProductKeyLast (2033).
  base::PathService::RegisterProvider(&ReporterPathProvider, kProductKeyFirst,
                                      kProductKeyLast);
}

}  // namespace crash_reporter
