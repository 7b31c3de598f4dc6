/*
 * Tests the reporter's helpers one by one (the hexadecimal crash count and its file, the worker
 * that flushes it, the keep-logs switch, the day arithmetic and registry value behind the last own
 * crash, the pending-work latch and the log capture), then runs a crashing test host end to end to
 * check exception mode. The end-to-end fixture sends the log folder and upload URLs to a temporary
 * folder and the local upload test server through environment variables, which the child processes
 * inherit. Between tests it clears those variables and the registry key, since a stored last-crash
 * time holds back later reports.
 */
#include "desktop/windows/crash_reporter/reporter/crash_reporter_modes.h"

#include <windows.h>

#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/common/runtime_failure.h"
#include "desktop/windows/crash_reporter/reporter/crash_logger.h"
#include "desktop/windows/crash_reporter/reporter/crash_reporter_worker.h"
#include "desktop/windows/crash_reporter/reporter/pending_work_latch.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_test_server.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace {

// FILETIME counts 100-nanosecond intervals, so a second is 10^7 of them and a day is 86400 times
// that.
constexpr uint64_t kDay = 864000000000ULL;
constexpr uint64_t kSecond = 10000000ULL;

// Splits a 64-bit FILETIME count into its two 32-bit halves, low half first.
FILETIME FileTimeOf(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

// The read's result is ignored; the tests compare only the content.
std::string ReadFile(const base::FilePath& path) {
  std::string content;
  base::ReadFileToString(path, &content);
  return content;
}

// Nine bytes are the most read, so "123456789abc" counts as 0x123456789 and adding 1 gives
// "12345678a". Text that is not hexadecimal counts as 0, and the sum is 64-bit, so 0xffffffff + 1
// does not wrap.
TEST(CrashCountTest, AddsPendingCrashesToHexadecimalCount) {
  struct Case {
    const char* old_content;
    uint32_t pending;
    const char* expected;
  } cases[] = {
      {"1f", 2, "21"},
      {"", 1, "1"},
      {"not a number", 3, "3"},
      {"123456789abc", 1, "12345678a"},  // only 9 bytes are read
      {"ffffffff", 1, "100000000"},      // no wrap at 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, AddToCrashCount(c.old_content, c.pending))
        << c.old_content;
  }
}

// The second update reads "zzzzzzzz" as 0 and writes "1". Because the file is truncated after the
// write, no 'z' is left behind it. A path inside a missing folder fails when the file is opened.
TEST(CrashCountTest, FileIsRewrittenWithoutLeftovers) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath path = dir.GetPath().Append(L"crash_count.txt");
  ASSERT_TRUE(UpdateCrashCountFile(path, 2));
  EXPECT_EQ("2", ReadFile(path));
  ASSERT_EQ(8, base::WriteFile(path, "zzzzzzzz", 8));
  ASSERT_TRUE(UpdateCrashCountFile(path, 1));
  EXPECT_EQ("1", ReadFile(path));
  EXPECT_FALSE(UpdateCrashCountFile(dir.GetPath().Append(L"no\\such.txt"), 1));
}

// The count is only written after the worker's destructor has flushed it, so the scope has to end
// before the read: 0x1f + 3 = 0x22.
TEST(CrashCountTest, WorkerFlushesEveryCrashBeforeItEnds) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath path = dir.GetPath().Append(L"crash_count.txt");
  ASSERT_EQ(2, base::WriteFile(path, "1f", 2));
  {
    CrashReporterWorker worker(path, false);
    for (int i = 0; i < 3; ++i)
      worker.AddCrash();
  }
  EXPECT_EQ("22", ReadFile(path));
}

// A null value deletes the variable. That case and the final reset leave nothing set for later
// tests in this process.
TEST(KeepLogsTest, OnlyOneAndYesKeepLogs) {
  struct Case {
    const wchar_t* value;
    bool keep;
  } cases[] = {
      {L"1", true},    {L"yes", true},   {L"YES", true},  {L"yEs", true},
      {L"10", false},  {L"true", false}, {L"yess", false}, {L"", false},
      {L"0", false},   {nullptr, false},
  };
  for (const Case& c : cases) {
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_KEEP_LOGS", c.value);
    EXPECT_EQ(c.keep, ReadKeepLogs()) << (c.value ? c.value : L"(unset)");
  }
  ::SetEnvironmentVariableW(L"BRIVO_CRASH_KEEP_LOGS", nullptr);
}

