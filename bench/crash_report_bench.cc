// One paired run of bench/crash_report_bench.sh: a fake browser with the
// real brivo_crashreporter beside it, first dumped alone by this program
// (the reference: its minidump written as the reporter writes a client's),
// then crashed; the second figure runs from the crash to the local crash
// collector holding every request of the report (lookup and uploads).
//   crash_report_bench.exe <fake_browser.exe> <brivo_crashreporter.exe>
//       <user-data folder> <collector records folder of the run's token>
//       <requests to wait for> <reference dump file>
//   -> "dump_seconds=0.123456 report_seconds=0.234567 dump_bytes=123456"
// The caller points BRIVO_CRASH_SERVER_URL and BRIVO_CRASH_COLLECTOR_URL at
// the collector with the run's token.

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/reporter/crash_reporter_modes.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump.h"

namespace {

constexpr DWORD kGuardTimeoutMs = 60000;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now;
}

int Fail(const char* what) {
  fprintf(stderr, "crash_report_bench: %s (error %lu)\n", what,
          ::GetLastError());
  return 1;
}

// Waits until |records| holds the head of request |count| (the collector
// writes each request's head last); false after the guard time.
bool WaitForRequests(const base::FilePath& records, int count) {
  const base::FilePath last =
      records.Append(base::StringPrintf(L"%d.head", count));
  const DWORD start = ::GetTickCount();
  while (!base::PathExists(last)) {
    if (::GetTickCount() - start > kGuardTimeoutMs)
      return false;
    ::Sleep(1);
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 7) {
    fprintf(stderr,
            "usage: crash_report_bench <fake_browser> <reporter> "
            "<user-data folder> <records folder> <requests> <dump file>\n");
    return 2;
  }
  const std::wstring fake_browser = argv[1];
  const std::wstring reporter = argv[2];
  const base::FilePath user_data(argv[3]);
  const base::FilePath records(argv[4]);
  const int requests = _wtoi(argv[5]);
  const base::FilePath dump(argv[6]);

  const std::wstring go_event =
      base::StringPrintf(L"BrivoCrashBenchGo-%lu", ::GetCurrentProcessId());
  base::win::ScopedHandle ready(
      ::CreateEventW(nullptr, TRUE, FALSE, (go_event + L".ready").c_str()));
  base::win::ScopedHandle go(
      ::CreateEventW(nullptr, TRUE, FALSE, go_event.c_str()));
  if (!ready.IsValid() || !go.IsValid())
    return Fail("cannot create the events");
  const base::FilePath status_file = user_data.Append(L"fake_browser_status");
  std::wstring command = base::StringPrintf(
      L"\"%ls\" --crash=access-violation --reporter=\"%ls\" "
      L"--user-data-dir=\"%ls\" --status-file=\"%ls\" --go-event=%ls",
      fake_browser.c_str(), reporter.c_str(), user_data.value().c_str(),
      status_file.value().c_str(), go_event.c_str());
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
    return Fail("cannot start the fake browser");
  }
  ::CloseHandle(info.hThread);
  base::win::ScopedHandle browser(info.hProcess);
  const HANDLE started[] = {ready.Get(), browser.Get()};
  if (::WaitForMultipleObjects(2, started, FALSE, kGuardTimeoutMs) !=
      WAIT_OBJECT_0) {
    return Fail("the fake browser did not get ready");
  }
  std::string status;
  base::ReadFileToString(status_file, &status);
  base::StringPairs lines;
  base::SplitStringIntoKeyValuePairs(status, '=', '\n', &lines);
  unsigned reporter_pid = 0;
  bool connected = false;
  for (const auto& line : lines) {
    if (line.first == "reporter_pid")
      base::StringToUint(line.second, &reporter_pid);
    if (line.first == "connected")
      connected = line.second == "1";
  }
  if (!connected)
    return Fail("the fake browser has no reporter");
  base::win::ScopedHandle reporter_process(
      ::OpenProcess(SYNCHRONIZE, FALSE, reporter_pid));

  // The reference: the browser's minidump, written as the reporter does.
  const LARGE_INTEGER dump_start = Now();
  bool dumped = false;
  {
    base::win::ScopedHandle process =
        crash_reporter::OpenProcessForReading(info.dwProcessId);
    crash_reporter::ExceptionInformation block = {};
    dumped = process.IsValid() &&
             crash_reporter::WriteMinidumpFile(
                 process.Get(), info.dwProcessId, block, dump,
                 crash_reporter::kClientMinidumpCap);
  }
  const LARGE_INTEGER dump_end = Now();
  if (!dumped)
    return Fail("cannot write the reference minidump");
  int64_t dump_bytes = 0;
  base::GetFileSize(dump, &dump_bytes);

  const LARGE_INTEGER crash = Now();
  ::SetEvent(go.Get());
  if (!WaitForRequests(records, requests))
    return Fail("the collector did not get the report");
  const LARGE_INTEGER reported = Now();

  // The next run starts clean: the browser and its reporter have ended.
  ::WaitForSingleObject(browser.Get(), kGuardTimeoutMs);
  if (reporter_process.IsValid())
    ::WaitForSingleObject(reporter_process.Get(), kGuardTimeoutMs);
  printf("dump_seconds=%.6f report_seconds=%.6f dump_bytes=%lld\n",
         Seconds(dump_start, dump_end), Seconds(crash, reported),
         static_cast<long long>(dump_bytes));
  return 0;
}
