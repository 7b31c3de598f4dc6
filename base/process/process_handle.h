#ifndef BASE_PROCESS_PROCESS_HANDLE_H_
#define BASE_PROCESS_PROCESS_HANDLE_H_

#include <windows.h>

namespace base {

typedef HANDLE ProcessHandle;
typedef DWORD ProcessId;
typedef HANDLE UserTokenHandle;

const ProcessHandle kNullProcessHandle = nullptr;
const ProcessId kNullProcessId = 0;

// The id of the calling process.
ProcessId GetCurrentProcId();

// The pseudo-handle of the calling process; it needs no closing.
ProcessHandle GetCurrentProcessHandle();

// The id of the process that |process| refers to; 0 on failure.
ProcessId GetProcId(ProcessHandle process);

}  // namespace base

#endif  // BASE_PROCESS_PROCESS_HANDLE_H_