// Days are truncated, so two days and one second is still 2. A stored time of 0 gives now / kDay.
// A stored time after now fails. days starts at 12345 to show a successful call always overwrites
// it.
TEST(LastReporterCrashTest, OnlyMoreThanTwoWholeDaysCount) {
  const uint64_t now = 130000000000000000ULL;
  struct Case {
    uint64_t stored;
    bool ok;
    uint64_t days;
  } cases[] = {
      {now - 2 * kDay, true, 2},
      {now - 2 * kDay - kSecond, true, 2},
      {now - 3 * kDay, true, 3},
      {now, true, 0},
      {0, true, now / kDay},
      {now + kSecond, false, 0},  // clock earlier than the stored time
  };
  for (const Case& c : cases) {
    uint64_t days = 12345;
    EXPECT_EQ(c.ok, WholeDaysBetween(FileTimeOf(c.stored), FileTimeOf(now),
                                     &days));
    if (c.ok) {
      EXPECT_EQ(c.days, days);
    }
  }
}

// The key deleted here is the one read and written below. Deleting it first means the read has to
// create the value, which reads back as 0.
TEST(LastReporterCrashTest, MissingValueIsCreatedAsZeroAndStoredTimeReadBack) {
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Brivo Modes Test");
  FILETIME time = FileTimeOf(99);
  ASSERT_TRUE(ReadLastReporterCrashTime(&time));
  EXPECT_EQ(0u, time.dwLowDateTime);
  EXPECT_EQ(0u, time.dwHighDateTime);
  // 0x123456789 is stored as its low half 0x23456789 and its high half 1.
  ASSERT_TRUE(StoreLastReporterCrashTime(FileTimeOf(0x123456789ULL)));
  ASSERT_TRUE(ReadLastReporterCrashTime(&time));
  EXPECT_EQ(0x23456789u, time.dwLowDateTime);
  EXPECT_EQ(1u, time.dwHighDateTime);

  // A value of the wrong type is refused, not read as a time.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Brivo Modes Test", 0,
                            KEY_SET_VALUE, &key));
  DWORD small = 5;
  ::RegSetValueExW(key, L"Last crash in crash reporter", 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&small), sizeof(small));
  ::RegCloseKey(key);
  EXPECT_FALSE(ReadLastReporterCrashTime(&time));
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Brivo Modes Test");
}

// The event is signalled when the count reaches zero. Work added afterwards does not reset the
// event. WaitUntilIdle still returns only once the count is back to zero, and the event is left
// unsignalled afterwards.
TEST(PendingWorkLatchTest, EventIsSetWhenTheCountReachesZero) {
  PendingWorkLatch latch;
  ASSERT_TRUE(latch.Initialize());
  latch.Increment();
  latch.Increment();
  latch.Decrement();
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(latch.event(), 0));
  latch.Decrement();
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(latch.event(), 0));
  EXPECT_EQ(0, latch.count());

  // Work added after the event was set is waited for too.
  latch.Increment();
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(latch.event(), 0));
  latch.Decrement();
  EXPECT_TRUE(latch.WaitUntilIdle());
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(latch.event(), 0));
}

