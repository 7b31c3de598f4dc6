#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_SCOPED_INTERNET_HANDLE_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_SCOPED_INTERNET_HANDLE_H_

#include <windows.h>
#include <wininet.h>

#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

// WinINet's handles, closed with InternetCloseHandle. They are no kernel
// objects: the process's handle verifier does not track them.
class InternetHandleTraits {
 public:
  using Handle = HINTERNET;
  static bool CloseHandle(HINTERNET handle) {
    return InternetCloseHandle(handle) != FALSE;
  }
  static bool IsHandleValid(HINTERNET handle) { return handle != nullptr; }
  static HINTERNET NullHandle() { return nullptr; }
};

class UntrackedInternetHandleTraits {
 public:
  using Handle = HINTERNET;
  static void StartTracking(HINTERNET, const void*, const void*,
                            const void*) {}
  static void StopTracking(HINTERNET, const void*, const void*,
                           const void*) {}
};

using ScopedInternetHandle =
    base::win::GenericScopedHandle<InternetHandleTraits,
                                   UntrackedInternetHandleTraits>;

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_SCOPED_INTERNET_HANDLE_H_
