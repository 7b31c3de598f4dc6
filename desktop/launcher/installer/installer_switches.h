// Command-line switches of the installer processes.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_SWITCHES_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_SWITCHES_H_

namespace brivo {
namespace installer {
namespace switches {

// Print one value and stop.
extern const char kVersion[];
extern const char kInternalVersion[];
extern const char kStream[];

// Print the documented switches.
extern const char kHelp[];
extern const char kHelpShort[];

// Modes.
extern const char kBackend[];
extern const char kUninstall[];
extern const char kSilent[];
extern const char kRunImmediately[];
extern const char kAutoupdate[];
extern const char kReplaceMorvanInstallation[];
extern const char kInstall[];

// Settings (values parsed as booleans unless said).
extern const char kLanguage[];       // A language code.
extern const char kInstallFolder[];  // A path.
extern const char kAllUsers[];
extern const char kCopyOnly[];
extern const char kSingleProfile[];
extern const char kSetDefaultBrowser[];
extern const char kDesktopShortcut[];
extern const char kStartMenuShortcut[];
extern const char kQuickLaunchShortcut[];
extern const char kPinToTaskbar[];
extern const char kImportBrowserData[];
extern const char kEnableStats[];
extern const char kEnableInstallerStats[];
extern const char kLaunchBrowser[];
extern const char kLaunchBrivo[];
extern const char kProfileFolder[];  // A path.
extern const char kDeleteUserProfile[];

// Passed on between installer processes.
extern const char kInitialPid[];
extern const char kInitialProcHandle[];
extern const char kTempFolder[];
extern const char kVerbose[];  // "v"
extern const char kServerTrackingData[];
extern const char kWaitForPackage[];
extern const char kImportBookmarks[];
extern const char kImportSession[];
extern const char kImportTopsitesToSpeedDial[];
extern const char kParentPid[];  // The second installer of the run.
extern const char kPostElevatedInstallTasks[];

// The elevated helpers.
extern const char kSetFolderPermission[];
extern const char kPermissionsForUser[];
extern const char kPermanentPermissions[];
extern const char kRunUninstallBat[];

}  // namespace switches
}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_SWITCHES_H_
