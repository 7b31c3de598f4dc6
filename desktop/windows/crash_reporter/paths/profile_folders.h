// Profile folders that do not depend on this program's installation: the
// white-label sandbox profile of the current user, and the preferences
// folder of an older installation.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_FOLDERS_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_FOLDERS_H_

#include "base/files/file_path.h"

namespace crash_reporter {

// The file that marks a small-preferences folder.
extern const wchar_t kMorvanPreferencesFile[];  // "brivoprefs.ini"

// "C:\pelko! sandbox\<user SID>\drvmoor\C\drvmoor_profile\Default" for the
// user of this process's token, whether it exists or not. False when the
// token or its SID cannot be read.
bool GetSandboxProfileFolder(base::FilePath* path);

// The small-preferences folder of an older installation: of |app_data| +
// "Brivo\Brivo" and |app_data| + "Brivo\Brivo x64", the one whose
// "brivoprefs.ini" exists, or was modified later when both exist (the x64
// one on a tie). False when neither exists.
bool FindOlderMorvanFolder(const base::FilePath& app_data,
                           base::FilePath* folder);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_FOLDERS_H_