// Install replaces the process's log message handler, so the old handler is saved here and
// restored at the end. Otherwise later tests would keep logging into the capture.
TEST(CrashLoggerTest, CapturesIntoInnermostScopeAndAppendsOnce) {
  logging::LogMessageHandlerFunction old_handler =
      logging::GetLogMessageHandler();
  CrashLogger::Install();
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath path = dir.GetPath().Append(L"log.txt");
  ASSERT_EQ(4, base::WriteFile(path, "head", 4));
  {
    CrashLogger::Scope outer;
    {
      CrashLogger::Scope inner;
      LOG(WARNING) << "inner line";
      EXPECT_NE(std::string::npos,
                inner.captured().find("crash_reporter_modes_unittest.cc:"));
      EXPECT_NE(std::string::npos, inner.captured().find("inner line"));
    }
    // Each line goes to the innermost open scope, so the outer scope sees nothing of the inner
    // line.
    EXPECT_TRUE(outer.captured().empty());
    EXPECT_TRUE(outer.AppendToFile(path));
    EXPECT_EQ("head", ReadFile(path));  // nothing captured, nothing written
    LOG(WARNING) << "outer line";
    ASSERT_TRUE(outer.AppendToFile(path));
    // AppendToFile empties the capture after writing, so the same lines are never appended twice.
    EXPECT_TRUE(outer.captured().empty());
  }
  logging::SetLogMessageHandler(old_handler);
  std::string content = ReadFile(path);
  // Text mode: line ends are written as CR LF.
  EXPECT_EQ(0u, content.find("head\r\nCrash Logger:\r\n"));
  EXPECT_NE(std::string::npos, content.find("outer line"));
}

// The reporter's own crash: the test host (a reporter that can be made to
// crash) arms its relaunch and crashes; the relaunched copy (exception mode)
// reports it to the local upload server. Both run in a job, so the test
// waits until every process of it ended.
class ExceptionModeTest : public testing::Test {
 protected:
  // A missing upload server stops the test at once, rather than letting it time out while waiting
  // for an upload.
  void SetUp() override {
    ASSERT_TRUE(log_dir_.CreateUniqueTempDir());
    server_ = test::UploadServerOrigin();
    ASSERT_FALSE(server_.empty()) << "the upload test server is not running";
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kCompanyKey);
  }
  void TearDown() override {
    for (const wchar_t* name :
         {L"BRIVO_CRASH_LOG_DIR", L"BRIVO_CRASH_SERVER_URL",
          L"BRIVO_CRASH_COLLECTOR_URL", L"BRIVO_TEST_REPORT_BUILD_GATE"}) {
      ::SetEnvironmentVariableW(name, nullptr);
    }
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kCompanyKey);
  }

  // Starts the host crashing |how| and waits until it and all its children
  // ended; |exit_code| receives the crashed host's.
  bool RunCrashingReporter(const std::wstring& token,
                           const wchar_t* how,
                           DWORD* exit_code) {
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_LOG_DIR",
                              log_dir_.GetPath().value().c_str());
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_SERVER_URL",
                              (server_ + L"/reply/" + token).c_str());
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_COLLECTOR_URL",
                              (server_ + L"/reply/" + token + L"-dump").c_str());
    // Every process of a job reports to this port, and the job posts
    // JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO once all of them have ended. That includes the relaunched
    // exception-mode copy, which the host's process joins when it is created.
    base::win::ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
    base::win::ScopedHandle port(
        ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job.IsValid() || !port.IsValid())
      return false;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.Get(), port.Get()};
    if (!::SetInformationJobObject(job.Get(),
                                   JobObjectAssociateCompletionPortInformation,
                                   &association, sizeof(association))) {
      return false;
    }
    base::FilePath host =
        base::test::WinePathFromBuildPath(CRASH_REPORTER_HOST_PATH);
    std::wstring command =
        L"\"" + host.value() + L"\" --crash-self=" + std::wstring(how);
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION info = {};
    // The host starts suspended so it is inside the job before it can run and start its relaunched
    // copy.
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE,
                          CREATE_SUSPENDED, nullptr, nullptr, &startup,
                          &info)) {
      return false;
    }
    base::win::ScopedHandle process(info.hProcess);
    base::win::ScopedHandle thread(info.hThread);
    // If the host cannot join the job, it is terminated so that no suspended process is left
    // behind.
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
      ::TerminateProcess(process.Get(), 1);
      return false;
    }
    ::ResumeThread(thread.Get());
    // Other job messages, such as a new process or a single exit, are skipped; only the job
    // becoming empty ends the wait.
    for (;;) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* overlapped = nullptr;
      if (!::GetQueuedCompletionStatus(port.Get(), &message, &key, &overlapped,
                                       INFINITE)) {
        return false;
      }
      if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
        return ::GetExitCodeProcess(process.Get(), exit_code) != FALSE;
    }
  }

  // 0 stands for "no time", both when the value is 0 and when it cannot be read.
  static uint64_t StoredLastCrash() {
    FILETIME time = {};
    if (!ReadLastReporterCrashTime(&time))
      return 0;
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) |
           time.dwLowDateTime;
  }

  static constexpr wchar_t kCompanyKey[] = L"Software\\Brivo Modes Test";

  base::ScopedTempDir log_dir_;
  std::wstring server_;
};

