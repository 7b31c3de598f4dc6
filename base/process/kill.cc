#include "base/process/kill.h"

#include "base/logging.h"

namespace base {

namespace {

// Exit codes that mean someone ended the process on purpose.
const DWORD kDebuggerTerminateProcess = 0x40010004;  // DBG_TERMINATE_PROCESS
const DWORD kStatusControlCExit = 0xC000013A;        // STATUS_CONTROL_C_EXIT
const DWORD kStatusDebuggerInactive = 0xC0000354;

}  // namespace

TerminationStatus GetTerminationStatus(ProcessHandle handle, int* exit_code) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(handle, &code)) {
    // Without the exit code nothing better is known: count it as normal.
    DPLOG(ERROR) << "GetExitCodeProcess() failed";
    if (exit_code)
      *exit_code = 0;
    return TERMINATION_STATUS_NORMAL_TERMINATION;
  }

  if (code == STILL_ACTIVE) {
    // Either still running, or it really exited with this code.
    if (::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) {
      if (exit_code)
        *exit_code = static_cast<int>(code);
      return TERMINATION_STATUS_ABNORMAL_TERMINATION;
    }
    if (exit_code)
      *exit_code = WAIT_TIMEOUT;
    return TERMINATION_STATUS_STILL_RUNNING;
  }

  if (exit_code)
    *exit_code = static_cast<int>(code);

  switch (code) {
    case 0:
      return TERMINATION_STATUS_NORMAL_TERMINATION;
    case 1:  // What Process::Terminate and the task manager use.
    case kDebuggerTerminateProcess:
    case kStatusControlCExit:
    case kStatusDebuggerInactive:
      return TERMINATION_STATUS_PROCESS_WAS_KILLED;
    default:
      return TERMINATION_STATUS_PROCESS_CRASHED;
  }
}

}  // namespace base
