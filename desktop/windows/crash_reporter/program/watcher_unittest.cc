// The watcher mode of the real program, driven by test hosts: a suspended
// stand-in parent that the test ends at will, and a pipe client that asks
// for the report of a made-up exception. Uploads go to the local server.

#include <windows.h>

#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/program/program_test_util.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_test_server.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace {

base::win::ScopedHandle Start(const char* build_path,
                              const std::wstring& arguments,
                              DWORD flags,
                              HANDLE* thread = nullptr) {
  return test::StartProgram(base::test::WinePathFromBuildPath(build_path),
                            arguments, flags, thread);
}

class WatcherTest : public test::ReporterRunTest {
 protected:
  void SetUp() override {
    test::ReporterRunTest::SetUp();
    // Minidumps are off; should one be written, it stays local too.
    ::SetEnvironmentVariableW(
        L"BRIVO_CRASH_COLLECTOR_URL",
        (server_ + L"/reply/" + test::UploadToken("minidump")).c_str());
    parent_ = Start(CRASH_REPORTER_HOST_PATH, L"--crash-client=unused",
                    CREATE_SUSPENDED);
    ASSERT_TRUE(parent_.IsValid());
    init_event_.Set(::CreateEventW(
        nullptr, TRUE, FALSE,
        base::StringPrintf(L"BrivoCrashReporterInitEvent%lu", parent_pid())
            .c_str()));
    ASSERT_TRUE(init_event_.IsValid());
  }

  void TearDown() override {
    if (parent_.IsValid())
      ::TerminateProcess(parent_.Get(), 0);
    test::ReporterRunTest::TearDown();
  }

  DWORD parent_pid() const { return ::GetProcessId(parent_.Get()); }

  void SetServerUrl(const std::wstring& url) {
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_SERVER_URL", url.c_str());
  }

  base::win::ScopedHandle StartWatcher(const std::wstring& parent_id,
                                       DWORD flags = 0,
                                       HANDLE* thread = nullptr) {
    return Start(BRIVO_CRASHREPORTER_PATH,
                 L"--crash-reporter-parent-id=" + parent_id +
                     L" --user-data-dir=\"" + user_data_dir_.GetPath().value() +
                     L"\"",
                 flags, thread);
  }

  base::win::ScopedHandle StartWatcher() {
    return StartWatcher(base::StringPrintf(L"%lu", parent_pid()));
  }

  // Whether |watcher| signalled the init event (else it ended first).
  bool WaitUntilServing(HANDLE watcher) {
    const HANDLE started[] = {init_event_.Get(), watcher};
    return ::WaitForMultipleObjects(2, started, FALSE,
                                    test::kProcessGuardTimeoutMs) ==
           WAIT_OBJECT_0;
  }

  // A client's crash, answered by |watcher|; the client's exit code.
  DWORD CrashClient(HANDLE watcher) {
    base::win::ScopedHandle client = Start(
        CRASH_REPORTER_HOST_PATH,
        L"--crash-client=" + GetCrashPipeName(::GetProcessId(watcher)), 0);
    return client.IsValid() ? test::WaitForExit(client.Get()) : 0xDEAD;
  }

  // Ends the parent, then waits for the watcher's end.
  DWORD EndParent(HANDLE watcher) {
    ::TerminateProcess(parent_.Get(), 0);
    return test::WaitForExit(watcher);
  }

  base::FilePath TextLogPath(HANDLE watcher) const {
    return log_dir_.GetPath().Append(base::StringPrintf(
        L"brivo-crashlog-%lu-1.txt", ::GetProcessId(watcher)));
  }

  base::win::ScopedHandle parent_;
  base::win::ScopedHandle init_event_;
};

struct ClientCrashCase {
  const char* name;
  const wchar_t* keep_logs;
  const char* reply;  // of both the crash-id lookup and the upload
  bool uploaded;
  // The expected line of the feedback file; null when none is written.
  const char* feedback;
};

class WatcherClientCrashTest
    : public WatcherTest,
      public testing::WithParamInterface<ClientCrashCase> {};

