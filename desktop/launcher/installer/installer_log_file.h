// Names the installer derives from the product name: its folder under the
// temporary folder and the log file of one run.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_LOG_FILE_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_LOG_FILE_H_

#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/time/time.h"

namespace brivo {
namespace installer {

// |format| with every "%s" replaced by the product name (ASCII lower case
// with |lower_case|). The name is read once per process.
std::string FormatWithProductName(const std::string& format, bool lower_case);

// "<product> Installer".
base::string16 GetInstallerFolderName();

// "<product>_installer_YYYYMMDDhhmmss.log" for |local_time|, product in lower
// case; with a |sequence| above 0, "..._YYYYMMDDhhmmss_<sequence>.log".
base::string16 GetLogFileName(const base::Time::Exploded& local_time,
                              int sequence = 0);

// Creates a new, empty log file in |folder| for |local_time| and returns its
// path: the plain name, or when another process (the front end and its
// backends start within one second) has taken it, the first free name with
// a sequence number. Never opens an existing file. Empty when none could be
// created.
base::FilePath CreateLogFile(const base::FilePath& folder,
                             const base::Time::Exploded& local_time);

// This run's log file, new and of this process alone, in the installer's
// folder under the temporary folder (made when missing); the bare file name
// when that folder cannot be had or holds no free name.
base::FilePath GetLogFilePath();

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_LOG_FILE_H_
