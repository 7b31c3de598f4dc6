// Lets one failure of the process be reported and then ends the process with
// that failure's code, whatever became of the report. Every other failure,
// and the process's own exit, waits only while that report is under way.
//
//   if (gate.Pass(code)) {
//     ... report the failure ...
//     gate.End();
//   }
//
// Waiting holds nothing: the process ends through TerminateProcess, which
// needs no lock that a stopped thread could hold (the heap's, the loader's).

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_FIRST_CRASH_GATE_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_FIRST_CRASH_GATE_H_

#include <windows.h>

namespace crash_reporter {

class FirstCrashGate {
 public:
  // A report under way is waited for at most |report_wait_ms|.
  explicit FirstCrashGate(DWORD report_wait_ms);
  FirstCrashGate(const FirstCrashGate&) = delete;
  FirstCrashGate& operator=(const FirstCrashGate&) = delete;
  ~FirstCrashGate();

  // True for the failure to report, which then calls End(); the process
  // ends with |exit_code|. Returns only then: any other failure ends the
  // process with the reported failure's code once its report is over (at
  // most |report_wait_ms| later), or at once when that report is over or
  // the failing thread is the reporting one. A failure of another thread
  // while the process exits ends it at once with |exit_code|, unreported:
  // the exit would cut a report short.
  bool Pass(DWORD exit_code);

  // The report of the failure that passed is over, made or not.
  [[noreturn]] void End();

  // The process begins to exit (an atexit routine): with a report under
  // way, waits for it (at most |report_wait_ms|, and not once the reporting
  // thread is gone) and ends the process with that failure's code; after
  // one, ends it at once. Otherwise returns, and only a failure of this same
  // thread is still reported.
  void OnProcessExit();

 private:
  enum class State { kOpen, kReporting, kEnded, kExiting };

  // Waits while another thread reports, then ends the process with the
  // reported failure's code.
  [[noreturn]] void EndAfterReport(bool report_under_way,
                                   DWORD reporting_thread_id);

  const DWORD report_wait_ms_;
  // Guards the fields below it; never held while waiting or reporting.
  CRITICAL_SECTION lock_;
  State state_ = State::kOpen;
  DWORD exit_code_ = 0;
  // The reporting thread, or the exiting one.
  DWORD thread_id_ = 0;
  HANDLE reporting_thread_ = nullptr;
  // Set when the report is over.
  HANDLE report_over_ = nullptr;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_FIRST_CRASH_GATE_H_
