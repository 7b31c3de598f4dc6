// A burst of crashes against one reporter (see crash_report_bench.sh): a
// first fake browser starts the real brivo_crashreporter and stays; then
// <clients> fake browsers, released together, join that reporter, register
// and crash at once. Ends once they and the first browser have ended and the
// reporter has finished its uploads; the caller counts what the local crash
// collector received.
//   crash_burst_bench.exe <fake_browser.exe> <brivo_crashreporter.exe>
//       <user-data folder> <clients>
//   -> "clients=20 crashed=20 seconds=12.345678"
// The caller points BRIVO_CRASH_SERVER_URL and BRIVO_CRASH_COLLECTOR_URL at
// the collector.

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/stringprintf.h"
#include "base/win/scoped_handle.h"

namespace {

// Beyond every client's 15 s wait and the reporter's uploads.
constexpr DWORD kGuardTimeoutMs = 180000;

int Fail(const char* what) {
  fprintf(stderr, "crash_burst_bench: %s (error %lu)\n", what,
          ::GetLastError());
  return 1;
}

base::win::ScopedHandle Start(std::wstring command) {
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
    return base::win::ScopedHandle();
  }
  ::CloseHandle(info.hThread);
  return base::win::ScopedHandle(info.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    fprintf(stderr,
            "usage: crash_burst_bench <fake_browser> <reporter> "
            "<user-data folder> <clients>\n");
    return 2;
  }
  const std::wstring fake_browser = argv[1];
  const std::wstring reporter = argv[2];
  const base::FilePath user_data(argv[3]);
  const int clients = _wtoi(argv[4]);
  if (clients <= 0)
    return 2;

  // The first browser: starts the reporter, then waits for |go|.
  const DWORD own_pid = ::GetCurrentProcessId();
  const std::wstring go_name =
      base::StringPrintf(L"BrivoCrashBurstBenchGo-%lu", own_pid);
  base::win::ScopedHandle first_ready(
      ::CreateEventW(nullptr, TRUE, FALSE, (go_name + L".ready").c_str()));
  base::win::ScopedHandle go(
      ::CreateEventW(nullptr, TRUE, FALSE, go_name.c_str()));
  if (!first_ready.IsValid() || !go.IsValid())
    return Fail("cannot create the events");
  const base::FilePath status_file = user_data.Append(L"fake_browser_status");
  base::win::ScopedHandle first = Start(base::StringPrintf(
      L"\"%ls\" --crash=none --reporter=\"%ls\" --user-data-dir=\"%ls\" "
      L"--status-file=\"%ls\" --go-event=%ls",
      fake_browser.c_str(), reporter.c_str(), user_data.value().c_str(),
      status_file.value().c_str(), go_name.c_str()));
  if (!first.IsValid())
    return Fail("cannot start the first fake browser");
  const HANDLE first_started[] = {first_ready.Get(), first.Get()};
  if (::WaitForMultipleObjects(2, first_started, FALSE, kGuardTimeoutMs) !=
      WAIT_OBJECT_0) {
    return Fail("the first fake browser did not get ready");
  }
  std::string status;
  base::ReadFileToString(status_file, &status);
  base::StringPairs lines;
  base::SplitStringIntoKeyValuePairs(status, '=', '\n', &lines);
  unsigned reporter_pid = 0;
  for (const auto& line : lines) {
    if (line.first == "reporter_pid")
      base::StringToUint(line.second, &reporter_pid);
  }
  if (!reporter_pid)
    return Fail("the first fake browser has no reporter");
  base::win::ScopedHandle reporter_process(
      ::OpenProcess(SYNCHRONIZE, FALSE, reporter_pid));

  // The burst: every browser waits at the starting gun, then joins the
  // reporter and crashes at once.
  const std::wstring start_name =
      base::StringPrintf(L"BrivoCrashBurstBenchStart-%lu", own_pid);
  base::win::ScopedHandle ready(::CreateSemaphoreW(
      nullptr, 0, clients, (start_name + L".ready").c_str()));
  base::win::ScopedHandle start(
      ::CreateEventW(nullptr, TRUE, FALSE, start_name.c_str()));
  if (!ready.IsValid() || !start.IsValid())
    return Fail("cannot create the starting gun");
  std::vector<base::win::ScopedHandle> burst;
  for (int i = 0; i < clients; ++i) {
    burst.push_back(Start(base::StringPrintf(
        L"\"%ls\" --crash=access-violation --crash-reporter-pid=%u "
        L"--start-event=%ls",
        fake_browser.c_str(), reporter_pid, start_name.c_str())));
    if (!burst.back().IsValid())
      return Fail("cannot start a fake browser of the burst");
  }
  for (int i = 0; i < clients; ++i) {
    if (::WaitForSingleObject(ready.Get(), kGuardTimeoutMs) != WAIT_OBJECT_0)
      return Fail("the burst did not get ready");
  }
  LARGE_INTEGER frequency, started, ended;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&started);
  ::SetEvent(start.Get());
  int crashed = 0;
  for (const base::win::ScopedHandle& browser : burst) {
    DWORD exit_code = 0;
    if (::WaitForSingleObject(browser.Get(), kGuardTimeoutMs) ==
            WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(browser.Get(), &exit_code) &&
        exit_code == static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) {
      ++crashed;
    }
  }

  // The reporter ends after the first browser, once its uploads are done.
  ::SetEvent(go.Get());
  ::WaitForSingleObject(first.Get(), kGuardTimeoutMs);
  if (reporter_process.IsValid() &&
      ::WaitForSingleObject(reporter_process.Get(), kGuardTimeoutMs) !=
          WAIT_OBJECT_0) {
    return Fail("the reporter did not end");
  }
  ::QueryPerformanceCounter(&ended);
  printf("clients=%d crashed=%d seconds=%.6f\n", clients, crashed,
         static_cast<double>(ended.QuadPart - started.QuadPart) /
             static_cast<double>(frequency.QuadPart));
  return 0;
}
