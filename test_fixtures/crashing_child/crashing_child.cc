// Test child of crash_client_unittests. The first argument picks what it does.
// Crashing modes install handlers of their own (an unhandled-exception
// filter, a pure-call and an invalid-parameter handler, as a host program
// may have), which end the process with exit code 6; then they connect the
// crash client to the reporter named by --crash-reporter-pid, with the bound
// on waiting for another failure's report given by --report-wait-ms=<ms>
// when set, fill the installer's metadata and fail:
//   fault              writes through a null pointer;
//   pure-call          calls a pure virtual function;
//   invalid-parameter  calls the installed invalid-parameter handler;
//   window-proc        faults inside a wrapped window procedure;
//   abort              calls abort();
//   abort-after-reset  calls abort() while the runtime's SIGABRT handler is
//                      the default, as the runtime leaves it while it calls
//                      the handler for another thread's abort();
//   heap-held-fault    writes through a null pointer while another thread
//                      holds the process heap's lock;
//   fault-then-window-proc, fault-then-exit
//                      writes through a null pointer while a second thread,
//                      started before, waits for the go event and then
//                      faults inside a wrapped window procedure, or calls
//                      exit(0).
// With --go-event=<name> they set the event <name>.ready once connected (the
// second thread: once started) and wait for <name> (at most 60 s) before
// failing.
// Reporter stand-ins, started with --crash-reporter-parent-id=<pid>:
//   signal-init        sets the parent's init event and exits;
//   exit-at-once       exits at once;
//   never-signal       waits for the parent to end without signalling.
// Exit codes: 2 not connected, 3 survived the failure, 4 bad usage,
// 5 init event missing, 6 a failure reached the handlers the crash client
// replaced.

#include <windows.h>

#include <signal.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "base/command_line.h"
#include "base/strings/string_number_conversions.h"
#include "base/win/wrapped_window_proc.h"
#include "desktop/windows/crash_reporter/client/crash_client.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"

// Outside an anonymous namespace, so the compiler cannot assume it knows
// every implementation of Run.
struct PureCallBase {
  PureCallBase();
  virtual ~PureCallBase() {}
  virtual void Run() = 0;
};

// Hides the object's type from the compiler, which would otherwise treat
// the call of a pure function as unreachable.
PureCallBase* volatile g_pure_call_object = nullptr;

__attribute__((noinline)) void CallRun() {
  g_pure_call_object->Run();
}

// The vtable is still PureCallBase's here: Run is pure.
PureCallBase::PureCallBase() {
  g_pure_call_object = this;
  CallRun();
}

struct PureCallDerived : PureCallBase {
  void Run() override { ::ExitProcess(3); }
};

namespace {

constexpr UINT kPassedOnExitCode = 6;

// The host's own handlers, which the crash client replaces.
void EndPassedOn() {
  ::TerminateProcess(::GetCurrentProcess(), kPassedOnExitCode);
}

LONG WINAPI HostExceptionFilter(EXCEPTION_POINTERS*) {
  EndPassedOn();
  return EXCEPTION_CONTINUE_SEARCH;
}

void __cdecl HostPureCallHandler() {
  EndPassedOn();
}

void __cdecl HostInvalidParameterHandler(const wchar_t*, const wchar_t*,
                                         const wchar_t*, unsigned int,
                                         uintptr_t) {
  EndPassedOn();
}

void InstallHostHandlers() {
  ::SetUnhandledExceptionFilter(&HostExceptionFilter);
  _set_purecall_handler(&HostPureCallHandler);
  _set_invalid_parameter_handler(&HostInvalidParameterHandler);
}

void WriteThroughNull() {
  *static_cast<volatile int*>(nullptr) = 1;
}

LRESULT CALLBACK FaultingWindowProc(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) {
  if (message == WM_USER)
    WriteThroughNull();
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void FaultInWindowProc() {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc =
      &base::win::WrappedWindowProc<&FaultingWindowProc>;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"CrashingChildWindow";
  if (!::RegisterClassW(&window_class))
    return;
  HWND window = ::CreateWindowW(L"CrashingChildWindow", L"", 0, 0, 0, 0, 0,
                                HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
  if (window)
    ::SendMessageW(window, WM_USER, 0, 0);
}

void WaitForGo(const base::CommandLine& command_line) {
  if (!command_line.HasSwitch("go-event"))
    return;
  const std::wstring name = command_line.GetSwitchValueNative("go-event");
  HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE,
                              (name + L".ready").c_str());
  HANDLE go = ::OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (ready) {
    ::SetEvent(ready);
    ::CloseHandle(ready);
  }
  if (go) {
    ::WaitForSingleObject(go, 60000);
    ::CloseHandle(go);
  }
}

DWORD WINAPI HoldHeapLockForEver(void* locked) {
  ::HeapLock(::GetProcessHeap());
  ::SetEvent(static_cast<HANDLE>(locked));
  ::SuspendThread(::GetCurrentThread());
  return 0;
}

// Takes the process heap's lock on another thread and keeps it.
void HoldHeapLock() {
  HANDLE locked = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!locked)
    return;
  ::CreateThread(nullptr, 0, &HoldHeapLockForEver, locked, 0, nullptr);
  ::WaitForSingleObject(locked, 60000);
}

// Faults while a second thread, running already, waits for the go event and
// then runs |second|.
void FaultThen(const base::CommandLine& command_line, void (*second)()) {
  HANDLE running = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!running)
    return;
  std::thread([&command_line, second, running] {
    ::SetEvent(running);
    WaitForGo(command_line);
    second();
  }).detach();
  ::WaitForSingleObject(running, 60000);
  WriteThroughNull();
}

