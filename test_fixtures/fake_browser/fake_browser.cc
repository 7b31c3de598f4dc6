// A test-only stand-in of the browser, for the crash reporting tests and the
// demo: it protects itself as the browser does, with the real in-process
// exception handler and crash client, then crashes for real.
//
//   fake_browser.exe --reporter=<brivo_crashreporter.exe>
//                    --user-data-dir=<folder> --crash=<how>
//                    [--crash-reporter-pid=<pid>] [--status-file=<file>]
//                    [--go-event=<name>] [--start-event=<name>]
//
// With --start-event it first releases the semaphore of that name +
// ".ready" and waits for the named event (at most 60 s), so that many
// browsers can start together.
// Without crash-reporter-pid it creates the init event, starts the reporter
// with crash-reporter-parent-id and user-data-dir and waits up to 2000 ms
// for it; with it, it joins that reporter. It connects over the crash pipe,
// fills its crash metadata, writes "reporter_pid=<pid>" and "connected=<0|1>"
// lines to the status file and, when --go-event names an event, sets the
// event of that name + ".ready" and waits for the named one (at most 60 s);
// then, just before each failure, it releases the semaphore of that name +
// ".failing" when there is one, so that a test knows which failures began
// (threads failing together release it before they wait for the start).
// Then, by --crash:
//   access-violation         writes through a null pointer;
//   worker-access-violation  the same on a second thread;
//   breakpoint               executes int3;
//   pure-call                calls a pure virtual function;
//   invalid-parameter        passes an invalid argument to the runtime;
//   abort                    calls abort();
//   uncaught-exception       throws std::out_of_range (vector::at) that
//                            nothing catches;
//   terminate                calls std::terminate();
//   illegal-instruction      executes ud2;
//   exit                     calls exit(0), as a return from main does;
//   <first>-then-<second>    fails as <first>; a second thread fails as
//                            <second> once the reporter has written a text
//                            log into BRIVO_CRASH_LOG_DIR, that is, while
//                            the first failure is being reported;
//   simultaneous-faults      two threads, released together, write through
//                            null and execute ud2;
//   simultaneous-aborts      eight threads, released together, call abort();
//   none                     exits with 0.
// Exit codes other than a crash's: 2 bad usage, 3 survived the crash.

#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/strings/stringprintf.h"
#include "desktop/windows/crash_reporter/client/crash_client.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/common/runtime_failure.h"

// Outside an anonymous namespace: there the compiler knows every override
// and would call one instead of the pure function.
namespace fake_browser {

struct Page {
  Page();
  virtual ~Page() = default;
  virtual void Render() = 0;
};

Page::Page() {
  // Still a Page while it is being built: Render is pure. The pointer is
  // hidden from the compiler, which drops a call it knows is pure.
  Page* self = this;
  asm volatile("" : "+r"(self));
  self->Render();
}

struct TextPage : Page {
  void Render() override {}
};

}  // namespace fake_browser

namespace {

constexpr char kReporterSwitch[] = "reporter";
constexpr char kCrashSwitch[] = "crash";
constexpr char kStatusFileSwitch[] = "status-file";
constexpr char kGoEventSwitch[] = "go-event";
constexpr char kStartEventSwitch[] = "start-event";

// Read at run time, so that the compiler cannot see the null address or
// the index.
volatile uintptr_t g_null_address = 0;
volatile size_t g_out_of_range_index = 1;

// Released just before each failure; null without --go-event.
HANDLE g_failing = nullptr;

void ReportFailing() {
  if (g_failing)
    ::ReleaseSemaphore(g_failing, 1, nullptr);
}

__attribute__((noinline)) void WriteThroughNull() {
  *reinterpret_cast<volatile int*>(g_null_address) = 1;
}

void FillMetadata() {
  using crash_reporter::CrashMetadata;
  CrashMetadata* metadata = CrashMetadata::Get();
  metadata->SetValue(crash_reporter::kSlotProcessType, L"browser");
  metadata->SetValue(crash_reporter::kSlotCrashGuid, L"fake-browser-guid");
  metadata->SetSpreadValue(
      crash_reporter::kSlotActiveUrlFirst, crash_reporter::kSlotActiveUrlLast,
      L"https://www.example.com/pages/crash?reason=fake-browser-test");
  metadata->SetValue(crash_reporter::kSlotGpuVendorId, L"0x10de");
  metadata->SetSpreadValue(crash_reporter::kSlotEnabledExtensionsFirst,
                           crash_reporter::kSlotEnabledExtensionsLast,
                           L"reader-mode,notes");
  metadata->SetSpreadValue(crash_reporter::kSlotModulesFirst,
                           crash_reporter::kSlotModulesLast,
                           crash_reporter::GetModuleListText());
}

DWORD StartOrJoinReporter(const base::CommandLine& command_line) {
  DWORD pid = crash_reporter::GetCrashReporterPid();
  if (pid)
    return pid;
  base::CommandLine reporter(command_line.GetSwitchValuePath(kReporterSwitch));
  reporter.AppendSwitchPath(
      crash_reporter::switches::kUserDataDir,
      command_line.GetSwitchValuePath(crash_reporter::switches::kUserDataDir));
  return crash_reporter::LaunchCrashReporterWith(
      reporter, crash_reporter::kReporterStartTimeoutMs);
}

void WriteStatus(const base::FilePath& file, DWORD reporter_pid) {
  if (file.empty())
    return;
  std::string status = base::StringPrintf(
      "reporter_pid=%lu\nconnected=%d\n", reporter_pid,
      crash_reporter::GetCrashClientHandler() ? 1 : 0);
  base::WriteFile(file, status.data(), static_cast<int>(status.size()));
}

void WaitForGo(const base::CommandLine& command_line) {
  if (!command_line.HasSwitch(kGoEventSwitch))
    return;
  const std::wstring name = command_line.GetSwitchValueNative(kGoEventSwitch);
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, (name + L".ready").c_str());
  HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  g_failing = ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE,
                               (name + L".failing").c_str());
  if (ready)
    ::SetEvent(ready);
  if (go)
    ::WaitForSingleObject(go, 60000);
  if (go)
    ::CloseHandle(go);
  if (ready)
    ::CloseHandle(ready);
}

