#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_TERMINATION_THREAD_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_TERMINATION_THREAD_H_

#include <windows.h>
#include <wininet.h>

#include "base/callback.h"
#include "base/threading/simple_thread.h"
#include "desktop/launcher/installer/wininet/scoped_internet_handle.h"

namespace base {
class WaitableEvent;
}

namespace brivo {
namespace installer {

// "Wininet Termination": takes over the internet handle of a closed
// download, waits until WinINet has let go of it (|terminated| is signalled
// by the status callback), closes it and then runs |done|.
class WininetTerminationThread : public base::SimpleThread {
 public:
  // Bounds of the wait, beyond the downloader's receive timeout: WinINet
  // before Vista may never call back again.
  static constexpr int kWaitMs = 60000;
  static constexpr int kLegacyWaitMs = 5000;

  // |terminated| must outlive the thread.
  WininetTerminationThread(ScopedInternetHandle internet,
                           base::WaitableEvent* terminated,
                           const base::Closure& done);
  ~WininetTerminationThread() override;

  void Run() override;

 private:
  ScopedInternetHandle internet_;
  base::WaitableEvent* terminated_;
  base::Closure done_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_TERMINATION_THREAD_H_
