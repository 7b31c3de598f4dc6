// End to end: the real brivo_crashreporter program beside a fake browser
// (test_fixtures/fake_browser) that crashes for real, with the local crash
// collector of test_fixtures/crash_upload_server.

#include <windows.h>

#include <dbghelp.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/runtime_failure.h"
#include "desktop/windows/crash_reporter/program/program_test_util.h"
#include "desktop/windows/crash_reporter/reporter/attached_report_build.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump_test_util.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_test_server.h"
#include "desktop/windows/crash_reporter/reporter/upload/log_zip_test_util.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace {

std::wstring BuildPath(const char* path) {
  return base::test::WinePathFromBuildPath(path).value();
}

base::win::ScopedHandle Start(const std::wstring& program,
                              const std::wstring& arguments) {
  return test::StartProgram(base::FilePath(program), arguments);
}

// The exception record of a dump's exception stream; zeroed without one.
MINIDUMP_EXCEPTION DumpException(const std::string& dump) {
  MINIDUMP_EXCEPTION_STREAM exception = {};
  const std::map<ULONG32, std::string> streams =
      test::ReadMinidumpStreams(dump);
  auto it = streams.find(ExceptionStream);
  if (it != streams.end() &&
      it->second.size() >= sizeof(MINIDUMP_EXCEPTION_STREAM)) {
    memcpy(&exception, it->second.data(), sizeof(exception));
  }
  return exception.ExceptionRecord;
}


// The first upload of |requests| that carries a part |name| and, when
// |process_type| is given, a "ProcessType" part of that value.
const test::CollectorRequest* FindUpload(
    const std::vector<test::CollectorRequest>& requests,
    const std::string& name,
    const std::string& process_type) {
  for (const test::CollectorRequest& request : requests) {
    if (request.IsPost() && request.HasPart(name) &&
        (process_type.empty() || request.Part("ProcessType") == process_type)) {
      return &request;
    }
  }
  return nullptr;
}

// A fake browser run: the browser process, its reporter's pid from its
// status file and the reporter process, opened before the browser crashes.
struct BrowserRun {
  base::win::ScopedHandle browser;
  // Lets the browser go on to its crash.
  base::win::ScopedHandle go;
  // Released by the browser just before each of its failures.
  base::win::ScopedHandle failing;
  base::win::ScopedHandle reporter;
  DWORD reporter_pid = 0;
  bool connected = false;
};

class CrashReporterProgramTest : public test::ReporterRunTest {
 protected:
  void SetUp() override {
    test::ReporterRunTest::SetUp();
    token_ = test::UploadToken("collector");
    UseCollector(L"collector");
    // Minidumps beside the text logs.
    WriteLocalState(
        "{\"browser\": {\"flags\": {\"alternative-crash-logging\": 1}}}");
  }

