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
// case.
base::string16 GetLogFileName(const base::Time::Exploded& local_time);

// This run's log file in the installer's folder under the temporary folder
// (made when missing); the bare file name when that folder cannot be had.
base::FilePath GetLogFilePath();

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_LOG_FILE_H_
