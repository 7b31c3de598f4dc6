// The paths an install log names, joined to the folder they belong to. A log
// may come from an older version or be edited by hand, so an entry that
// would lead out of its folder (absolute, drive, "..", stream, device name)
// is refused rather than followed.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_INSTALL_LOG_PATHS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_INSTALL_LOG_PATHS_H_

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// |folder| + |entry| ('/' read as '\'); false, logging the entry, when the
// entry is not a safe relative path.
bool ResolveInstallLogEntry(const base::FilePath& folder,
                            const base::FilePath& entry,
                            base::FilePath* out);

// The folder of an installation's files: |install_path| + |subfolder|, or
// the install path itself for an empty subfolder (older logs have none).
bool ResolveInstallationFolder(const base::FilePath& install_path,
                               const base::string16& subfolder,
                               base::FilePath* out);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_INSTALL_LOG_PATHS_H_
