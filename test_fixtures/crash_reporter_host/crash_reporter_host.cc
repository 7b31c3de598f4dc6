// Test host of the crash reporter modes. By switch:
//   crash-reporter-parent-id=<pid> [user-data-dir=<folder>]
//       watcher mode for <pid>; the exit code is RunWatcherMode's result;
//   crash-reporter-exception-info=<address> crash-reporter-parent-id=<pid>
//       exception mode (the relaunch of a crashed reporter);
//   crash-client=<pipe name>
//       registers with the crash server and asks for a dump of a made-up
//       exception; exit code 0 when the server answered, 2 registration
//       failed, 3 dump request failed;
//   crash-self[=access-violation|invalid-parameter|pure-call]
//       a reporter that arms its own-crash relaunch and then crashes that
//       way (an access violation when no value is given).
// The reporter's paths come from its path provider, the profile's files from
// the user-data-dir folder when given.

#include <windows.h>

#include <string.h>
#include <wchar.h>

#include <string>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/files/file_path.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/common/runtime_failure.h"
#include "desktop/windows/crash_reporter/paths/reporter_path_provider.h"
#include "desktop/windows/crash_reporter/reporter/crash_pipe_test_client.h"
#include "desktop/windows/crash_reporter/reporter/crash_reporter_modes.h"

// With external linkage: in an anonymous namespace the compiler knows every
// override and calls one directly.
namespace pure_call_test {

class Base {
 public:
  Base() {
    // Hidden from the compiler, which would call the only override it
    // knows of instead.
    Base* self = this;
    asm volatile("" : "+r"(self));
    self->Pure();  // still a Base: the pure function
  }
  virtual ~Base() = default;
  virtual void Pure() = 0;
};

class Derived : public Base {
 public:
  void Pure() override {}
};

}  // namespace pure_call_test

namespace {

void SetEntry(crash_reporter::CrashMetadataEntry* entry,
              const wchar_t* key,
              const wchar_t* value) {
  wcsncpy(entry->key, key, crash_reporter::kMetadataKeyLength - 1);
  wcsncpy(entry->value, value, crash_reporter::kMetadataValueLength - 1);
}

HANDLE HandleOf(uint32_t value) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

// What the client keeps at the addresses it registers.
DWORD g_thread_id = 0;
EXCEPTION_POINTERS* g_exception_pointers = nullptr;
crash_reporter::AssertionRecord g_assertion = {};
CONTEXT g_context = {};
EXCEPTION_RECORD g_record = {};
EXCEPTION_POINTERS g_pointers = {};

int RunCrashingClient(const std::wstring& pipe_name) {
  static crash_reporter::CrashMetadataEntry metadata[3] = {};
  SetEntry(&metadata[0], L"version", L"1.2.3");
  SetEntry(&metadata[1], L"process_type", L"renderer");
  SetEntry(&metadata[2], L"crash_guid", L"guid-1");
  crash_reporter::TestCrashClient client(metadata, 3);
  crash_reporter::CrashMessage request = client.MakeRequest();
  request.thread_id_address =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_thread_id));
  request.exception_pointers_address = static_cast<uint32_t>(
      reinterpret_cast<uintptr_t>(&g_exception_pointers));
  request.assertion_address =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_assertion));

  base::win::ScopedHandle pipe = crash_reporter::ConnectToCrashPipe(pipe_name);
  if (!pipe.IsValid())
    return 2;
  crash_reporter::CrashMessage response = {};
  DWORD read = 0;
  if (!::TransactNamedPipe(pipe.Get(), &request, sizeof(request), &response,
                           sizeof(response), &read, nullptr) ||
      read != sizeof(response) ||
      response.tag != crash_reporter::kCrashMessageRegistrationResponse) {
    return 2;
  }
  crash_reporter::CrashMessage ack = {};
  ack.tag = crash_reporter::kCrashMessageAcknowledgement;
  DWORD written = 0;
  if (!::WriteFile(pipe.Get(), &ack, sizeof(ack), &written, nullptr))
    return 2;
  base::win::ScopedHandle dump_request(HandleOf(response.dump_request_handle));
  base::win::ScopedHandle dump_done(HandleOf(response.dump_done_handle));
  base::win::ScopedHandle server_alive(HandleOf(response.server_alive_handle));

  ::RtlCaptureContext(&g_context);
  g_record.ExceptionCode = 0xE0000001;
  g_record.ExceptionAddress = reinterpret_cast<void*>(g_context.Eip);
  g_pointers.ExceptionRecord = &g_record;
  g_pointers.ContextRecord = &g_context;
  g_exception_pointers = &g_pointers;
  g_thread_id = ::GetCurrentThreadId();
  if (!::SetEvent(dump_request.Get()))
    return 3;
  const HANDLE handles[] = {dump_done.Get(), server_alive.Get()};
  return ::WaitForMultipleObjects(2, handles, FALSE, INFINITE) ==
                 WAIT_OBJECT_0
             ? 0
             : 3;
}

// Read at run time, so that the compiler cannot see the null address.
volatile uintptr_t g_crash_address = 0;

__attribute__((noinline)) void CrashNow(const std::string& how) {
  if (how == "invalid-parameter") {
    // Wine's runtime never calls the handler for a bad argument: call the
    // installed one as the runtime would.
    crash_reporter::GetInvalidParameterHandler()(L"expression", L"function",
                                                 L"file.cc", 7, 0);
  } else if (how == "pure-call") {
    pure_call_test::Derived derived;
  }
  *reinterpret_cast<volatile int*>(g_crash_address) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  base::AtExitManager at_exit;
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  if (command_line.HasSwitch("crash-client"))
    return RunCrashingClient(command_line.GetSwitchValueNative("crash-client"));
  crash_reporter::RegisterReporterPathProvider();
  crash_reporter::InstallProcessCrashHandlers();
  if (command_line.HasSwitch("crash-self")) {
    if (!crash_reporter::ArmOwnCrashRelaunch(false))
      return 5;
    CrashNow(command_line.GetSwitchValueASCII("crash-self"));
    return 6;
  }
  if (command_line.HasSwitch(
          crash_reporter::switches::kCrashReporterExceptionInfo)) {
    crash_reporter::RunExceptionMode();
    return 0;
  }
  return crash_reporter::RunWatcherMode();
}
