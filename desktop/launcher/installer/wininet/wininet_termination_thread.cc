#include "desktop/launcher/installer/wininet/wininet_termination_thread.h"

#include <versionhelpers.h>

#include "base/logging.h"

namespace brivo {
namespace installer {

WininetTerminationThread::WininetTerminationThread(HINTERNET internet,
                                                   HANDLE terminated)
    : base::SimpleThread("Wininet Termination"),
      internet_(internet),
      terminated_(terminated) {}

WininetTerminationThread::~WininetTerminationThread() = default;

void WininetTerminationThread::Run() {
  if (IsWindowsVistaOrGreater()) {
    LOG(INFO) << "Waiting for WinINET to finish";
    WaitForSingleObject(terminated_, INFINITE);
  } else if (WaitForSingleObject(terminated_, 5000) != WAIT_OBJECT_0) {
    InternetSetStatusCallbackW(internet_, nullptr);
  }
  InternetCloseHandle(internet_);
}

}  // namespace installer
}  // namespace brivo
