/*
 * Lets the reporter report its own crash by starting a fresh copy of its program in exception
 * mode. ArmOwnCrashRelaunch prepares everything ahead of time: a named manual-reset event and a
 * fixed command line that carries the address of the static exception-information block and this
 * process's id. InstallProcessCrashHandlers sends three kinds of failure to handlers that fill
 * that block, start the copy and wait up to kOwnCrashRelaunchWaitMs for the event: unhandled
 * exceptions, invalid runtime parameters and pure virtual calls. Only the first crashing thread
 * does this work. g_armed gates it, so a crash before a successful arm ends with no relaunch.
 */
#include "desktop/windows/crash_reporter/reporter/own_crash_relaunch.h"

#include <stdlib.h>
#include <wchar.h>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/common/runtime_failure.h"

namespace crash_reporter {

namespace {

// The command is kept in static storage, which the crash path only reads. ArmOwnCrashRelaunch
// refuses any command that does not fit together with its terminator.
constexpr size_t kRelaunchCommandCapacity = 1024;

// Its address is handed to the relaunched copy on the command line, so it must stay at one static
// address for the life of the process.
ExceptionInformation g_exception_information = {};
// The crash that the block points at when no real exception exists.
CONTEXT g_made_up_context = {};
EXCEPTION_RECORD g_made_up_record = {};
EXCEPTION_POINTERS g_made_up_pointers = {};

// These flags are only touched through Interlocked calls. g_handlers_installed and g_armed_once
// make install and arm run once, g_armed turns 1 only when the command is complete, and g_crashing
// admits a single crashing thread.
volatile LONG g_handlers_installed = 0;
volatile LONG g_armed_once = 0;
volatile LONG g_armed = 0;
volatile LONG g_crashing = 0;
// Named after this process id; stays null until arming creates it.
HANDLE g_exception_event = nullptr;
wchar_t g_relaunch_command[kRelaunchCommandCapacity] = {};

// Copies at most 127 characters and always writes a terminator at index 127, so the destination
// must hold at least 128; a null source gives an empty string.
void CopyTruncated(wchar_t* destination, const wchar_t* source) {
  if (!source) {
    destination[0] = 0;
    return;
  }
  wcsncpy(destination, source, 127);
  destination[127] = 0;
}

// Starts the relaunch command and waits for it to report.
void RelaunchAndWait() {
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write into its command argument, hence the writable static buffer. A failed
  // start is ignored, and the wait below still runs to its time-out.
  if (::CreateProcessW(nullptr, g_relaunch_command, nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &startup, &info)) {
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
  // The relaunched copy sets the event once the logs are written. The wait ends then or after
  // kOwnCrashRelaunchWaitMs, whichever comes first.
  if (g_exception_event)
    ::WaitForSingleObject(g_exception_event, kOwnCrashRelaunchWaitMs);
  else
    ::Sleep(kOwnCrashRelaunchWaitMs);
}

// True for the first crashing thread; later ones suspend themselves.
bool EnterCrashHandling() {
  // InterlockedExchange returns the old value, so only the thread that turned 0 into 1 proceeds.
  // Later threads suspend themselves and return false only if something resumes them.
  if (::InterlockedExchange(&g_crashing, 1) == 0)
    return true;
  ::SuspendThread(::GetCurrentThread());
  return false;
}

// Used for runtime failures that raise no exception. It captures the current thread's context and
// builds a record whose address is that context's Eip, so the relaunched copy sees a crash at this
// point.
void ReportMadeUpCrash(DWORD code, AssertionType type, const wchar_t* expression,
                       const wchar_t* function, const wchar_t* file,
                       unsigned int line) {
  if (!EnterCrashHandling())
    return;
  // A compare-exchange of 0 against 0 never changes g_armed and returns its current value with a
  // full barrier.
  if (::InterlockedCompareExchange(&g_armed, 0, 0)) {
    ::RtlCaptureContext(&g_made_up_context);
    g_made_up_record.ExceptionCode = code;
    g_made_up_record.ExceptionAddress =
        reinterpret_cast<void*>(g_made_up_context.Eip);
    g_made_up_pointers.ExceptionRecord = &g_made_up_record;
    g_made_up_pointers.ContextRecord = &g_made_up_context;
    g_exception_information.thread_id = ::GetCurrentThreadId();
    // The block holds the pointer as a 32-bit value, as it does in HandleOwnUnhandledException.
    g_exception_information.exception_pointers =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_made_up_pointers));
    AssertionRecord& assertion = g_exception_information.assertion;
    assertion.type = type;
    // Null arguments, as passed by HandlePureCall, become empty strings.
    CopyTruncated(assertion.expression, expression);
    CopyTruncated(assertion.function, function);
    CopyTruncated(assertion.file, file);
    assertion.line = line;
    RelaunchAndWait();
  }
  // A failure, not the success code: whoever waits for this process must
  // not take the crash for a normal end.
  EndProcessAfterFailure(code);
}

// The runtime's invalid-parameter handler signature; the last argument is ignored.
void __cdecl HandleInvalidParameter(const wchar_t* expression,
                                    const wchar_t* function,
                                    const wchar_t* file,
                                    unsigned int line,
                                    uintptr_t) {
  ReportMadeUpCrash(kInvalidParameterExceptionCode, kAssertionInvalidParameter,
                    expression, function, file, line);
}

void __cdecl HandlePureCall() {
  ReportMadeUpCrash(kPureCallExceptionCode, kAssertionPureVirtualCall, nullptr, nullptr,
                    nullptr, 0);
}

}  // namespace

