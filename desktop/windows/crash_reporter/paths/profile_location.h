// Where the browser's profile lies, found from the installation that this
// program belongs to: its installation folder, the installer's preferences
// there ("installer_prefs.json": "single_profile", "profile_path") and the
// branding's profile path template, all through the shell integration.
//
//   crash_reporter::ProfileLocation location(
//       brivo::installer::ShellIntegration::GetInstance());
//   base::FilePath profile;
//   if (location.GetDefaultProfileFolder(&profile)) ...

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_LOCATION_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_LOCATION_H_

#include "base/files/file_path.h"

namespace brivo {
namespace installer {
class ShellIntegration;
}
}  // namespace brivo

namespace crash_reporter {

class ProfileLocation {
 public:
  // |installation| is not owned and must outlive this object.
  explicit ProfileLocation(brivo::installer::ShellIntegration* installation);
  ProfileLocation(const ProfileLocation&) = delete;
  ProfileLocation& operator=(const ProfileLocation&) = delete;

  // The installation folder: the program's folder, or its parent when only
  // that holds "launcher.exe". False when there is none.
  bool GetInstallationFolder(base::FilePath* folder) const;

  // The default profile folder, not made: installation + "profile\data" for
  // a single-profile installation, else the "profile_path" template with the
  // user's name, else the branding's template under the roaming
  // application-data folder. False without an installation folder.
  bool GetDefaultProfileFolder(base::FilePath* folder) const;

  // The Morvan small-preferences folder: the installation's own ("profile"
  // for a single-profile installation, else "Brivo\<installation folder
  // name>" in the roaming application data) when it holds
  // "brivoprefs.ini"; otherwise, unless single-profile, the newest older
  // installation (FindOlderMorvanFolder).
  bool GetMorvanSmallPrefsFolder(base::FilePath* folder) const;

  // The large-preferences folder: the small one, moved from the roaming to
  // the local application data when it lies there and no "profile_path"
  // template decides the profile.
  bool GetMorvanLargePrefsFolder(base::FilePath* folder) const;

 private:
  brivo::installer::ShellIntegration* const installation_;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_PROFILE_LOCATION_H_
