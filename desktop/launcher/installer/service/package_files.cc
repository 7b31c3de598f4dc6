/*
 * Defines the fixed file names of an unpacked package. IsPackageFileName matches a name against
 * these, against constants shared with the shell integration, and against the browser executable's
 * name, ignoring letter case.
 */
#include "desktop/launcher/installer/service/package_files.h"

#include "base/files/file_path.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

const wchar_t kFilesListName[] = L"files_list";
const wchar_t kRootFilesListName[] = L"root_files_list";
const wchar_t kPackageInstallerName[] = L"installer.exe";
const wchar_t kInstallerPrefsIncludeFileName[] =
    L"installer_prefs_include.json";
const wchar_t kPrefDefaultOverridesFileName[] = L"pref_default_overrides";
const wchar_t kTrackingDataFileName[] = L"server_tracking_data";

// Example: "FILES_LIST" and "Launcher.EXE" both match. An empty name matches only if one of the
// compared names is empty.
bool IsPackageFileName(const base::string16& name) {
  static const wchar_t* const kNames[] = {
      kFilesListName,
      kRootFilesListName,
      kPackageInstallerName,
      kInstallerPrefsIncludeFileName,
      kPrefDefaultOverridesFileName,
      kTrackingDataFileName,
      kLauncherFileName,
      // Read by the shell integration of a process that runs beside the
      // launcher.
      kInstallerPrefsFileName,
      kInstallStatusFileName,
  };
  for (const wchar_t* known : kNames) {
    if (base::FilePath::CompareEqualIgnoreCase(name, known))
      return true;
  }
  // Checked separately because the executable name comes from a call rather than a constant.
  return base::FilePath::CompareEqualIgnoreCase(name, GetExecutableName());
}

}  // namespace installer
}  // namespace brivo
