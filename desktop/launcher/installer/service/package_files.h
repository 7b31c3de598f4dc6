// The files of an unpacked installer package that the installer finds by
// name. The package fetcher writes some of them; the installer run from the
// package reads them from its own folder, which it also takes for an install
// folder (the launcher is there). Partner content never takes one of these
// names.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_PACKAGE_FILES_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_PACKAGE_FILES_H_

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// The package's files, copied into the installation subfolder, one a line.
extern const wchar_t kFilesListName[];  // "files_list"
// The package's files copied into the install folder itself; may be absent.
extern const wchar_t kRootFilesListName[];  // "root_files_list"
// The package's own installer, started as the backend.
extern const wchar_t kPackageInstallerName[];  // "installer.exe"
// Preferences the package brings ("welcome-url").
extern const wchar_t kInstallerPrefsIncludeFileName[];
// The pref default overrides, installed beside the launcher.
extern const wchar_t kPrefDefaultOverridesFileName[];
// The server's tracking data, installed beside the launcher.
extern const wchar_t kTrackingDataFileName[];  // "server_tracking_data"

// Whether the installer reads a file of this name from a package folder:
// one of the names above, the browser executable, the launcher, or an
// installation's preferences or install log. Letter case does not count.
bool IsPackageFileName(const base::string16& name);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_PACKAGE_FILES_H_
