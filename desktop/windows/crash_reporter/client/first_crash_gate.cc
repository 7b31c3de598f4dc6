/*
 * Ends the process after a single reported failure, using a state kept under lock_: kOpen goes to
 * kReporting and then kEnded, or kOpen goes to kExiting, from which only the exiting thread can
 * still report. The lock is always released before waiting or ending the process. Other threads
 * wait on report_over_ or the reporting thread's handle, bounded by report_wait_ms_.
 */
#include "desktop/windows/crash_reporter/client/first_crash_gate.h"

#include "desktop/windows/crash_reporter/common/runtime_failure.h"

namespace crash_reporter {

// Manual-reset and unset, so once End sets it, every current and later waiter passes at once.
FirstCrashGate::FirstCrashGate(DWORD report_wait_ms)
    : report_wait_ms_(report_wait_ms),
      report_over_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  ::InitializeCriticalSection(&lock_);
}

FirstCrashGate::~FirstCrashGate() {
  ::DeleteCriticalSection(&lock_);
  if (reporting_thread_)
    ::CloseHandle(reporting_thread_);
  if (report_over_)
    ::CloseHandle(report_over_);
}

// Example: thread A passes in kOpen, and the state becomes kReporting with owner A. Thread B's
// Pass then waits for A's report and ends with A's exit code.
bool FirstCrashGate::Pass(DWORD exit_code) {
  const DWORD thread_id = ::GetCurrentThreadId();
  ::EnterCriticalSection(&lock_);
  const State state = state_;
  const DWORD owner = thread_id_;
  // The exiting thread's own failure (in an exit routine or a destructor)
  // is reported: nothing cuts it short.
  if (state == State::kOpen ||
      (state == State::kExiting && owner == thread_id)) {
    state_ = State::kReporting;
    exit_code_ = exit_code;
    thread_id_ = thread_id;
    // A SYNCHRONIZE handle lets waiters stop when the reporting thread ends. If OpenThread fails,
    // it is null and only the event is waited on.
    reporting_thread_ = ::OpenThread(SYNCHRONIZE, FALSE, thread_id);
    ::LeaveCriticalSection(&lock_);
    return true;
  }
  ::LeaveCriticalSection(&lock_);
  // Another thread failing during exit ends the process at once with its own code.
  if (state == State::kExiting)
    EndProcessAfterFailure(exit_code);
  EndAfterReport(state == State::kReporting, owner);
}

void FirstCrashGate::End() {
  ::EnterCriticalSection(&lock_);
  state_ = State::kEnded;
  const DWORD exit_code = exit_code_;
  ::LeaveCriticalSection(&lock_);
  if (report_over_)
    ::SetEvent(report_over_);
  EndProcessAfterFailure(exit_code);
}

void FirstCrashGate::OnProcessExit() {
  const DWORD thread_id = ::GetCurrentThreadId();
  ::EnterCriticalSection(&lock_);
  const State state = state_;
  const DWORD owner = thread_id_;
  if (state == State::kOpen) {
    state_ = State::kExiting;
    thread_id_ = thread_id;
  }
  ::LeaveCriticalSection(&lock_);
  if (state == State::kReporting || state == State::kEnded)
    EndAfterReport(state == State::kReporting, owner);
}

void FirstCrashGate::EndAfterReport(bool report_under_way,
                                    DWORD reporting_thread_id) {
  ::EnterCriticalSection(&lock_);
  const DWORD exit_code = exit_code_;
  const HANDLE reporting_thread = reporting_thread_;
  ::LeaveCriticalSection(&lock_);
  // The reporting thread itself failing again would wait for itself. A
  // reporting thread that is gone (the process's exit ended it) reports no
  // more.
  if (report_under_way && reporting_thread_id != ::GetCurrentThreadId() &&
      report_over_) {
    // Returns on report over, reporting thread gone, or timeout. The result is ignored because the
    // process ends in every case.
    if (reporting_thread) {
      const HANDLE handles[] = {report_over_, reporting_thread};
      ::WaitForMultipleObjects(2, handles, FALSE, report_wait_ms_);
    } else {
      ::WaitForSingleObject(report_over_, report_wait_ms_);
    }
  }
  EndProcessAfterFailure(exit_code);
}

}  // namespace crash_reporter