void ExitAsMainReturns() {
  exit(0);
}

int RunCrashingMode(const base::CommandLine& command_line,
                    const std::wstring& mode) {
  InstallHostHandlers();
  crash_reporter::DisableCallbackExceptionFilter();
  crash_reporter::SetCrashReporterProcessId(
      crash_reporter::GetCrashReporterPid());
  unsigned int report_wait_ms = 0;
  if (base::StringToUint(command_line.GetSwitchValueNative("report-wait-ms"),
                         &report_wait_ms)) {
    crash_reporter::SetReportWaitForTesting(report_wait_ms);
  }
  crash_reporter::ConnectCrashClient();
  crash_reporter::SetInstallerCrashMetadata();
  if (!crash_reporter::GetCrashClientHandler())
    return 2;

  if (mode == L"fault-then-window-proc") {
    FaultThen(command_line, &FaultInWindowProc);
    return 3;
  }
  if (mode == L"fault-then-exit") {
    FaultThen(command_line, &ExitAsMainReturns);
    return 3;
  }
  WaitForGo(command_line);
  if (mode == L"fault") {
    WriteThroughNull();
  } else if (mode == L"pure-call") {
    PureCallDerived derived;
  } else if (mode == L"invalid-parameter") {
    _invalid_parameter_handler handler =
        _set_invalid_parameter_handler(nullptr);
    _set_invalid_parameter_handler(handler);
    if (handler)
      handler(L"buffer != nullptr", L"strcpy_s", L"strcpy_s.c", 42, 0);
  } else if (mode == L"window-proc") {
    FaultInWindowProc();
  } else if (mode == L"abort") {
    abort();
  } else if (mode == L"abort-after-reset") {
    signal(SIGABRT, SIG_DFL);
    abort();
  } else if (mode == L"heap-held-fault") {
    HoldHeapLock();
    WriteThroughNull();
  } else {
    return 4;
  }
  return 3;
}

int RunReporterMode(const std::wstring& mode, DWORD parent_pid) {
  if (mode == L"exit-at-once")
    return 0;
  if (mode == L"signal-init") {
    HANDLE event = ::OpenEventW(
        EVENT_MODIFY_STATE, FALSE,
        crash_reporter::GetCrashReporterInitEventName(parent_pid).c_str());
    if (!event)
      return 5;
    ::SetEvent(event);
    ::CloseHandle(event);
    return 0;
  }
  if (mode == L"never-signal") {
    HANDLE parent = ::OpenProcess(SYNCHRONIZE, FALSE, parent_pid);
    if (parent) {
      ::WaitForSingleObject(parent, 60000);
      ::CloseHandle(parent);
    }
    return 0;
  }
  return 4;
}

}  // namespace

int main() {
  base::CommandLine::Init(0, nullptr);
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  const base::CommandLine::StringVector args = command_line.GetArgs();
  if (args.empty())
    return 4;
  if (command_line.HasSwitch(crash_reporter::switches::kCrashReporterParentId)) {
    unsigned int parent_pid = 0;
    if (!base::StringToUint(command_line.GetSwitchValueNative(
                                crash_reporter::switches::kCrashReporterParentId),
                            &parent_pid)) {
      return 4;
    }
    return RunReporterMode(args[0], parent_pid);
  }
  return RunCrashingMode(command_line, args[0]);
}
