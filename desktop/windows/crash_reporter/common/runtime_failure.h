// Failures that the C runtime hands to handlers instead of raising an
// exception: invalid parameters and pure virtual calls, abort() and
// std::terminate. Shared by the client's exception handler and the
// reporter's own crash handlers, which report them as exceptions of these
// codes and end the process with them.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_RUNTIME_FAILURE_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_RUNTIME_FAILURE_H_

#include <windows.h>

#include <stdlib.h>

namespace crash_reporter {

constexpr DWORD kInvalidParameterExceptionCode = 0xC000000D;
constexpr DWORD kPureCallExceptionCode = 0xC0000025;
// STATUS_FATAL_APP_EXIT: abort(), and std::terminate, which is where an
// uncaught C++ exception ends (g++ throws DWARF exceptions, which no
// exception filter sees).
constexpr DWORD kFatalAppExitExceptionCode = 0x40000015;

// The one parameter of a kFatalAppExitExceptionCode exception.
enum FatalAppExitReason : ULONG_PTR {
  kFatalExitAbort = 1,
  kFatalExitTerminate = 2,
};

// Raises a non-continuable kFatalAppExitExceptionCode exception with
// |reason|, which the unhandled-exception filter reports as any other; the
// process ends with that code.
[[noreturn]] void RaiseFatalAppExit(FatalAppExitReason reason);

// Sets the runtime's pure-call handler (_set_purecall_handler) and returns
// the one set before. g++ calls __cxa_pure_virtual, which this module routes
// to that handler; when the handler returns (or none is set) the process
// aborts.
using PureCallHandler = _purecall_handler;
PureCallHandler SetPureCallHandler(PureCallHandler handler);

// abort() of the modules built with this one calls the routine set here on
// the aborting thread, leaving the runtime's SIGABRT handler alone: the
// runtime resets that handler to the default before calling it, so that an
// abort() of another thread meanwhile would end the process with exit code
// 3. Without a routine, or when it returns, abort() raises SIGABRT and ends
// the process with exit code 3, as the runtime's does. Returns the routine
// set before.
using AbortRoutine = void (*)();
AbortRoutine SetAbortRoutine(AbortRoutine routine);

// The runtime's current invalid-parameter handler, left installed.
_invalid_parameter_handler GetInvalidParameterHandler();

// Ends the process at once with |exit_code|: no further handler, exit
// routine or library detach runs after a failure.
[[noreturn]] void EndProcessAfterFailure(DWORD exit_code);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_RUNTIME_FAILURE_H_