// The pid is formatted as unsigned decimal. The relaunched copy receives the same pid through the
// parent-id switch.
std::wstring GetReporterExceptionEventName(DWORD pid) {
  return base::StringPrintf(L"BrivoCrashReporterException%u",
                            static_cast<unsigned>(pid));
}

ExceptionInformation* GetOwnExceptionInformation() {
  return &g_exception_information;
}

// A second crashing thread that gets resumed returns EXCEPTION_CONTINUE_SEARCH. Otherwise the
// filter returns EXCEPTION_EXECUTE_HANDLER even when unarmed, which lets the process end.
LONG WINAPI HandleOwnUnhandledException(EXCEPTION_POINTERS* pointers) {
  if (!EnterCrashHandling())
    return EXCEPTION_CONTINUE_SEARCH;
  if (::InterlockedCompareExchange(&g_armed, 0, 0)) {
    g_exception_information.thread_id = ::GetCurrentThreadId();
    g_exception_information.exception_pointers =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointers));
    RelaunchAndWait();
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

void InstallProcessCrashHandlers() {
  // Later calls return at once, so the handlers are set only once.
  if (::InterlockedExchange(&g_handlers_installed, 1))
    return;
  ::SetUnhandledExceptionFilter(&HandleOwnUnhandledException);
  _set_invalid_parameter_handler(&HandleInvalidParameter);
  SetPureCallHandler(&HandlePureCall);
}

bool ArmOwnCrashRelaunch(bool with_minidump) {
  // Only the first call arms. Later calls just report whether that first call succeeded, and a
  // failed first call is never retried.
  if (::InterlockedExchange(&g_armed_once, 1))
    return ::InterlockedCompareExchange(&g_armed, 0, 0) != 0;
  wchar_t program[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH - 1);
  // A length of MAX_PATH - 1 may mean the path was truncated, so it is rejected along with a zero
  // length.
  if (!length || length >= MAX_PATH - 1)
    return false;
  DWORD pid = ::GetCurrentProcessId();
  // Manual-reset and initially unset, so once the copy sets it, it stays set for the waiting
  // handler.
  g_exception_event = ::CreateEventW(
      nullptr, TRUE, FALSE, GetReporterExceptionEventName(pid).c_str());
  if (!g_exception_event)
    return false;
  base::CommandLine command(base::FilePath(std::wstring(program, length)));
  // The block address is appended as decimal text of its 32-bit value.
  command.AppendSwitchASCII(
      switches::kCrashReporterExceptionInfo,
      base::UintToString(static_cast<unsigned>(
          reinterpret_cast<uintptr_t>(&g_exception_information))));
  command.AppendSwitchASCII(switches::kCrashReporterParentId,
                            base::UintToString(pid));
  if (with_minidump)
    command.AppendSwitch(switches::kCrashReporterMinidump);
  std::wstring text = command.GetCommandLineString();
  // size() excludes the terminator, so a 1024-character command is refused, because it would need
  // 1025 slots.
  if (text.size() >= kRelaunchCommandCapacity)
    return false;
  wcscpy(g_relaunch_command, text.c_str());
  ::InterlockedExchange(&g_armed, 1);
  return true;
}

std::wstring GetOwnCrashRelaunchCommandLine() {
  // Before arming, or after a failed arm, this returns an empty string.
  return ::InterlockedCompareExchange(&g_armed, 0, 0) ? g_relaunch_command
                                                      : std::wstring();
}

}  // namespace crash_reporter
