/*
 * Owns a Windows process handle and moves it between objects; the current process is marked by a
 * flag and no handle is held for it. IsValid, Pid, Terminate and the waits all go through IsValid
 * and Handle, which turns the flag into the GetCurrentProcess pseudo-handle. So the current
 * process and an owned handle are handled the same way. Each move hands the ScopedHandle over and
 * clears the source's flag.
 */
#include "base/process/process.h"

#include <utility>

#include "base/logging.h"

namespace base {

namespace {

// Upper bound on Terminate's wait: 60 * 1000 ms, that is 60 seconds.
const DWORD kTerminateWaitMs = 60 * 1000;

}  // namespace

Process::Process(ProcessHandle handle) : is_current_process_(false) {
  // The current process is kept only as is_current_process_, so the pseudo-handle is never stored;
  // Current() is the way to get it.
  CHECK_NE(handle, ::GetCurrentProcess());
  process_.Set(handle);
}

Process::Process(Process&& other)
    : is_current_process_(other.is_current_process_),
      process_(std::move(other.process_)) {
  // Clearing the flag leaves the moved-from object invalid, like its moved-out ScopedHandle.
  other.is_current_process_ = false;
}

Process& Process::operator=(Process&& other) {
  // Without this check, a self-move would reach the last step and clear this object's own flag.
  if (this != &other) {
    is_current_process_ = other.is_current_process_;
    process_ = std::move(other.process_);
    other.is_current_process_ = false;
  }
  return *this;
}

Process::~Process() = default;

// static
Process Process::Current() {
  Process process;
  process.is_current_process_ = true;
  return process;
}

bool Process::IsValid() const {
  // The flag is needed because process_ holds no handle for the current process.
  return process_.IsValid() || is_current_process_;
}

ProcessHandle Process::Handle() const {
  return is_current_process_ ? ::GetCurrentProcess() : process_.Get();
}

ProcessId Process::Pid() const {
  if (!IsValid())
    return 0;
  return ::GetProcessId(Handle());
}

void Process::Close() {
  is_current_process_ = false;
  process_.Close();
}

bool Process::Terminate(int exit_code, bool wait) const {
  if (!IsValid())
    return false;
  // A negative exit_code wraps in the UINT cast; for example, -1 becomes 0xFFFFFFFF.
  const bool terminated =
      ::TerminateProcess(Handle(), static_cast<UINT>(exit_code)) != FALSE;
  if (terminated && wait) {
    // A failed or timed-out wait is only logged; the result still reports the successful
    // TerminateProcess.
    if (::WaitForSingleObject(Handle(), kTerminateWaitMs) != WAIT_OBJECT_0)
      DPLOG(ERROR) << "Error waiting for process exit";
  } else if (!terminated) {
    DPLOG(ERROR) << "Unable to terminate process";
  }
  return terminated;
}

bool Process::WaitForExit(int* exit_code) const {
  return WaitForExitWithTimeout(TimeDelta::Max(), exit_code);
}

bool Process::WaitForExitWithTimeout(TimeDelta timeout, int* exit_code) const {
  if (!IsValid())
    return false;
  DWORD timeout_ms = INFINITE;
  if (!timeout.is_max()) {
    const int64_t ms = timeout.InMillisecondsRoundedUp();
    // For example, 1.2 ms rounds up to 2. Zero or a negative value polls with 0. Values at or
    // above INFINITE clamp to INFINITE - 1, so a finite request never becomes an endless wait.
    timeout_ms = ms <= 0 ? 0
                         : (ms >= INFINITE ? INFINITE - 1
                                           : static_cast<DWORD>(ms));
  }
  if (::WaitForSingleObject(Handle(), timeout_ms) != WAIT_OBJECT_0)
    return false;
  DWORD code = 0;
  if (!::GetExitCodeProcess(Handle(), &code))
    return false;
  // A null exit_code still waits and reads the code; only the store is skipped.
  if (exit_code)
    *exit_code = static_cast<int>(code);
  return true;
}

}  // namespace base
