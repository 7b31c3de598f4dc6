// The working folder into which the installer front ends download and
// unpack the package: the first candidate folder where the installer's own
// executable can be started.

#ifndef DESKTOP_LAUNCHER_INSTALLER_WORKING_FOLDER_H_
#define DESKTOP_LAUNCHER_INSTALLER_WORKING_FOLDER_H_

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// Tries, in order, the temporary folder, the user's Downloads folder, the
// user's home folder and the executable's folder, each with |folder_name|
// appended (see TryWorkingFolder).
bool ChooseWorkingFolder(const base::string16& folder_name,
                         const base::FilePath& executable,
                         base::FilePath* folder);

// |folder| = |candidate| + |folder_name|, made when missing. Unless
// |executable| is empty, a copy of it must start there (TestRunInFolder);
// when it does not, the folder is removed again if empty.
bool TryWorkingFolder(const base::string16& folder_name,
                      const base::FilePath& executable,
                      const base::FilePath& candidate,
                      base::FilePath* folder);

// Copies |executable| into |folder|, starts the copy with "--version" and
// waits for it, then deletes it. True when the copy could be started.
bool TestRunInFolder(const base::FilePath& executable,
                     const base::FilePath& folder);

// TryWorkingFolder in the user's Downloads folder; false when the system
// cannot name it.
bool TryDownloadsFolder(const base::string16& folder_name,
                        const base::FilePath& executable,
                        base::FilePath* folder);

// TryWorkingFolder in the folder of a path-service key.
bool TryPathServiceFolder(const base::string16& folder_name,
                          const base::FilePath& executable,
                          int key,
                          base::FilePath* folder);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WORKING_FOLDER_H_
