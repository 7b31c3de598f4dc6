#ifndef BASE_PROCESS_PROCESS_H_
#define BASE_PROCESS_PROCESS_H_

#include "base/process/process_handle.h"
#include "base/time/time.h"
#include "base/win/scoped_handle.h"

namespace base {

// A process: either the current one (no handle is held; Handle() gives the
// pseudo-handle) or another one whose handle this object owns. Move-only.
class Process {
 public:
  // Takes ownership of |handle| (may be null: an invalid object). Passing the
  // current process's pseudo-handle is fatal: use Current().
  explicit Process(ProcessHandle handle = kNullProcessHandle);
  Process(Process&& other);
  Process& operator=(Process&& other);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  static Process Current();

  // A real handle is held, or this is the current process.
  bool IsValid() const;
  // The owned handle, or the pseudo-handle for the current process.
  ProcessHandle Handle() const;
  // GetProcessId of Handle(); 0 when invalid.
  ProcessId Pid() const;
  bool is_current() const { return is_current_process_; }

  // Closes an owned handle; the object becomes invalid.
  void Close();

  // TerminateProcess with |exit_code|; on success with |wait|, waits up to
  // 60 seconds for the process to end. Whether termination succeeded.
  bool Terminate(int exit_code, bool wait) const;

  // Waits for the process to end and stores its exit code in |exit_code|
  // (may be null). False when the wait fails or times out, or the exit code
  // cannot be read.
  bool WaitForExit(int* exit_code) const;
  bool WaitForExitWithTimeout(TimeDelta timeout, int* exit_code) const;

 private:
  bool is_current_process_;
  win::ScopedHandle process_;
};

}  // namespace base

#endif  // BASE_PROCESS_PROCESS_H_
