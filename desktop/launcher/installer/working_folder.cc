/*
 * Picks a folder where the installer can keep and run files. It tries the temp folder, then
 * Downloads, then home, then the executable's folder. In each candidate it creates a subfolder
 * named by the caller. When an executable is given, a copy of it must launch there with the
 * version switch before the folder is accepted.
 */
#include "desktop/launcher/installer/working_folder.h"

#include <windows.h>

#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

// FOLDERID_Downloads.
const GUID kDownloadsFolder = {
    0x374DE290,
    0x123F,
    0x4565,
    {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};

constexpr int kTestRunTimeoutSeconds = 60;

}  // namespace

bool ChooseWorkingFolder(const base::string16& folder_name,
                         const base::FilePath& executable,
                         base::FilePath* folder) {
  // The || short-circuits, so the first candidate that passes sets *folder and the later ones are
  // never tried.
  return TryPathServiceFolder(folder_name, executable, base::DIR_TEMP,
                              folder) ||
         TryDownloadsFolder(folder_name, executable, folder) ||
         TryPathServiceFolder(folder_name, executable, base::DIR_HOME,
                              folder) ||
         TryPathServiceFolder(folder_name, executable, base::DIR_EXE, folder);
}

bool TryWorkingFolder(const base::string16& folder_name,
                      const base::FilePath& executable,
                      const base::FilePath& candidate,
                      base::FilePath* folder) {
  const base::FilePath path = candidate.Append(folder_name);
  // An existing folder is reused as it is; only a missing one is created.
  if (!base::DirectoryExists(path) && !base::CreateDirectory(path)) {
    VLOG(1) << "Cannot create the working folder " << path.value();
    return false;
  }
  // An empty executable skips the run test, so any folder that exists or can be created is
  // accepted.
  if (!executable.empty() && !TestRunInFolder(executable, path)) {
    LOG(WARNING) << "Programs cannot run in " << path.value();
    ::RemoveDirectoryW(path.value().c_str());
    return false;
  }
  *folder = path;
  return true;
}

bool TestRunInFolder(const base::FilePath& executable,
                     const base::FilePath& folder) {
  const base::FilePath copy = folder.Append(executable.BaseName());
  if (!base::CopyFile(executable, copy)) {
    // A full disk, most often: said here, while the log can still be
    // written.
    LOG(WARNING) << "Cannot copy the installer into " << folder.value()
                 << " (error " << ::GetLastError() << ")";
    return false;
  }
  base::CommandLine command_line(copy);
  command_line.AppendSwitch(switches::kVersion);
  base::LaunchOptions options;
  options.start_hidden = true;
  base::Process process = base::LaunchProcess(command_line, options);
  // Success means only that the process started; its exit code is never read.
  const bool started = process.IsValid();
  // The copy only prints its version; one that hangs does not hold the
  // installer up.
  if (started &&
      !process.WaitForExitWithTimeout(
          base::TimeDelta::FromSeconds(kTestRunTimeoutSeconds), nullptr)) {
    // A copy still running after 60 seconds is killed with exit code 1, and the wait lets the
    // delete below find the file free.
    process.Terminate(1, true);
  }
  // The copy is deleted whether or not it started.
  base::DeleteFile(copy, false);
  return started;
}

bool TryDownloadsFolder(const base::string16& folder_name,
                        const base::FilePath& executable,
                        base::FilePath* folder) {
  base::FilePath downloads;
  if (!GetKnownFolder(kDownloadsFolder, nullptr, &downloads))
    return false;
  return TryWorkingFolder(folder_name, executable, downloads, folder);
}

bool TryPathServiceFolder(const base::string16& folder_name,
                          const base::FilePath& executable,
                          int key,
                          base::FilePath* folder) {
  base::FilePath candidate;
  // A key PathService cannot resolve just moves on to the next candidate.
  if (!base::PathService::Get(key, &candidate))
    return false;
  return TryWorkingFolder(folder_name, executable, candidate, folder);
}

}  // namespace installer
}  // namespace brivo