  // Points crash-id lookups and uploads at the collector kind |kind| of the
  // local server (never at an outside host).
  void UseCollector(const std::wstring& kind) {
    const std::wstring base = server_ + L"/" + kind + L"/" + token_;
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_SERVER_URL",
                              (base + L"/crash").c_str());
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_COLLECTOR_URL",
                              (base + L"/collector/submit").c_str());
  }

  // Starts the fake browser crashing |how|; waits until it reported its
  // reporter, and opens the reporter before letting the browser go on
  // (unless |hold|: then the caller sets |run->go|).
  void RunBrowser(const std::string& how,
                  const std::wstring& extra_arguments,
                  BrowserRun* run,
                  bool hold = false) {
    static int run_number = 0;
    const std::wstring go_event = base::StringPrintf(
        L"BrivoFakeBrowserGo-%lu-%d", ::GetCurrentProcessId(), ++run_number);
    base::win::ScopedHandle ready(
        ::CreateEventW(nullptr, TRUE, FALSE, (go_event + L".ready").c_str()));
    run->go.Set(::CreateEventW(nullptr, TRUE, FALSE, go_event.c_str()));
    run->failing.Set(::CreateSemaphoreW(nullptr, 0, 64,
                                        (go_event + L".failing").c_str()));
    ASSERT_TRUE(ready.IsValid() && run->go.IsValid() &&
                run->failing.IsValid());
    const base::FilePath status_file = log_dir_.GetPath().DirName().Append(
        base::StringPrintf(L"fake_browser_status-%lu-%d.txt",
                           ::GetCurrentProcessId(), run_number));
    run->browser =
        Start(BuildPath(FAKE_BROWSER_PATH),
              base::StringPrintf(
                  L"--crash=%ls --reporter=\"%ls\" --user-data-dir=\"%ls\" "
                  L"--status-file=\"%ls\" --go-event=%ls %ls",
                  base::UTF8ToWide(how).c_str(),
                  BuildPath(BRIVO_CRASHREPORTER_PATH).c_str(),
                  user_data_dir_.GetPath().value().c_str(),
                  status_file.value().c_str(), go_event.c_str(),
                  extra_arguments.c_str()));
    ASSERT_TRUE(run->browser.IsValid());
    const HANDLE started[] = {ready.Get(), run->browser.Get()};
    ASSERT_EQ(WAIT_OBJECT_0,
              ::WaitForMultipleObjects(2, started, FALSE,
                                       test::kProcessGuardTimeoutMs));
    base::StringPairs status;
    base::SplitStringIntoKeyValuePairs(test::ReadFileOrEmpty(status_file), '=',
                                       '\n', &status);
    base::DeleteFile(status_file, false);
    for (const auto& line : status) {
      unsigned pid = 0;
      if (line.first == "reporter_pid" && base::StringToUint(line.second, &pid))
        run->reporter_pid = pid;
      if (line.first == "connected")
        run->connected = line.second == "1";
    }
    if (run->reporter_pid) {
      run->reporter.Set(::OpenProcess(
          SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
          FALSE, run->reporter_pid));
      ASSERT_TRUE(run->reporter.IsValid());
      // The reporter watches the browser: it runs while the browser does.
      EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(run->reporter.Get(), 0));
    }
    if (!hold) {
      ASSERT_TRUE(::SetEvent(run->go.Get()));
    }
  }

  std::wstring token_;
};

// How many failures |run|'s browser began.
int FailuresBegun(const BrowserRun& run) {
  int count = 0;
  while (::WaitForSingleObject(run.failing.Get(), 0) == WAIT_OBJECT_0)
    ++count;
  return count;
}

// A test name of a case's |how|.
template <typename Case>
std::string NameOfCase(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.how;
  base::ReplaceChars(name, "-", "_", &name);
  return name;
}

struct CrashCase {
  const char* how;
  DWORD exit_code;
  // The exception's first parameter, where the code alone does not tell.
  ULONG64 reason;
  // The failures (or exits) that began: a second one shows that the report
  // of the first met it.
  int failures = 1;
};

class RealCrashTest : public CrashReporterProgramTest,
                      public testing::WithParamInterface<CrashCase> {};