// The address of kCompanyKey is passed to the registry calls, so it needs a definition outside the
// class.
constexpr wchar_t ExceptionModeTest::kCompanyKey[];

// The key is deleted before each case. Otherwise the time stored by the previous case would count
// as a recent own crash and keep this case from being uploaded.
TEST_F(ExceptionModeTest, OwnCrashIsUploadedAndRemembered) {
  // Each way ends the crashed reporter with a failure code, never 0.
  const struct {
    const wchar_t* how;
    DWORD exit_code;
  } kCases[] = {
      {L"access-violation", EXCEPTION_ACCESS_VIOLATION},
      {L"invalid-parameter", kInvalidParameterExceptionCode},
      {L"pure-call", kPureCallExceptionCode},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.how);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kCompanyKey);
    std::wstring token = test::UploadToken(base::WideToUTF8(test.how).c_str());
    DWORD exit_code = 0;
    ASSERT_TRUE(RunCrashingReporter(token, test.how, &exit_code));
    EXPECT_EQ(test.exit_code, exit_code);
    std::string head, body;
    ASSERT_TRUE(test::ReadUploadRecord(token, &head, &body));
    EXPECT_EQ(0u, head.find("POST ")) << head;
    EXPECT_NE(0u, StoredLastCrash());
    EXPECT_TRUE(base::IsDirectoryEmpty(log_dir_.GetPath()));
  }
}

TEST_F(ExceptionModeTest, StuckTextReportReleasesTheCrashedReporter) {
  // The test host's gate holds the relaunched copy's report build.
  const std::wstring gate = base::StringPrintf(L"BrivoModesTestGate-%lu",
                                               ::GetCurrentProcessId());
  // Both events are manual-reset and named from this process's id. The host sets the held event.
  // The release event is never set here, so the report build stays held until the reporter's own
  // time bound.
  base::win::ScopedHandle held(
      ::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/held").c_str()));
  base::win::ScopedHandle release(
      ::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/release").c_str()));
  ASSERT_TRUE(held.IsValid() && release.IsValid());
  ::SetEnvironmentVariableW(L"BRIVO_TEST_REPORT_BUILD_GATE", gate.c_str());
  std::wstring token = test::UploadToken("stuck");
  DWORD exit_code = 0;
  ASSERT_TRUE(RunCrashingReporter(token, L"access-violation", &exit_code));
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held.Get(), 0));
  // Let go at the bound: it ends with its own code, and without a text
  // report there is nothing to send or keep.
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), exit_code);
  EXPECT_FALSE(test::WasRequested(token));
  EXPECT_EQ(0u, StoredLastCrash());
  EXPECT_TRUE(base::IsDirectoryEmpty(log_dir_.GetPath()));
}

// A stored time of exactly two days ago is two whole days even after the run's extra seconds. By
// OnlyMoreThanTwoWholeDaysCount it is still recent, so no upload happens and the stored time stays
// unchanged.
TEST_F(ExceptionModeTest, RecentOwnCrashIsNotReportedAgain) {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  uint64_t two_days_ago =
      ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
      2 * kDay;
  ASSERT_TRUE(StoreLastReporterCrashTime(FileTimeOf(two_days_ago)));
  std::wstring token = test::UploadToken("own");
  DWORD exit_code = 0;
  ASSERT_TRUE(RunCrashingReporter(token, L"access-violation", &exit_code));
  EXPECT_FALSE(test::WasRequested(token));
  EXPECT_EQ(two_days_ago, StoredLastCrash());
}

}  // namespace
}  // namespace crash_reporter
