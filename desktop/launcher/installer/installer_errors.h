// Error codes that installer runs report to their observers and that the
// front ends show on the error page.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_ERRORS_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_ERRORS_H_

namespace brivo {
namespace installer {

enum InstallerError {
  kErrorPackageDownload = 37048,
  kErrorPackageUnpack = 37049,
  kErrorGeneral = 37050,
  kErrorInstallerMutexHeld = 37052,
  kErrorInvalidSettingsOperation = 37053,
  kErrorFolderCreation = 37054,
  kErrorNoWriteAccess = 37055,
  kErrorElevation = 37056,
  kErrorFileCopy = 37057,
  kErrorBrowserInUse = 37058,
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_ERRORS_H_