TEST_P(RealCrashTest, IsWrittenZippedAndUploadedToTheCollector) {
  const CrashCase& crash = GetParam();
  BrowserRun run;
  RunBrowser(crash.how, L"", &run);
  ASSERT_TRUE(run.connected);
  EXPECT_EQ(crash.exit_code, test::WaitForExit(run.browser.Get()));
  EXPECT_EQ(crash.failures, FailuresBegun(run));
  // The reporter ends after its parent, once its uploads are done.
  EXPECT_EQ(0u, test::WaitForExit(run.reporter.Get()));

  const std::vector<test::CollectorRequest> requests =
      test::ReadCollectorRequests(token_);
  ASSERT_EQ(3u, requests.size());
  // The crash-id lookup comes first, with the crashed page.
  EXPECT_EQ(0u, requests[0].head.find("GET /collector/" +
                                      base::WideToUTF8(token_) + "/crash "))
      << requests[0].head;
  EXPECT_EQ("https://www.example.com/pages/crash?reason=fake-browser-test",
            test::RecordedHeader(requests[0].head, "X-Brivo-Crash-URL"));

  // The text crash log, zipped, with the crash id of the lookup.
  const test::CollectorRequest* log = FindUpload(requests, "file", "");
  ASSERT_TRUE(log);
  EXPECT_EQ("42", log->Part("stacktraceId"));
  std::string crash_log;
  test::ReadOnlyZipEntry(log->Part("file"), &crash_log);
  // Written in text mode.
  base::RemoveChars(crash_log, "\r", &crash_log);
  EXPECT_EQ(0u, crash_log.find("BRIVO-CRASHLOG V1 desktop"));
  EXPECT_NE(std::string::npos,
            crash_log.find(base::StringPrintf(
                " caused exception %lX at address ", crash.exit_code)));
  for (const char* section :
       {"\nmetadata:\n", "process_type=\"browser\"", "gpu_vendor_id=\"0x10de\"",
        "enabled_extensions=\"reader-mode,notes\"",
        "\nThread: ", "\nRegisters: ", "\nStack dump: ", "\nUsed DLLs:\n",
        "fake_browser.exe", "\nMemory dumps:\n", "\nCrash Logger:\n"}) {
    EXPECT_NE(std::string::npos, crash_log.find(section)) << section;
  }

  // The minidump, as it was written, with the crash's exception.
  const test::CollectorRequest* dump =
      FindUpload(requests, "upload_file_minidump", "browser");
  ASSERT_TRUE(dump);
  const std::string minidump = dump->Part("upload_file_minidump");
  EXPECT_EQ("MDMP", minidump.substr(0, 4));
  const MINIDUMP_EXCEPTION exception = DumpException(minidump);
  EXPECT_EQ(crash.exit_code, exception.ExceptionCode);
  if (crash.reason) {
    EXPECT_EQ(static_cast<ULONG32>(EXCEPTION_NONCONTINUABLE),
              exception.ExceptionFlags);
    ASSERT_EQ(1u, exception.NumberParameters);
    EXPECT_EQ(crash.reason, exception.ExceptionInformation[0]);
  }
  EXPECT_EQ("BrivoDesktop", dump->Part("ProductName"));
  EXPECT_EQ("https://www.example.com/pages/crash?reason=fake-browser-test",
            dump->Part("URL"));

  // Counted, with the feedback page of the lookup, and nothing left behind.
  EXPECT_EQ("1", test::ReadFileOrEmpty(
                     user_data_dir_.GetPath().Append(L"crash_count.txt")));
  EXPECT_EQ("fake-browser-guid=" + base::WideToUTF8(server_) + "/feedback/" +
                base::WideToUTF8(token_) + "?id=42&from=collector\r\n",
            test::ReadFileOrEmpty(log_dir_.GetPath().Append(base::StringPrintf(
                L"crash_feedback_url.txt-%lu-1", run.reporter_pid))));
  base::DeleteFile(log_dir_.GetPath().Append(base::StringPrintf(
                       L"crash_feedback_url.txt-%lu-1", run.reporter_pid)),
                   false);
  EXPECT_TRUE(base::IsDirectoryEmpty(log_dir_.GetPath()));
}

