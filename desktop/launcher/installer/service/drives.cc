/*
 * Reads drive facts from the Win32 API through virtual methods, so a subclass can stand in for the
 * machine. Callers take the instance from Drives::Get(). In the test build, a
 * ScopedDrivesForTesting puts its own subclass there for as long as it lives, and the one before
 * it comes back when it ends.
 */
#include "desktop/launcher/installer/service/drives.h"

#include <winioctl.h>

#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

#if defined(INSTALLER_TEST_SEAMS)
namespace {
Drives* g_drives_for_testing = nullptr;
}  // namespace
#endif

Drives::Drives() = default;

Drives::~Drives() = default;

// static
Drives* Drives::Get() {
  // The real instance is made once, on the first call, and never deleted. The test override is
  // checked on every call, so the real one exists even while a test one is in place.
  static Drives* real = new Drives;
#if defined(INSTALLER_TEST_SEAMS)
  if (g_drives_for_testing)
    return g_drives_for_testing;
#endif
  return real;
}

DWORD Drives::GetLogicalDriveMask() {
  return ::GetLogicalDrives();
}

UINT Drives::GetDriveType(const base::string16& root) {
  return ::GetDriveTypeW(root.c_str());
}

bool Drives::IsReady(wchar_t letter) {
  const wchar_t device[] = {L'\\', L'\\', L'.', L'\\', letter, L':', L'\0'};
  base::win::ScopedHandle drive(
      ::CreateFileW(device, FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    0, nullptr));
  if (!drive.IsValid())
    return false;
  DWORD returned = 0;
  if (::DeviceIoControl(drive.Get(), IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0,
                        nullptr, 0, &returned, nullptr)) {
    return true;
  }
  // A media change makes the check fail even though media is now in the drive, so it counts as
  // ready.
  return ::GetLastError() == ERROR_MEDIA_CHANGED;
}

bool Drives::GetAvailableSpace(const base::string16& path,
                               base::string16* volume,
                               int64_t* free_bytes,
                               int64_t* cluster_bytes) {
  wchar_t root[MAX_PATH + 1] = {};
  ULARGE_INTEGER available = {};
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0,
        clusters = 0;
  // GetDiskFreeSpaceW needs the volume root, so the root is found first. When any call fails, no
  // output is written.
  if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1) ||
      !::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr) ||
      !::GetDiskFreeSpaceW(root, &sectors_per_cluster, &bytes_per_sector,
                           &free_clusters, &clusters)) {
    return false;
  }
  *volume = root;
  *free_bytes = static_cast<int64_t>(available.QuadPart);
  *cluster_bytes =
      static_cast<int64_t>(sectors_per_cluster) * bytes_per_sector;
  return true;
}

#if defined(INSTALLER_TEST_SEAMS)
ScopedDrivesForTesting::ScopedDrivesForTesting(Drives* drives)
    : previous_(g_drives_for_testing) {
  g_drives_for_testing = drives;
}

ScopedDrivesForTesting::~ScopedDrivesForTesting() {
  // Restores the override that was in place before, so nested scopes unwind in order.
  g_drives_for_testing = previous_;
}
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