TEST_P(WatcherClientCrashTest, ClientCrashIsLoggedCountedAndUploaded) {
  const ClientCrashCase& c = GetParam();
  std::wstring token = test::UploadToken(c.name);
  ::SetEnvironmentVariableW(L"BRIVO_CRASH_KEEP_LOGS", c.keep_logs);
  SetServerUrl(server_ + L"/reply/" + token + base::UTF8ToWide(c.reply));
  base::win::ScopedHandle watcher = StartWatcher();
  ASSERT_TRUE(watcher.IsValid());
  ASSERT_TRUE(WaitUntilServing(watcher.Get()));
  EXPECT_EQ(0u, CrashClient(watcher.Get()));
  // The parent's end lets the watcher finish its uploads and exit.
  EXPECT_EQ(0u, EndParent(watcher.Get()));

  base::FilePath text_log = TextLogPath(watcher.Get());
  const bool keep = c.keep_logs != nullptr;
  EXPECT_EQ(keep, base::PathExists(text_log));
  if (keep) {
    EXPECT_NE(std::string::npos, test::ReadFileOrEmpty(text_log).find("1.2.3"));
  }
  EXPECT_FALSE(base::PathExists(base::FilePath(text_log.value() + L".zip")));
  EXPECT_EQ("1", test::ReadFileOrEmpty(
                     user_data_dir_.GetPath().Append(L"crash_count.txt")));

  std::string head, body;
  ASSERT_TRUE(test::ReadUploadRecord(token, &head, &body));
  if (c.uploaded) {
    EXPECT_EQ(0u, head.find("POST ")) << head;
    EXPECT_NE(std::string::npos, body.find("name=\"file\""));
  } else {
    // Only the crash-id lookup reached the server.
    EXPECT_EQ(0u, head.find("GET ")) << head;
  }

  base::FilePath feedback_file = log_dir_.GetPath().Append(base::StringPrintf(
      L"crash_feedback_url.txt-%lu-1", ::GetProcessId(watcher.Get())));
  if (c.feedback) {
    EXPECT_EQ(std::string(c.feedback) + "\r\n",
              test::ReadFileOrEmpty(feedback_file));
    EXPECT_NE(std::string::npos,
              body.find("name=\"stacktraceId\"\r\n\r\n42\r\n"));
  } else {
    EXPECT_FALSE(base::PathExists(feedback_file));
  }
}

INSTANTIATE_TEST_SUITE_P(
    All,
    WatcherClientCrashTest,
    testing::Values(
        ClientCrashCase{"kept", L"1", "", true, nullptr},
        ClientCrashCase{"deleted", nullptr, "", true, nullptr},
        ClientCrashCase{"unavailable", nullptr, "?status=503", false, nullptr},
        ClientCrashCase{"unavailable_kept", L"yes", "?status=503", false,
                        nullptr},
        // A crash id and feedback page from the lookup.
        ClientCrashCase{
            "feedback", L"1",
            "?status=303&location=https%3A%2F%2Ffb.example%2Ff%3Fid%3D42%26l",
            true, "guid-1=https://fb.example/f?id=42&l"}),
    [](const testing::TestParamInfo<ClientCrashCase>& info) {
      return std::string(info.param.name);
    });

// Input the watcher cannot use: it still serves, and reports where it can;
// the client is always answered and nothing hangs.
struct BadInputCase {
  const char* name;
  // Environment values; null leaves the test's default.
  const wchar_t* log_dir;
  const wchar_t* server_url;  // "<server>" stands for the test server
  const char* local_state;    // null: no file
  // Whether the upload reached the server (answered or not).
  bool uploaded;
};

class WatcherBadInputTest : public WatcherTest,
                            public testing::WithParamInterface<BadInputCase> {};

