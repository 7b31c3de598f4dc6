#include "desktop/launcher/installer/wininet/wininet_termination_thread.h"

#include <utility>

#include "base/logging.h"
#include "base/synchronization/waitable_event.h"
#include "base/win/windows_version.h"

namespace brivo {
namespace installer {

WininetTerminationThread::WininetTerminationThread(
    ScopedInternetHandle internet,
    base::WaitableEvent* terminated,
    const base::Closure& done)
    : base::SimpleThread("Wininet Termination"),
      internet_(std::move(internet)),
      terminated_(terminated),
      done_(done) {}

WininetTerminationThread::~WininetTerminationThread() = default;

void WininetTerminationThread::Run() {
  // Every wait is bounded: a download that never calls back again must not
  // hold up the next one or the end of the process for ever.
  if (base::win::GetVersion() >= base::win::VERSION_VISTA) {
    LOG(INFO) << "Waiting for WinINET to finish";
    if (!terminated_->TimedWait(base::TimeDelta::FromMilliseconds(kWaitMs)))
      LOG(WARNING) << "WinINET did not finish in time";
  } else if (!terminated_->TimedWait(
                 base::TimeDelta::FromMilliseconds(kLegacyWaitMs))) {
    InternetSetStatusCallbackW(internet_.Get(), nullptr);
  }
  internet_.Close();
  if (!done_.is_null())
    done_.Run();
}

}  // namespace installer
}  // namespace brivo
