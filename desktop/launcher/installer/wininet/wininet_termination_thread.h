#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_TERMINATION_THREAD_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_TERMINATION_THREAD_H_

#include <windows.h>
#include <wininet.h>

#include "base/threading/simple_thread.h"

namespace brivo {
namespace installer {

// Waits until WinINet has let go of a closed connection's internet handle
// (|terminated| signalled from the status callback), then closes it.
class WininetTerminationThread : public base::SimpleThread {
 public:
  WininetTerminationThread(HINTERNET internet, HANDLE terminated);
  ~WininetTerminationThread() override;

  void Run() override;

 private:
  HINTERNET internet_;
  HANDLE terminated_;  // Not owned.
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_TERMINATION_THREAD_H_