INSTANTIATE_TEST_SUITE_P(
    AllWays,
    RealCrashTest,
    testing::Values(
        CrashCase{"access-violation", EXCEPTION_ACCESS_VIOLATION, 0},
        CrashCase{"worker-access-violation", EXCEPTION_ACCESS_VIOLATION, 0},
        CrashCase{"breakpoint", EXCEPTION_BREAKPOINT, 0},
        CrashCase{"pure-call", kPureCallExceptionCode, 0},
        CrashCase{"invalid-parameter", kInvalidParameterExceptionCode, 0},
        // Neither raises an exception of the system by itself.
        CrashCase{"abort", kFatalAppExitExceptionCode, kFatalExitAbort},
        CrashCase{"uncaught-exception", kFatalAppExitExceptionCode,
                  kFatalExitTerminate},
        // A second thread fails while the first failure is reported: it
        // waits, and the first is reported whole with its own code.
        CrashCase{"access-violation-then-abort", EXCEPTION_ACCESS_VIOLATION,
                  0, 2},
        CrashCase{"access-violation-then-terminate",
                  EXCEPTION_ACCESS_VIOLATION, 0, 2},
        CrashCase{"access-violation-then-illegal-instruction",
                  EXCEPTION_ACCESS_VIOLATION, 0, 2},
        CrashCase{"abort-then-abort", kFatalAppExitExceptionCode,
                  kFatalExitAbort, 2},
        // The process exits (as when main returns) while the crash is
        // reported: the exit waits, and the process ends with the crash's
        // code.
        CrashCase{"access-violation-then-exit", EXCEPTION_ACCESS_VIOLATION,
                  0, 2}),
    NameOfCase<CrashCase>);

struct TogetherCase {
  const char* how;
  int threads;
  // The exit code is one of these.
  std::vector<DWORD> exit_codes;
};

class OfThreadsFailingTogetherTest
    : public CrashReporterProgramTest,
      public testing::WithParamInterface<TogetherCase> {};

TEST_P(OfThreadsFailingTogetherTest, OneIsReported) {
  const TogetherCase& crash = GetParam();
  BrowserRun run;
  RunBrowser(crash.how, L"", &run);
  ASSERT_TRUE(run.connected);
  const DWORD exit_code = test::WaitForExit(run.browser.Get());
  EXPECT_NE(crash.exit_codes.end(), std::find(crash.exit_codes.begin(),
                                              crash.exit_codes.end(),
                                              exit_code))
      << std::hex << exit_code;
  EXPECT_EQ(crash.threads, FailuresBegun(run));
  EXPECT_EQ(0u, test::WaitForExit(run.reporter.Get()));
  // The process ends with the code of the failure that was reported.
  const std::vector<test::CollectorRequest> requests =
      test::ReadCollectorRequests(token_);
  const test::CollectorRequest* dump =
      FindUpload(requests, "upload_file_minidump", "browser");
  ASSERT_TRUE(dump);
  EXPECT_EQ(exit_code,
            DumpException(dump->Part("upload_file_minidump")).ExceptionCode);
  EXPECT_EQ("1", test::ReadFileOrEmpty(
                     user_data_dir_.GetPath().Append(L"crash_count.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    AllWays,
    OfThreadsFailingTogetherTest,
    testing::Values(
        TogetherCase{"simultaneous-faults", 2,
                     {EXCEPTION_ACCESS_VIOLATION,
                      EXCEPTION_ILLEGAL_INSTRUCTION}},
        // The runtime's reset of its abort handler must not end the
        // process unreported with exit code 3.
        TogetherCase{"simultaneous-aborts", 8, {kFatalAppExitExceptionCode}}),
    NameOfCase<TogetherCase>);

TEST_F(CrashReporterProgramTest, ReportingOffUploadsNothing) {
  WriteLocalState(
      "{\"user_experience_metrics\": {\"reporting_enabled\": false}}");
  BrowserRun run;
  RunBrowser("access-violation", L"", &run);
  // The reporter never signalled: the browser went on without it after
  // its 2000 ms, and crashed unreported.
  EXPECT_EQ(0u, run.reporter_pid);
  EXPECT_FALSE(run.connected);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            test::WaitForExit(run.browser.Get()));
  EXPECT_TRUE(test::ReadCollectorRequests(token_).empty());
  EXPECT_FALSE(
      base::PathExists(user_data_dir_.GetPath().Append(L"crash_count.txt")));
}

TEST_F(CrashReporterProgramTest, UnavailableCollectorGetsOnlyTheMinidump) {
  UseCollector(L"unavailable");
  BrowserRun run;
  RunBrowser("access-violation", L"", &run);
  ASSERT_TRUE(run.connected);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            test::WaitForExit(run.browser.Get()));
  EXPECT_EQ(0u, test::WaitForExit(run.reporter.Get()));

  // The lookup answered 503: the text log is dropped, the minidump still
  // goes out (and is answered 503 too).
  const std::vector<test::CollectorRequest> requests =
      test::ReadCollectorRequests(token_);
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(0u, requests[0].head.find("GET "));
  EXPECT_TRUE(requests[1].HasPart("upload_file_minidump"));
  EXPECT_FALSE(FindUpload(requests, "file", ""));
  // Nothing is retried and nothing kept: no log, no dump, no feedback.
  EXPECT_TRUE(base::IsDirectoryEmpty(log_dir_.GetPath()));
  EXPECT_EQ("1", test::ReadFileOrEmpty(
                     user_data_dir_.GetPath().Append(L"crash_count.txt")));
}

TEST_F(CrashReporterProgramTest, ReporterKilledMidRequestReleasesTheBrowser) {
  // The lookup's answer never ends: the reporter is inside it when killed.
  UseCollector(L"trickle");
  BrowserRun run;
  RunBrowser("access-violation", L"", &run);
  ASSERT_TRUE(run.connected);
  const base::FilePath lookup =
      test::CollectorRecordDir(token_).Append(L"1.head");
  HANDLE waits[] = {run.browser.Get(), run.reporter.Get()};
  for (DWORD waited = 0; !base::PathExists(lookup); waited += 20) {
    // Neither may end before the kill.
    ASSERT_LT(waited, test::kProcessGuardTimeoutMs);
    ASSERT_EQ(static_cast<DWORD>(WAIT_TIMEOUT),
              ::WaitForMultipleObjects(2, waits, FALSE, 20));
  }
  ASSERT_TRUE(::TerminateProcess(run.reporter.Get(), 9));
  // The browser sees its reporter gone at once and ends as crashed.
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            test::WaitForExit(run.browser.Get()));
  EXPECT_EQ(1u, test::ReadCollectorRequests(token_).size());
}

