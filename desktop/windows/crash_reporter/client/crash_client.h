// The crash client of an installer process: joins the crash reporter that
// its parent runs, or starts one (a second instance of its own program), and
// connects the in-process exception handler to it.
//
//   crash_reporter::DisableCallbackExceptionFilter();
//   DWORD pid = crash_reporter::GetCrashReporterPid();
//   if (!pid)
//     pid = crash_reporter::LaunchCrashReporter();
//   crash_reporter::SetCrashReporterProcessId(pid);
//   if (pid)
//     crash_reporter::ConnectCrashClient();
//   crash_reporter::SetInstallerCrashMetadata();
//
// These run on the main thread before other threads start.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_CRASH_CLIENT_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_CRASH_CLIENT_H_

#include <windows.h>

#include <string>

namespace base {
class CommandLine;
}

namespace crash_reporter {

class ExceptionHandler;

// How long a starting reporter gets to signal its init event.
constexpr DWORD kReporterStartTimeoutMs = 2000;

// The number in the switch "crash-reporter-pid" of the process's command
// line; 0 when it is missing or not a number.
DWORD GetCrashReporterPid();
DWORD GetCrashReporterPidFrom(const base::CommandLine& command_line);

// The process-wide reporter pid (0 = none).
void SetCrashReporterProcessId(DWORD pid);
DWORD GetCrashReporterProcessId();

// Starts the process's own program again, with its command line plus
// "crash-reporter-parent-id", and waits for the reporter to signal its init
// event. The reporter's pid, or 0 when it could not start, exited first or
// did not signal within kReporterStartTimeoutMs (it is left running then).
DWORD LaunchCrashReporter();
// The same with |command_line| in place of the process's and a wait of
// |timeout_ms|.
DWORD LaunchCrashReporterWith(const base::CommandLine& command_line,
                              DWORD timeout_ms);

// Makes exceptions raised in user-mode callbacks reach the process's
// handlers instead of being swallowed by the system, where Windows offers
// the setting.
void DisableCallbackExceptionFilter();

// Creates the process-wide exception handler on the pipe of the process-wide
// reporter pid and keeps it only when it registered with the reporter. Does
// nothing when there is a handler already or the pid is 0.
// The first failure is reported; once its report is over, made or failed,
// the process ends with the failure's code. Other failures, and an exit of
// the process meanwhile (an atexit routine), wait for that end, never longer
// than the report may take.
void ConnectCrashClient();
// The process-wide handler; null when not connected.
ExceptionHandler* GetCrashClientHandler();

#if defined(CRASH_CLIENT_TEST_SEAMS)
// Replaces the bound on the wait for another failure's report in the next
// ConnectCrashClient.
void SetReportWaitForTesting(DWORD report_wait_ms);
#endif

// Fills the installer's crash metadata: process type, the environment's
// "BRIVO_CRASH_REPORTER_PAVLIT_TEST" and "BRIVO_CRASH_ORIGIN", and the
// module list.
void SetInstallerCrashMetadata();

// For each loaded module of the main program, "brivo.dll", "KernelBase.dll",
// "kernel32.dll", "ntdll.dll", "user32.dll" and "msvcrt.dll", in this order:
// "name:base:size:path::" with base and size in hexadecimal.
std::wstring GetModuleListText();

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_CRASH_CLIENT_H_
