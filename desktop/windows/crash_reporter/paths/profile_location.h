// Where the browser's profile lies, found from the installation that this
// program belongs to: the installation folder, its installer preferences
// ("installer_prefs.json") and the branding's profile path template.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_LOCATION_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_LOCATION_H_

#include "base/files/file_path.h"

namespace crash_reporter {

// The installation folder; false when it is empty.
bool GetInstallationFolder(base::FilePath* folder);
// The default profile folder, not made; false without an installation
// folder.
bool GetDefaultProfileFolder(base::FilePath* folder);
// The Morvan small- and large-preferences folders of the installation.
bool GetMorvanSmallPrefsFolder(base::FilePath* folder);
bool GetMorvanLargePrefsFolder(base::FilePath* folder);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_LOCATION_H_
