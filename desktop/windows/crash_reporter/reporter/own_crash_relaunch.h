// The reporter's handling of its own crashes: the crashing reporter starts
// its own program again in exception mode, which reads the crash out of it
// and reports it.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_OWN_CRASH_RELAUNCH_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_OWN_CRASH_RELAUNCH_H_

#include <windows.h>

#include <string>

#include "desktop/windows/crash_reporter/reporter/report/minidump.h"

namespace crash_reporter {

// How long a crashing reporter waits for its relaunched copy.
constexpr DWORD kOwnCrashRelaunchWaitMs = 20000;

// "BrivoCrashReporterException" + |pid|: set by the exception-mode reporter
// when the logs of the crashed reporter |pid| are written.
std::wstring GetReporterExceptionEventName(DWORD pid);

// Once per process: the unhandled-exception filter, the runtime's
// invalid-parameter handler and the pure-call handler, all leading to the
// own-crash relaunch. After an invalid parameter or a pure virtual call the
// process ends with kInvalidParameterExceptionCode or kPureCallExceptionCode.
void InstallProcessCrashHandlers();

// Once per process: makes the exception event and the relaunch command line
// (the own program with crash-reporter-exception-info, crash-reporter-parent-id
// and, when |with_minidump|, crash-reporter-minidump). False when the program
// path or the event cannot be had; the process then crashes unreported.
bool ArmOwnCrashRelaunch(bool with_minidump);

// The armed command line; empty before arming.
std::wstring GetOwnCrashRelaunchCommandLine();

// This process's exception-information block.
ExceptionInformation* GetOwnExceptionInformation();

// The unhandled-exception filter: relaunches and returns
// EXCEPTION_EXECUTE_HANDLER.
LONG WINAPI HandleOwnUnhandledException(EXCEPTION_POINTERS* pointers);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_OWN_CRASH_RELAUNCH_H_
