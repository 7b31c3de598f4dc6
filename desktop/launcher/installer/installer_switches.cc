/*
 * Gives each command-line switch its spelling, without the leading dashes that base::CommandLine
 * adds when appending and strips when parsing; the runner tests check the backend's command line
 * against these same strings.
 */
#include "desktop/launcher/installer/installer_switches.h"

namespace brivo {
namespace installer {
namespace switches {

const char kVersion[] = "version";
const char kInternalVersion[] = "internal-version";
const char kStream[] = "stream";

const char kHelp[] = "help";
const char kHelpShort[] = "?";

// The package's installer is started with both "backend" and "install", and "installfolder" holds
// the folder from the settings.
const char kBackend[] = "backend";
const char kUninstall[] = "uninstall";
const char kSilent[] = "silent";
const char kRunImmediately[] = "runimmediately";
const char kAutoupdate[] = "autoupdate";
const char kReplaceMorvanInstallation[] = "replacemorvaninstallation";
const char kInstall[] = "install";

const char kLanguage[] = "language";
const char kInstallFolder[] = "installfolder";
const char kAllUsers[] = "allusers";
const char kCopyOnly[] = "copyonly";
const char kSingleProfile[] = "singleprofile";
const char kSetDefaultBrowser[] = "setdefaultbrowser";
const char kDesktopShortcut[] = "desktopshortcut";
const char kStartMenuShortcut[] = "startmenushortcut";
const char kQuickLaunchShortcut[] = "quicklaunchshortcut";
const char kPinToTaskbar[] = "pintotaskbar";
const char kImportBrowserData[] = "import-browser-data";
const char kEnableStats[] = "enable-stats";
const char kEnableInstallerStats[] = "enable-installer-stats";
const char kLaunchBrowser[] = "launchbrowser";
const char kLaunchBrivo[] = "launchbrivo";
const char kProfileFolder[] = "profile-folder";
const char kDeleteUserProfile[] = "deleteuserprofile";

// The runner appends server-tracking-data, initial-pid and initial-proc-handle in that order; the
// pid is the front end's own, the handle eight hex digits naming an inherited handle to it.
const char kInitialPid[] = "initial-pid";
const char kInitialProcHandle[] = "initial-proc-handle";
const char kTempFolder[] = "temp-folder";
const char kVerbose[] = "v";
const char kServerTrackingData[] = "server-tracking-data";
// Carries the package folder when the front end's own program is started before the package
// exists, to wait for it.
const char kWaitForPackage[] = "wait-for-package";
const char kImportBookmarks[] = "import-bookmarks";
const char kImportSession[] = "import-session";
const char kImportTopsitesToSpeedDial[] = "import-topsites-to-speeddial";
const char kParentPid[] = "parent-pid";
const char kPostElevatedInstallTasks[] = "post-elevated-install-tasks";

const char kSetFolderPermission[] = "set-folder-permission";
const char kPermissionsForUser[] = "permissions-for-user";
const char kPermanentPermissions[] = "permanent-permissions";
const char kRunUninstallBat[] = "run-uninstall-bat";

}  // namespace switches
}  // namespace installer
}  // namespace brivo
