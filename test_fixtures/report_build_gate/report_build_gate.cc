// Linked into the test builds of the crash reporter's programs. When the
// environment variable BRIVO_TEST_REPORT_BUILD_GATE holds a name, every text
// report build sets the event "<name>/held" once the report is built and then
// waits for "<name>/release" (at most 60 s) before handing it back, as a
// reporter would that got stuck while attached to the crashed process. The
// test creates both events.

#include <windows.h>

#include <string>

#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/reporter/attached_report_build.h"

namespace {

const DWORD kGateTimeoutMs = 60000;

std::wstring g_gate_name;

void HoldTheBuild() {
  base::win::ScopedHandle held(::OpenEventW(
      EVENT_MODIFY_STATE, FALSE, (g_gate_name + L"/held").c_str()));
  base::win::ScopedHandle release(
      ::OpenEventW(SYNCHRONIZE, FALSE, (g_gate_name + L"/release").c_str()));
  ::SetEvent(held.Get());
  if (release.IsValid())
    ::WaitForSingleObject(release.Get(), kGateTimeoutMs);
}

struct ReportBuildGateFromEnvironment {
  ReportBuildGateFromEnvironment() {
    wchar_t name[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(
        L"BRIVO_TEST_REPORT_BUILD_GATE", name, ARRAYSIZE(name));
    if (length == 0 || length >= ARRAYSIZE(name))
      return;
    g_gate_name.assign(name, length);
    crash_reporter::SetReportBuildGateForTesting(&HoldTheBuild);
  }
};

const ReportBuildGateFromEnvironment report_build_gate_from_environment;

}  // namespace
