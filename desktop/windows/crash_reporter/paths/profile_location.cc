#include "desktop/windows/crash_reporter/paths/profile_location.h"

namespace crash_reporter {

bool GetInstallationFolder(base::FilePath* folder) {
  return false;
}

bool GetDefaultProfileFolder(base::FilePath* folder) {
  return false;
}

bool GetMorvanSmallPrefsFolder(base::FilePath* folder) {
  return false;
}

bool GetMorvanLargePrefsFolder(base::FilePath* folder) {
  return false;
}

}  // namespace crash_reporter
