#ifndef BASE_PROCESS_KILL_H_
#define BASE_PROCESS_KILL_H_

#include "base/process/process_handle.h"

namespace base {

// How a process ended; the numbers are part of the interface.
enum TerminationStatus {
  TERMINATION_STATUS_NORMAL_TERMINATION = 0,    // Exit code 0.
  TERMINATION_STATUS_ABNORMAL_TERMINATION = 1,  // Ended with STILL_ACTIVE.
  TERMINATION_STATUS_PROCESS_WAS_KILLED = 2,    // Exit code 1 and the like.
  TERMINATION_STATUS_PROCESS_CRASHED = 3,       // Any other exit code.
  TERMINATION_STATUS_STILL_RUNNING = 4,
};

// The termination status of |handle|; its exit code goes to |exit_code| (may
// be null). A running process gives TERMINATION_STATUS_STILL_RUNNING with
// exit code WAIT_TIMEOUT (258). When the exit code cannot be read, normal
// termination with exit code 0.
TerminationStatus GetTerminationStatus(ProcessHandle handle, int* exit_code);

}  // namespace base

#endif  // BASE_PROCESS_KILL_H_
