// Path service keys of the browser that the crash reporter answers (see
// ReporterPathProvider). Keys 1001-1030 are the browser's general keys,
// 2001-2032 its product keys; several pairs name the same folder.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_REPORTER_PATH_KEYS_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_REPORTER_PATH_KEYS_H_

namespace crash_reporter {

enum ReporterPathKey : int {
  kUserDataDirKey = 1001,         // "user-data-dir", else the default profile
  kDefaultUserDataDirKey = 1002,  // the default profile folder, made
  kCrashReportsDirKey = 1003,     // default profile + "Crash Reports", made
  kResourcesDirKey = 1005,        // module folder + "resources"
  kInspectorDirKey = 1006,        // resources + "inspector"
  kDictionariesDirKey = 1007,     // profile + "dictionaries", made
  kDocumentsDirKey = 1008,        // Documents, made
  kMusicDirKey = 1009,            // Music, else Documents
  kPicturesDirKey = 1010,         // Pictures, else Documents
  kVideosDirKey = 1011,           // Videos, else Documents
  kDefaultDownloadsSafeDirKey = 1012,  // Documents
  kDownloadsDirKey = 1013,             // Downloads
  kExtensionsDirKey = 1015,            // module folder + "extensions", made
  kLocalStateFileKey = 1020,           // profile + "Local State"
  kFlashPlayerFileKey = 1023,          // the registered Pepper Flash player
  kWidevineCdmDirKey = 1027,           // profile + "WidevineCDM"
  kWidevineCdmAdapterFileKey = 1028,   // module folder + the adapter DLL
  kResourcesPackFileKey = 1029,      // module folder + file-name base + ".pak"
  kExtensionResourcesDirKey = 1030,  // module folder + "resources\extension"

  kProductKeyFirst = 2000,
  kProductUserDataDirKey = 2001,              // as 1001
  kProductCrashReportsDirKey = 2002,          // as 1003
  kInstallationDirKey = 2003,                 // the installation folder
  kProductResourcesDirKey = 2004,             // as 1005
  kProductInspectorDirKey = 2005,             // as 1006
  kProductDictionariesDirKey = 2006,          // as 1007
  kProductDocumentsDirKey = 2007,             // as 1008
  kProductMusicDirKey = 2008,                 // as 1009
  kProductPicturesDirKey = 2009,              // as 1010
  kProductVideosDirKey = 2010,                // as 1011
  kProductDefaultDownloadsSafeDirKey = 2011,  // as 1012
  kProductDownloadsDirKey = 2012,             // as 1013
  kProductExtensionsDirKey = 2013,            // as 1015
  kUpdatePrefsFileKey = 2014,                 // profile + "update_prefs.json"
  kBrowserScriptFileKey = 2015,               // profile + "browser.js"
  kCrashCountFileKey = 2016,                  // profile + "crash_count.txt"
  kCrashFeedbackFileKey = 2017,         // profile + "crash_feedback_url.txt"
  kProductLocalStateFileKey = 2018,     // as 1020
  kSitePrefsFileKey = 2019,             // profile + "siteprefs.json"
  kProductResourcesPackFileKey = 2020,  // as 1029
  kProgramDirKey = 2021,                // the program's folder (base key 2)
  kProductExtensionResourcesDirKey = 2022,  // as 1030
  kMorvanSmallPrefsDirKey = 2023,  // "morvan-small-prefs-dir", else found
  kMorvanLargePrefsDirKey = 2024,  // "morvan-large-prefs-dir", else found
  kChromeUserDataDirKey = 2025,    // local app data + Chrome's
  kBrivoStableUserDataDirKey =
      2026,                       // app data + "Brivo Software\Brivo Stable"
  kSandboxProfileDirKey = 2027,   // the white-label sandbox profile
  kTestDataDirKey = 2028,         // module folder + "test_data", existing
  kDesktopTestDataDirKey = 2029,  // test_data + "test_data_desktop"
  kThemesDirKey = 2030,           // profile + "themes"
  kStandardThemesDirKey = 2031,   // resources + "standard_themes"
  kThemesBackupDirKey = 2032,     // profile + "themes_backup"
  kProductKeyLast = 2033,

  // Overridden by the program with its "localization" folder.
  kLocalizationDirKey = 3001,
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_REPORTER_PATH_KEYS_H_
