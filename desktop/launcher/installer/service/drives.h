// The machine's drives as the installer looks at them: which letters exist,
// what kind of drive each is, whether it holds readable media, and how much
// room is left on it. Tests put a machine of their own in place of the real
// one.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_DRIVES_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_DRIVES_H_

#include <windows.h>

#include <stdint.h>

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

class Drives {
 public:
  Drives();
  Drives(const Drives&) = delete;
  Drives& operator=(const Drives&) = delete;
  virtual ~Drives();

  // The real drives (in the test build, the test's while a
  // ScopedDrivesForTesting lives).
  static Drives* Get();

  // GetLogicalDrives: bit 0 is A:.
  virtual DWORD GetLogicalDriveMask();
  // GetDriveTypeW of a root such as "C:\".
  virtual UINT GetDriveType(const base::string16& root);
  // Whether the drive's media can be read now: IOCTL_STORAGE_CHECK_VERIFY2
  // succeeds or reports a media change.
  virtual bool IsReady(wchar_t letter);
  // The volume that holds |path| (an existing file or folder): its root as
  // the system names it, the bytes this user may still write there, and
  // its allocation unit. False when the system cannot tell.
  virtual bool GetAvailableSpace(const base::string16& path,
                                 base::string16* volume,
                                 int64_t* free_bytes,
                                 int64_t* cluster_bytes);
};

#if defined(INSTALLER_TEST_SEAMS)
// Test seam of the test build only: makes Drives::Get() return |drives|
// while it lives; not thread-safe.
class ScopedDrivesForTesting {
 public:
  explicit ScopedDrivesForTesting(Drives* drives);
  ScopedDrivesForTesting(const ScopedDrivesForTesting&) = delete;
  ScopedDrivesForTesting& operator=(const ScopedDrivesForTesting&) = delete;
  ~ScopedDrivesForTesting();

 private:
  Drives* previous_;
};
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_DRIVES_H_