TEST_P(WatcherBadInputTest, StillServesAndAnswers) {
  const BadInputCase& c = GetParam();
  const std::wstring token = test::UploadToken(c.name);
  std::wstring server_url = c.server_url ? c.server_url : L"<server>/reply/";
  const size_t marker = server_url.find(L"<server>");
  if (marker != std::wstring::npos)
    server_url.replace(marker, 8, server_);
  if (!server_url.empty() && server_url.back() == L'/')
    server_url += token;
  SetServerUrl(server_url);
  if (c.log_dir) {
    std::wstring log_dir = c.log_dir;
    if (log_dir == L"<under a file>") {
      // A folder that cannot be made: its parent is a file.
      const base::FilePath file = log_dir_.GetPath().Append(L"file");
      ASSERT_EQ(1, base::WriteFile(file, "x", 1));
      log_dir = file.Append(L"logs").value();
    }
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_LOG_DIR", log_dir.c_str());
  }
  if (c.local_state)
    WriteLocalState(c.local_state);

  base::win::ScopedHandle watcher = StartWatcher();
  ASSERT_TRUE(watcher.IsValid());
  ASSERT_TRUE(WaitUntilServing(watcher.Get()));
  EXPECT_EQ(0u, CrashClient(watcher.Get()));
  EXPECT_EQ(0u, EndParent(watcher.Get()));
  EXPECT_EQ("1", test::ReadFileOrEmpty(
                     user_data_dir_.GetPath().Append(L"crash_count.txt")));
  std::string head, body;
  EXPECT_EQ(c.uploaded, test::ReadUploadRecord(token, &head, &body) &&
                            head.find("POST ") == 0)
      << head;
  // Uploaded or not, no log is kept.
  EXPECT_FALSE(base::PathExists(TextLogPath(watcher.Get())));
}

INSTANTIATE_TEST_SUITE_P(
    All,
    WatcherBadInputTest,
    testing::Values(
        // The log folder falls back to the temporary folder.
        BadInputCase{"log_dir_empty", L"", nullptr, nullptr, true},
        BadInputCase{"log_dir_too_long",
                     L"C:\\very-long-folder-name-that-goes-on-and-on-"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901",
                     nullptr, nullptr, true},
        BadInputCase{"log_dir_unmakeable", L"<under a file>", nullptr, nullptr,
                     true},
        // Uploads fail; the logs are deleted all the same.
        BadInputCase{"server_url_empty", nullptr, L"", nullptr, false},
        BadInputCase{"server_url_too_long", nullptr,
                     L"<server>/reply/"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901"
                     L"0123456789012345678901234567890123456789012345678901/",
                     nullptr, false},
        BadInputCase{"collector_down", nullptr, L"http://127.0.0.1:9/", nullptr,
                     false},
        // The upload goes out and is answered with garbage.
        BadInputCase{"collector_garbage", nullptr, L"<server>/garbage/",
                     nullptr, true},
        // Reporting stays on by default.
        BadInputCase{"local_state_corrupt", nullptr, nullptr, "{\"browser\": [",
                     true},
        BadInputCase{"local_state_wrong_types", nullptr, nullptr,
                     "{\"user_experience_metrics\": {\"reporting_enabled\": "
                     "\"no\"}, \"browser\": 7}",
                     true}),
    [](const testing::TestParamInfo<BadInputCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(WatcherTest, WithoutUserDataTheProfileFollowsTheInstallation) {
  // The program in a subfolder of a single-profile installation, which
  // holds the launcher.
  const base::FilePath installation = user_data_dir_.GetPath();
  const base::FilePath program =
      installation.Append(L"bin").Append(L"brivo_crashreporter.exe");
  ASSERT_TRUE(base::CreateDirectory(program.DirName()));
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(BRIVO_CRASHREPORTER_PATH), program));
  ASSERT_EQ(1, base::WriteFile(installation.Append(L"launcher.exe"), "x", 1));
  const std::string prefs = "{\"single_profile\": true}";
  ASSERT_EQ(static_cast<int>(prefs.size()),
            base::WriteFile(installation.Append(L"installer_prefs.json"),
                            prefs.data(), static_cast<int>(prefs.size())));
  SetServerUrl(server_ + L"/reply/" + test::UploadToken("installation"));

  base::win::ScopedHandle watcher = test::StartProgram(
      program,
      base::StringPrintf(L"--crash-reporter-parent-id=%lu", parent_pid()));
  ASSERT_TRUE(WaitUntilServing(watcher.Get()));
  EXPECT_EQ(0u, CrashClient(watcher.Get()));
  EXPECT_EQ(0u, EndParent(watcher.Get()));
  EXPECT_EQ("1", test::ReadFileOrEmpty(installation.Append(L"profile")
                                           .Append(L"data")
                                           .Append(L"crash_count.txt")));
}