TEST_F(CrashReporterProgramTest,
       RunawayAndSilentClientsLeaveReportingToOthers) {
  // The first browser starts the reporter and stays until the end.
  BrowserRun first;
  RunBrowser("none", L"", &first, true);
  ASSERT_TRUE(first.connected);
  const std::wstring pipe_name = GetCrashPipeName(first.reporter_pid);

  // A client that connects and says nothing, and one that registers
  // thousands of times with the largest metadata block.
  base::win::ScopedHandle silent(
      ::CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(silent.IsValid());
  base::win::ScopedHandle runaway = Start(BuildPath(CRASH_CLIENT_CHILD_PATH),
                                          L"\"" + pipe_name + L"\" flood 2000");
  ASSERT_TRUE(runaway.IsValid());
  // Only its first registration is accepted.
  EXPECT_EQ(101u, test::WaitForExit(runaway.Get()));

  // An honest browser process joins the reporter, crashes and is reported.
  BrowserRun second;
  RunBrowser(
      "access-violation",
      base::StringPrintf(L"--crash-reporter-pid=%lu", first.reporter_pid),
      &second);
  EXPECT_TRUE(second.connected);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            test::WaitForExit(second.browser.Get()));

  ASSERT_TRUE(::SetEvent(first.go.Get()));
  EXPECT_EQ(0u, test::WaitForExit(first.browser.Get()));
  EXPECT_EQ(0u, test::WaitForExit(first.reporter.Get()));
  const std::vector<test::CollectorRequest> requests =
      test::ReadCollectorRequests(token_);
  const test::CollectorRequest* dump =
      FindUpload(requests, "upload_file_minidump", "browser");
  ASSERT_TRUE(dump);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            DumpException(dump->Part("upload_file_minidump")).ExceptionCode);
}

