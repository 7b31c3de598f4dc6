/*
 * Answers profile and preferences-folder questions by asking the shell integration object it was
 * given about the installation. Every method first requires a non-empty installation folder. The
 * large-preferences folder is derived from the small one, so it fails whenever the small one does.
 */
#include "desktop/windows/crash_reporter/paths/profile_location.h"

#include "base/base_paths_win.h"
#include "base/files/file_util.h"
#include "base/path_service.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/windows/crash_reporter/paths/profile_folders.h"

namespace crash_reporter {

ProfileLocation::ProfileLocation(
    brivo::installer::ShellIntegration* installation)
    : installation_(installation) {}

bool ProfileLocation::GetInstallationFolder(base::FilePath* folder) const {
  if (installation_->install_folder().empty())
    return false;
  *folder = installation_->install_folder();
  return true;
}

bool ProfileLocation::GetDefaultProfileFolder(base::FilePath* folder) const {
  // The reporter never loads the installation's status log, so the profile
  // follows the installation folder alone.
  return !installation_->install_folder().empty() &&
         installation_->GetProfilePath(folder, false);
}

bool ProfileLocation::GetMorvanSmallPrefsFolder(base::FilePath* folder) const {
  const base::FilePath& installation = installation_->install_folder();
  if (installation.empty())
    return false;
  const bool single_profile = installation_->IsSingleProfile();
  base::FilePath app_data;
  base::FilePath candidate;
  // app_data is filled only on the multi-profile branch. The older-installation search at the end
  // is reached only on that branch, so it never sees an empty app_data.
  if (single_profile) {
    candidate = installation.Append(L"profile");
  } else {
    if (!base::PathService::Get(base::DIR_APP_DATA, &app_data))
      return false;
    // A drive root has no name of its own.
    const base::FilePath parent = installation.DirName();
    candidate = app_data.Append(L"Brivo").Append(parent == installation
                                                     ? base::FilePath(L"Brivo")
                                                     : installation.BaseName());
  }
  // Only the marker file makes the candidate count; an existing folder without it does not.
  if (base::PathExists(candidate.Append(kMorvanPreferencesFile))) {
    *folder = candidate;
    return true;
  }
  return !single_profile && FindOlderMorvanFolder(app_data, folder);
}

bool ProfileLocation::GetMorvanLargePrefsFolder(base::FilePath* folder) const {
  base::FilePath small;
  if (!GetMorvanSmallPrefsFolder(&small))
    return false;
  // The result of RebaseUserPath is not checked, so this method reports success whenever the small
  // folder was found.
  installation_->RebaseUserPath(small, folder);
  return true;
}

}  // namespace crash_reporter