// The installer's own reporter: the installer library in its host, run in
// watcher mode, takes the profile's files from the same path provider.
TEST_F(WatcherTest, InstallerReporterKeepsTheProfileFiles) {
  const std::wstring token = test::UploadToken("installer");
  SetServerUrl(
      server_ + L"/reply/" + token +
      L"?status=303&location=https%3A%2F%2Ffb.example%2Ff%3Fid%3D7%26x");
  base::win::ScopedHandle watcher =
      Start(INSTALLER_HOST_PATH,
            base::StringPrintf(
                L"\"--host-library=%ls\" --crash-reporter-parent-id=%lu "
                L"--user-data-dir=\"%ls\"",
                base::test::WinePathFromBuildPath(INSTALLER_LIBRARY_PATH)
                    .value()
                    .c_str(),
                parent_pid(), user_data_dir_.GetPath().value().c_str()),
            0);
  ASSERT_TRUE(watcher.IsValid());
  ASSERT_TRUE(WaitUntilServing(watcher.Get()));
  EXPECT_EQ(0u, CrashClient(watcher.Get()));
  // RunInstaller's result for a reporter mode.
  EXPECT_EQ(1u, EndParent(watcher.Get()));
  EXPECT_EQ("1", test::ReadFileOrEmpty(
                     user_data_dir_.GetPath().Append(L"crash_count.txt")));
  EXPECT_EQ(
      "guid-1=https://fb.example/f?id=7&x\r\n",
      test::ReadFileOrEmpty(log_dir_.GetPath().Append(base::StringPrintf(
          L"crash_feedback_url.txt-%lu-1", ::GetProcessId(watcher.Get())))));
}

TEST_F(WatcherTest, StartFailuresEndWithoutInitEvent) {
  SetServerUrl(server_ + L"/reply/" + test::UploadToken("unused"));
  // Not a number, and a process that does not exist.
  for (const wchar_t* parent_id : {L"abc", L"", L"4294967292"}) {
    base::win::ScopedHandle watcher = StartWatcher(parent_id);
    ASSERT_TRUE(watcher.IsValid());
    EXPECT_EQ(static_cast<DWORD>(-1), test::WaitForExit(watcher.Get()))
        << parent_id;
  }

  // Reporting switched off in "Local State".
  WriteLocalState(
      "{\"user_experience_metrics\": {\"reporting_enabled\": false}}");
  base::win::ScopedHandle off = StartWatcher();
  ASSERT_TRUE(off.IsValid());
  EXPECT_EQ(static_cast<DWORD>(-1), test::WaitForExit(off.Get()));
  base::DeleteFile(user_data_dir_.GetPath().Append(L"Local State"), false);

  // The pipe name is taken before the watcher creates it.
  HANDLE thread = nullptr;
  base::win::ScopedHandle taken = StartWatcher(
      base::StringPrintf(L"%lu", parent_pid()), CREATE_SUSPENDED, &thread);
  ASSERT_TRUE(taken.IsValid());
  base::win::ScopedHandle watcher_thread(thread);
  base::win::ScopedHandle pipe(
      ::CreateNamedPipeW(GetCrashPipeName(::GetProcessId(taken.Get())).c_str(),
                         PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_MESSAGE, 1, 64, 64, 0, nullptr));
  ASSERT_TRUE(pipe.IsValid());
  ::ResumeThread(watcher_thread.Get());
  EXPECT_EQ(static_cast<DWORD>(-1), test::WaitForExit(taken.Get()));

  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT),
            ::WaitForSingleObject(init_event_.Get(), 0));

  // The client gave up: no init event to open.
  init_event_.Close();
  base::win::ScopedHandle late = StartWatcher();
  ASSERT_TRUE(late.IsValid());
  EXPECT_EQ(static_cast<DWORD>(-1), test::WaitForExit(late.Get()));
}

}  // namespace
}  // namespace crash_reporter