// The reporter's text report build is held by the test build's gate, as if
// the reporter got stuck while attached to the crashed browser; its own log
// goes to a folder of the test.
class StuckReportBuildTest : public CrashReporterProgramTest {
 protected:
  void SetUp() override {
    CrashReporterProgramTest::SetUp();
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      wchar_t value[MAX_PATH] = {};
      saved_temp_.push_back(::GetEnvironmentVariableW(name, value, MAX_PATH)
                                ? std::wstring(value)
                                : std::wstring());
      ::SetEnvironmentVariableW(name, temp_dir_.GetPath().value().c_str());
    }
    const std::wstring gate = base::StringPrintf(
        L"BrivoReportBuildGate-%lu", ::GetCurrentProcessId());
    held_.Set(::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/held").c_str()));
    release_.Set(
        ::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/release").c_str()));
    ASSERT_TRUE(held_.IsValid() && release_.IsValid());
    ::SetEnvironmentVariableW(L"BRIVO_TEST_REPORT_BUILD_GATE", gate.c_str());
  }

  void TearDown() override {
    ::SetEnvironmentVariableW(L"BRIVO_TEST_REPORT_BUILD_GATE", nullptr);
    ::SetEnvironmentVariableW(L"TMP", saved_temp_[0].c_str());
    ::SetEnvironmentVariableW(L"TEMP", saved_temp_[1].c_str());
    CrashReporterProgramTest::TearDown();
  }

  // The reporter's own log ("<product>_crashreporter.log").
  std::string ReporterLog() {
    base::FileEnumerator logs(temp_dir_.GetPath(), false,
                              base::FileEnumerator::FILES,
                              L"*_crashreporter.log");
    return test::ReadFileOrEmpty(logs.Next());
  }

  base::ScopedTempDir temp_dir_;
  std::vector<std::wstring> saved_temp_;
  base::win::ScopedHandle held_;
  base::win::ScopedHandle release_;
};

TEST_F(StuckReportBuildTest, BrowserEndsWithItsCodeAndMinidumpWithoutTextLog) {
  BrowserRun run;
  RunBrowser("access-violation", L"", &run);
  ASSERT_TRUE(run.connected);
  ASSERT_EQ(WAIT_OBJECT_0,
            ::WaitForSingleObject(held_.Get(), test::kProcessGuardTimeoutMs));
  // The build stays held: the reporter lets go of the browser at its bound.
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            test::WaitForExit(run.browser.Get()));
  EXPECT_EQ(0u, test::WaitForExit(run.reporter.Get()));

  const std::vector<test::CollectorRequest> requests =
      test::ReadCollectorRequests(token_);
  EXPECT_FALSE(FindUpload(requests, "file", ""));
  const test::CollectorRequest* dump =
      FindUpload(requests, "upload_file_minidump", "browser");
  ASSERT_TRUE(dump);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            DumpException(dump->Part("upload_file_minidump")).ExceptionCode);
  EXPECT_NE(std::string::npos,
            ReporterLog().find(base::StringPrintf(
                "The text report of process %lu took more than %lu ms: "
                "detaching from it without the report",
                ::GetProcessId(run.browser.Get()),
                kAttachedReportBuildTimeoutMs)));
  EXPECT_EQ("1", test::ReadFileOrEmpty(
                     user_data_dir_.GetPath().Append(L"crash_count.txt")));
  // Nothing of the text report is left behind.
  base::DeleteFile(log_dir_.GetPath().Append(base::StringPrintf(
                       L"crash_feedback_url.txt-%lu-1", run.reporter_pid)),
                   false);
  EXPECT_TRUE(base::IsDirectoryEmpty(log_dir_.GetPath()));
}

}  // namespace
}  // namespace crash_reporter
