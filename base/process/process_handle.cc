/*
 * Forwards to Win32 for the current process's id and pseudo-handle, and for a handle's id.
 */
#include "base/process/process_handle.h"

namespace base {

ProcessId GetCurrentProcId() {
  return ::GetCurrentProcessId();
}

ProcessHandle GetCurrentProcessHandle() {
  return ::GetCurrentProcess();
}

ProcessId GetProcId(ProcessHandle process) {
  return ::GetProcessId(process);
}

}  // namespace base
