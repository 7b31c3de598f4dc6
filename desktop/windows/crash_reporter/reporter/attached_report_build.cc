#include "desktop/windows/crash_reporter/reporter/attached_report_build.h"

#include <atomic>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/worker_pool.h"
#include "base/time/time.h"

namespace crash_reporter {

namespace {

std::atomic<void (*)()> g_build_gate{nullptr};

// Attaches as debugger to a crashed process, so that it stays still;
// detaches on destruction. Windows ties the attachment to the attaching
// thread: the object must be destroyed on the thread that made it.
class ScopedDebuggerAttach {
 public:
  explicit ScopedDebuggerAttach(DWORD process_id) : process_id_(process_id) {
    attached_ = ::DebugActiveProcess(process_id) != FALSE;
    if (!attached_) {
      PLOG(WARNING) << "DebugActiveProcess failed";
      return;
    }
    ::DebugSetProcessKillOnExit(FALSE);
  }
  ScopedDebuggerAttach(const ScopedDebuggerAttach&) = delete;
  ScopedDebuggerAttach& operator=(const ScopedDebuggerAttach&) = delete;
  ~ScopedDebuggerAttach() {
    if (!attached_)
      return;
    // Continue the events of the attachment (among them the attach
    // breakpoint) so that none is left to the process after detaching.
    DEBUG_EVENT event;
    while (::WaitForDebugEvent(&event, 0)) {
      if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT &&
          event.u.CreateProcessInfo.hFile) {
        ::CloseHandle(event.u.CreateProcessInfo.hFile);
      } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT &&
                 event.u.LoadDll.hFile) {
        ::CloseHandle(event.u.LoadDll.hFile);
      }
      ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
    }
    if (!::DebugActiveProcessStop(process_id_))
      PLOG(WARNING) << "DebugActiveProcessStop failed";
  }

 private:
  const DWORD process_id_;
  bool attached_ = false;
};

// One build, shared by the waiting thread and the pool thread; whichever
// lets go last frees it. The result is read only after |done| was seen set.
class ReportBuild : public base::RefCountedThreadSafe<ReportBuild> {
 public:
  explicit ReportBuild(const ReportBuilder& build)
      : build_(build), done_(true, false) {}
  ReportBuild(const ReportBuild&) = delete;
  ReportBuild& operator=(const ReportBuild&) = delete;

  void Run() {
    built_ = build_.Run(&report_);
    if (void (*gate)() = g_build_gate.load())
      gate();
    done_.Signal();
  }

  // Waits at most |timeout_ms|; true when the build ended, with its result.
  bool WaitForResult(DWORD timeout_ms, bool* built, std::string* report) {
    if (!done_.TimedWait(base::TimeDelta::FromMilliseconds(timeout_ms)))
      return false;
    *built = built_;
    report->swap(report_);
    return true;
  }

 private:
  friend class base::RefCountedThreadSafe<ReportBuild>;
  ~ReportBuild() = default;

  const ReportBuilder build_;
  base::WaitableEvent done_;
  bool built_ = false;
  std::string report_;
};

}  // namespace

bool BuildReportWhileAttached(DWORD process_id,
                              const ReportBuilder& build,
                              DWORD timeout_ms,
                              std::string* report) {
  ScopedDebuggerAttach attach(process_id);
  scoped_refptr<ReportBuild> job(new ReportBuild(build));
  if (!base::WorkerPool::PostTask(FROM_HERE,
                                  base::Bind(&ReportBuild::Run, job), true)) {
    LOG(WARNING) << "Cannot start the text report of process " << process_id;
    return false;
  }
  bool built = false;
  if (!job->WaitForResult(timeout_ms, &built, report)) {
    LOG(WARNING) << "The text report of process " << process_id
                 << " took more than " << timeout_ms
                 << " ms: detaching from it without the report";
    return false;
  }
  return built;
}

void SetReportBuildGateForTesting(void (*gate)()) {
  g_build_gate = gate;
}

}  // namespace crash_reporter