void WaitForStart(const base::CommandLine& command_line) {
  if (!command_line.HasSwitch(kStartEventSwitch))
    return;
  const std::wstring name =
      command_line.GetSwitchValueNative(kStartEventSwitch);
  HANDLE ready =
      ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (name + L".ready").c_str());
  HANDLE start = ::OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (ready)
    ::ReleaseSemaphore(ready, 1, nullptr);
  if (start)
    ::WaitForSingleObject(start, 60000);
  if (start)
    ::CloseHandle(start);
  if (ready)
    ::CloseHandle(ready);
}

__attribute__((noinline)) void ExecuteIllegalInstruction() {
  asm volatile("ud2");
}

// Waits until the reporter has written a text crash log.
void WaitForCrashLog() {
  wchar_t folder[MAX_PATH];
  const DWORD length =
      ::GetEnvironmentVariableW(L"BRIVO_CRASH_LOG_DIR", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return;
  const std::wstring pattern = std::wstring(folder) + L"\\*-crashlog-*.txt";
  for (;;) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      ::FindClose(find);
      return;
    }
    ::Sleep(5);
  }
}

int Crash(const std::string& how);

// Fails as |first| while a second thread fails as |second| during the
// report of the first.
int CrashTwice(const std::string& first, const std::string& second) {
  if (!::GetEnvironmentVariableW(L"BRIVO_CRASH_LOG_DIR", nullptr, 0))
    return 2;
  // The second thread is running before the first failure, so that its
  // start does not meet the reporter's attachment to this process.
  HANDLE running = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread([second, running] {
    ::SetEvent(running);
    WaitForCrashLog();
    Crash(second);
  }).detach();
  ::WaitForSingleObject(running, INFINITE);
  return Crash(first);
}

// Runs each of |failures| on a thread of its own, all released at the same
// instant once every thread is ready: they spin on a flag, as a wake-up
// through the system would release them one by one.
int CrashSimultaneously(const std::vector<void (*)()>& failures) {
  std::atomic<size_t> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (void (*failure)() : failures) {
    threads.emplace_back([&ready, &go, failure] {
      ReportFailing();
      ++ready;
      while (!go.load())
        asm volatile("pause");
      failure();
    });
  }
  while (ready.load() < failures.size())
    ::SwitchToThread();
  go = true;
  for (std::thread& thread : threads)
    thread.join();
  return 3;
}

int Crash(const std::string& how) {
  const size_t then = how.find("-then-");
  if (then != std::string::npos)
    return CrashTwice(how.substr(0, then), how.substr(then + 6));
  if (how == "none")
    return 0;
  if (how == "simultaneous-faults")
    return CrashSimultaneously({&WriteThroughNull, &ExecuteIllegalInstruction});
  if (how == "simultaneous-aborts")
    return CrashSimultaneously(std::vector<void (*)()>(8, &abort));
  ReportFailing();
  if (how == "exit") {
    exit(0);
  } else if (how == "access-violation") {
    WriteThroughNull();
  } else if (how == "illegal-instruction") {
    ExecuteIllegalInstruction();
  } else if (how == "terminate") {
    std::terminate();
  } else if (how == "worker-access-violation") {
    std::thread worker(&WriteThroughNull);
    worker.join();
  } else if (how == "breakpoint") {
    asm volatile("int3");
  } else if (how == "pure-call") {
    fake_browser::TextPage page;
  } else if (how == "invalid-parameter") {
    // A closed descriptor: the runtime calls its invalid-parameter handler.
    // Wine's runtime returns an error instead; then call the installed
    // handler as the runtime would.
    _close(-1);
    crash_reporter::GetInvalidParameterHandler()(L"fd >= 0", L"_close",
                                                 L"fake_browser.cc", 1, 0);
  } else if (how == "abort") {
    abort();
  } else if (how == "uncaught-exception") {
    std::vector<int> empty;
    return empty.at(g_out_of_range_index);
  } else {
    return 2;
  }
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  base::AtExitManager at_exit;
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  if (!command_line.HasSwitch(kCrashSwitch))
    return 2;

  WaitForStart(command_line);
  crash_reporter::DisableCallbackExceptionFilter();
  DWORD reporter_pid = StartOrJoinReporter(command_line);
  crash_reporter::SetCrashReporterProcessId(reporter_pid);
  if (reporter_pid)
    crash_reporter::ConnectCrashClient();
  FillMetadata();
  WriteStatus(command_line.GetSwitchValuePath(kStatusFileSwitch), reporter_pid);
  WaitForGo(command_line);
  const std::string how = command_line.GetSwitchValueASCII(kCrashSwitch);
  printf("fake browser %lu: crash reporter %lu, %s; crashing: %s\n",
         ::GetCurrentProcessId(), reporter_pid,
         crash_reporter::GetCrashClientHandler() ? "connected" : "not connected",
         how.c_str());
  fflush(stdout);
  return Crash(how);
}
