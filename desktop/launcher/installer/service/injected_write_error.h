// Writes of the installer that its test build can make fail, as a full disk
// fails them, to show what a run does then. The shipped build never fails
// one.
//
//   if (const DWORD error = InjectedWriteError(InjectableWrite::kStatusLog)) {
//     ::SetLastError(error);
//     return false;  // As the write itself would have failed.
//   }

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_INJECTED_WRITE_ERROR_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_INJECTED_WRITE_ERROR_H_

#include <windows.h>

namespace brivo {
namespace installer {

enum class InjectableWrite {
  // "installation_status.xml".
  kStatusLog,
  // The uninstall's clean-up batch file "k.bat".
  kUninstallBatch,
};

// ERROR_SUCCESS; in the test build, the error a ScopedWriteFaultForTesting
// injects into |write|.
DWORD InjectedWriteError(InjectableWrite write);

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// Test seam of the test build only: while one lives, every |write| of this
// process fails with |error| (ERROR_DISK_FULL by default). Not thread-safe.
class ScopedWriteFaultForTesting {
 public:
  explicit ScopedWriteFaultForTesting(InjectableWrite write,
                                      DWORD error = ERROR_DISK_FULL);
  ScopedWriteFaultForTesting(const ScopedWriteFaultForTesting&) = delete;
  ScopedWriteFaultForTesting& operator=(const ScopedWriteFaultForTesting&) =
      delete;
  ~ScopedWriteFaultForTesting();

  // How many writes it failed.
  size_t failed() const { return failed_; }

 private:
  friend DWORD brivo::installer::InjectedWriteError(InjectableWrite write);

  const InjectableWrite write_;
  const DWORD error_;
  size_t failed_ = 0;
  ScopedWriteFaultForTesting* const previous_;
};

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_INJECTED_WRITE_ERROR_H_
