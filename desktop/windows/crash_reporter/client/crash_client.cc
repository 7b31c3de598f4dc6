/*
 * Ties a process to an out-of-process crash reporter. LaunchCrashReporterWith starts the reporter
 * with this process's id and waits for a per-process event. ConnectCrashClient needs the
 * reporter's id, stored by SetCrashReporterProcessId, and does nothing while that id is 0. Once
 * connected, it installs an ExceptionHandler on the pipe named from that id, routes each failure
 * through one shared FirstCrashGate, and hooks window-procedure exceptions and process exit into
 * the same gate. The remaining functions fill the installer's crash metadata slots with
 * environment values and a text list of loaded modules.
 */
#include "desktop/windows/crash_reporter/client/crash_client.h"

#include <windows.h>

#include <psapi.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <vector>

#include "base/command_line.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/win/wrapped_window_proc.h"
#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"
#include "desktop/windows/crash_reporter/client/exception_handler.h"
#include "desktop/windows/crash_reporter/client/first_crash_gate.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"

namespace crash_reporter {

namespace {

// Characters read from an environment variable, the zero included.
constexpr DWORD kEnvironmentValueCapacity = 512;
// Characters of a module path, the zero included.
constexpr DWORD kModulePathCapacity = MAX_PATH;

// How long a failure, or the process's exit, waits for the report of
// another failure: longer than the reporting thread waits for the reporter,
// which then ends the process itself.
constexpr DWORD kReportWaitMs = kDumpRequestTimeoutMs + 5000;

#if defined(CRASH_CLIENT_TEST_SEAMS)
DWORD g_report_wait_ms = kReportWaitMs;
#else
constexpr DWORD g_report_wait_ms = kReportWaitMs;
#endif

// The reporter id is plain shared state. The handler and gate below are each set at most once, by
// ConnectCrashClient.
DWORD g_reporter_pid = 0;
ExceptionHandler* g_handler = nullptr;
FirstCrashGate* g_gate = nullptr;
// The thread inside the window procedures' filter, which ends the process
// with exit code 1.
std::atomic<DWORD> g_window_proc_failure_thread{0};

bool PassFirstCrashGate(void* context,
                        EXCEPTION_POINTERS* exception_pointers,
                        AssertionRecord* assertion) {
  // The exit code is the exception's code, or 1 when there is no exception record, as for an
  // assertion; an access violation thus passes its own code to the gate.
  DWORD exit_code = exception_pointers && exception_pointers->ExceptionRecord
                        ? exception_pointers->ExceptionRecord->ExceptionCode
                        : 1;
  // The window-procedure filter marks its thread before writing the dump, so a failure reported
  // from there passes 1, the code that filter exits with.
  if (g_window_proc_failure_thread.load() == ::GetCurrentThreadId())
    exit_code = 1;
  return g_gate->Pass(exit_code);
}

// Made or failed, the report is over: the process ends with the crash's
// code before anything else can hold it up.
bool EndAfterReport(const wchar_t* dump_folder,
                    const wchar_t* minidump_id,
                    void* context,
                    EXCEPTION_POINTERS* exception_pointers,
                    AssertionRecord* assertion,
                    bool succeeded) {
  g_gate->End();
}

void OnProcessExit() {
  // ConnectCrashClient registers this with atexit, so a normal exit also goes through the gate.
  g_gate->OnProcessExit();
}

int WindowProcExceptionFilter(EXCEPTION_POINTERS* exception_pointers) {
  // Only with a connected handler is the thread marked and a dump requested; either way, the
  // process then ends with code 1.
  if (g_handler) {
    g_window_proc_failure_thread.store(::GetCurrentThreadId());
    g_handler->WriteMinidumpForException(exception_pointers);
  }
  ::TerminateProcess(::GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The variable's value when it has 1 to 511 characters; else empty.
std::wstring ReadEnvironmentValue(const wchar_t* name) {
  wchar_t buffer[kEnvironmentValueCapacity];
  DWORD length =
      ::GetEnvironmentVariableW(name, buffer, kEnvironmentValueCapacity);
  // A result of 0 means unset or empty. A value too long for the buffer returns the size it needs,
  // which exceeds 511: a 600-character value gives 601 and so an empty result.
  if (length < 1 || length > kEnvironmentValueCapacity - 1)
    return std::wstring();
  return std::wstring(buffer, length);
}

// Appends "name:base:size:path::" with base and size in hex, so a module at 0x400000 of size
// 0x1000 at C:\x\a.exe with no name gives "a.exe:400000:1000:C:\x\a.exe::". Nothing is appended
// when any lookup fails.
void AppendModuleText(HMODULE module,
                      const wchar_t* name,
                      std::wstring* text) {
  MODULEINFO info = {};
  if (!module || !::GetModuleInformation(::GetCurrentProcess(), module, &info,
                                         sizeof(info))) {
    return;
  }
  wchar_t path[kModulePathCapacity];
  DWORD length = ::GetModuleFileNameW(module, path, kModulePathCapacity);
  // A length equal to the capacity means the path was cut, so modules with paths of MAX_PATH or
  // more characters are left out.
  if (length == 0 || length >= kModulePathCapacity)
    return;
  std::wstring module_path(path, length);
  std::wstring module_name;
  if (name) {
    module_name = name;
  } else {
    size_t slash = module_path.rfind(L'\\');
    module_name =
        slash == std::wstring::npos ? module_path : module_path.substr(slash + 1);
  }
  base::StringAppendF(text, L"%s:%x:%x:%s::", module_name.c_str(),
                      static_cast<unsigned>(
                          reinterpret_cast<uintptr_t>(info.lpBaseOfDll)),
                      static_cast<unsigned>(info.SizeOfImage),
                      module_path.c_str());
}

}  // namespace

DWORD GetCrashReporterPid() {
  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  return command_line ? GetCrashReporterPidFrom(*command_line) : 0;
}

DWORD GetCrashReporterPidFrom(const base::CommandLine& command_line) {
  unsigned int pid = 0;
  // A missing switch gives an empty value, which fails to parse just as text or a negative number
  // does, so all of these return 0.
  if (!base::StringToUint(
          command_line.GetSwitchValueNative(switches::kCrashReporterPid),
          &pid)) {
    return 0;
  }
  return pid;
}

void SetCrashReporterProcessId(DWORD pid) {
  g_reporter_pid = pid;
}

DWORD GetCrashReporterProcessId() {
  return g_reporter_pid;
}

DWORD LaunchCrashReporter() {
  const base::CommandLine* current = base::CommandLine::ForCurrentProcess();
  if (current)
    return LaunchCrashReporterWith(*current, kReporterStartTimeoutMs);
  base::CommandLine parsed(base::CommandLine::NO_PROGRAM);
  parsed.ParseFromString(::GetCommandLineW());
  return LaunchCrashReporterWith(parsed, kReporterStartTimeoutMs);
}

DWORD LaunchCrashReporterWith(const base::CommandLine& command_line,
                              DWORD timeout_ms) {
  base::CommandLine reporter_command_line(command_line);
  reporter_command_line.AppendSwitchASCII(
      switches::kCrashReporterParentId,
      base::StringPrintf("%u", static_cast<unsigned>(::GetCurrentProcessId())));
  std::wstring command_text = reporter_command_line.GetCommandLineString();

  // The event is manual-reset, starts unsignalled, and is named from this process's id by
  // GetCrashReporterInitEventName.
  HANDLE init_event = ::CreateEventW(
      nullptr, TRUE, FALSE,
      GetCrashReporterInitEventName(::GetCurrentProcessId()).c_str());
  if (!init_event)
    return 0;
  // Left signalled by an earlier reporter of this process that still holds
  // it open: only this reporter's signal counts.
  if (::GetLastError() == ERROR_ALREADY_EXISTS && !::ResetEvent(init_event)) {
    ::CloseHandle(init_event);
    return 0;
  }

  // CreateProcessW may write into its command line argument, so it gets a writable zero-terminated
  // copy.
  std::vector<wchar_t> writable(command_text.begin(), command_text.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  PROCESS_INFORMATION process_info = {};
  if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup_info, &process_info)) {
    ::CloseHandle(init_event);
    return 0;
  }

  const HANDLE handles[] = {init_event, process_info.hProcess};
  // Success comes only when the event is signalled first. A reporter that exits early gives
  // WAIT_OBJECT_0 + 1 and a timeout gives WAIT_TIMEOUT, and both return 0. All three handles are
  // closed on every path once the process has started.
  const DWORD wait = ::WaitForMultipleObjects(2, handles, FALSE, timeout_ms);
  ::CloseHandle(process_info.hProcess);
  ::CloseHandle(process_info.hThread);
  ::CloseHandle(init_event);
  return wait == WAIT_OBJECT_0 ? process_info.dwProcessId : 0;
}

void DisableCallbackExceptionFilter() {
  using GetPolicyFunction = BOOL(WINAPI*)(LPDWORD flags);
  using SetPolicyFunction = BOOL(WINAPI*)(DWORD flags);
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel32)
    return;
  auto get_policy = reinterpret_cast<GetPolicyFunction>(
      ::GetProcAddress(kernel32, "GetProcessUserModeExceptionPolicy"));
  auto set_policy = reinterpret_cast<SetPolicyFunction>(
      ::GetProcAddress(kernel32, "SetProcessUserModeExceptionPolicy"));
  DWORD flags = 0;
  // Clears bit 0 and keeps the others, so flags 0x3 become 0x2. When either function is missing,
  // the policy is left alone.
  if (get_policy && set_policy && get_policy(&flags))
    set_policy(flags & ~1u);
}

void ConnectCrashClient() {
  // Repeat calls after success, and calls with no reporter id, return at once.
  if (g_handler || !g_reporter_pid)
    return;
  const std::wstring pipe_name = GetCrashPipeName(g_reporter_pid);
  const CrashMetadata* metadata = CrashMetadata::Get();
  const uint32_t metadata_count =
      metadata->entries() ? CrashMetadata::entry_count() : 0;
  // The gate is made once and kept across failed attempts, so every handler shares the same gate.
  if (!g_gate)
    g_gate = new FirstCrashGate(g_report_wait_ms);
  std::unique_ptr<ExceptionHandler> handler(new ExceptionHandler(
      std::wstring(), &PassFirstCrashGate, &EndAfterReport, nullptr,
      ExceptionHandler::kHandlerAll, MiniDumpNormal, pipe_name.c_str(),
      nullptr, nullptr, metadata->entries(), metadata_count));
  // A handler that is not out-of-process is deleted by |handler| and g_handler stays null, so a
  // later call can try again.
  if (!handler->IsOutOfProcess())
    return;
  handler->set_handle_debug_exceptions(true);
  // g_handler is set before the window-procedure filter is installed, since that filter reads it.
  // This success path runs only once, so atexit registers OnProcessExit once.
  g_handler = handler.release();
  base::win::SetWinProcExceptionFilter(&WindowProcExceptionFilter);
  atexit(&OnProcessExit);
}

ExceptionHandler* GetCrashClientHandler() {
  return g_handler;
}

#if defined(CRASH_CLIENT_TEST_SEAMS)
// The gate reads the wait only when it is first created, so this affects only a gate made
// afterwards.
void SetReportWaitForTesting(DWORD report_wait_ms) {
  g_report_wait_ms = report_wait_ms;
}
#endif

void SetInstallerCrashMetadata() {
  CrashMetadata* metadata = CrashMetadata::Get();
  metadata->SetValue(kSlotProcessType, L"installer");
  std::wstring pavlit_test =
      ReadEnvironmentValue(L"BRIVO_CRASH_REPORTER_PAVLIT_TEST");
  // An unset, empty or over-long variable leaves its slots untouched.
  if (!pavlit_test.empty()) {
    metadata->SetSpreadValue(kSlotPavlitTestFirst, kSlotPavlitTestLast,
                             pavlit_test);
  }
  std::wstring origin = ReadEnvironmentValue(L"BRIVO_CRASH_ORIGIN");
  if (!origin.empty())
    metadata->SetValue(kSlotOrigin, origin);
  metadata->SetSpreadValue(kSlotModulesFirst, kSlotModulesLast,
                           GetModuleListText());
}

std::wstring GetModuleListText() {
  static const wchar_t* const kModuleNames[] = {
      L"brivo.dll",  L"KernelBase.dll", L"kernel32.dll",
      L"ntdll.dll",  L"user32.dll",     L"msvcrt.dll",
  };
  std::wstring text;
  // The executable comes first, named from its path, then the listed modules in order; modules
  // that are not loaded are skipped.
  AppendModuleText(::GetModuleHandleW(nullptr), nullptr, &text);
  for (const wchar_t* name : kModuleNames)
    AppendModuleText(::GetModuleHandleW(name), name, &text);
  return text;
}

}  // namespace crash_reporter
