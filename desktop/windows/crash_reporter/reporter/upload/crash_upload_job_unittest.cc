/*
 * Tests upload jobs against the local test server: a queued zipped log, file deletion after
 * success and failure, a log that cannot be zipped, an unzipped log and an unsupported scheme.
 * Each test aims the log URL at the server through the environment variable, then reads back the
 * request recorded under a per-test token.
 */
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_job.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_test_server.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// Destruction callback for the queued test; it sets the manual-reset event that the test waits on.
void SignalEvent(HANDLE event) {
  SetEvent(event);
}

class CrashUploadJobTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = test::UploadServerOrigin();
    ASSERT_FALSE(server_.empty())
        << "the crash upload test server is not running";
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    log_path_ = temp_dir_.GetPath().Append(L"crash.txt").value();
    ASSERT_EQ(8, base::WriteFile(base::FilePath(log_path_), "log text", 8));
  }

  void TearDown() override {
    // Clears the override so it does not leak into later tests that call InitUploadConfig.
    SetEnvironmentVariableW(kCrashServerUrlVariable, nullptr);
  }

  void ConfigureLogUrl(const std::wstring& url) {
    ASSERT_TRUE(SetEnvironmentVariableW(kCrashServerUrlVariable, url.c_str()));
    // InitUploadConfig must run again after setting the variable, because the configuration is
    // read from the environment only there.
    InitUploadConfig();
  }

  bool Exists(const std::wstring& path) {
    return base::PathExists(base::FilePath(path));
  }

  std::wstring server_;
  base::ScopedTempDir temp_dir_;
  std::wstring log_path_;
};

TEST_F(CrashUploadJobTest, QueuedLogUploadSendsZipThenDeletesFiles) {
  std::wstring token = test::UploadToken("log");
  ConfigureLogUrl(server_ + L"/reply/" + token);
  auto upload = std::make_unique<LogUpload>(true);
  (*upload->parameters())[L"stacktraceId"] = L"42";

  base::win::ScopedHandle destroyed(
      CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(QueueUpload(std::move(upload), log_path_, true,
                          base::Bind(&SignalEvent, destroyed.Get())));
  // The wait is on the destruction callback rather than the upload result. The event is set only
  // after the zip is removed in DoUpload and the log is deleted in the destructor.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(destroyed.Get(), 60000));

  std::string head, body;
  ASSERT_TRUE(test::ReadUploadRecord(token, &head, &body));
  EXPECT_NE(std::string::npos,
            body.find("name=\"stacktraceId\"\r\n\r\n42\r\n"));
  // The part must carry the log name plus ".zip" and start with the bytes every zip file opens
  // with, so it shows the zipped log was sent rather than the text.
  std::string file_part = "name=\"file\"; filename=\"" +
                          base::WideToUTF8(log_path_) +
                          ".zip\"\r\nContent-Type: application/octet-stream"
                          "\r\n\r\nPK\x03\x04";
  EXPECT_NE(std::string::npos, body.find(file_part));
  EXPECT_FALSE(Exists(log_path_));
  EXPECT_FALSE(Exists(log_path_ + L".zip"));
}

TEST_F(CrashUploadJobTest, FileIsDeletedWhenAskedWhateverTheOutcome) {
  struct Case {
    const char* name;
    const wchar_t* kind;
    bool delete_file;
    bool expect_uploaded;
    bool expect_kept;
  } cases[] = {
      {"uploaded_deleted", L"reply", true, true, false},
      {"uploaded_keep_logs", L"reply", false, true, true},
      // Uploads are never retried: a failed one keeps nothing behind.
      {"failed", L"reset", true, false, false},
      {"rejected", L"reply", true, false, false},
      {"failed_keep_logs", L"reset", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dump is rewritten on each pass because an earlier case may have deleted it.
    std::wstring dump_path = temp_dir_.GetPath().Append(L"crash.dmp").value();
    ASSERT_EQ(4, base::WriteFile(base::FilePath(dump_path), "MDMP", 4));
    std::wstring token = test::UploadToken(c.name);
    std::wstring url = server_ + L"/" + c.kind + L"/" + token;
    // For "reply" cases meant to fail, the server is asked to answer 500, so the request arrives
    // but PostMultipart returns false.
    if (!c.expect_uploaded && std::wstring(c.kind) == L"reply")
      url += L"?status=500";
    {
      // The block ends the upload's life before the existence check, because deletion happens in
      // the destructor.
      MinidumpUpload upload(url);
      (*upload.parameters())[L"ProductName"] = L"BrivoDesktop";
      upload.set_file(dump_path, c.delete_file);
      EXPECT_EQ(c.expect_uploaded, upload.Upload());
    }
    EXPECT_EQ(c.expect_kept, Exists(dump_path));

    std::string head, body;
    // Every case, failed ones included, must have left a record. The minidump post sends no
    // suffix, which gives the bare user agent.
    ASSERT_TRUE(test::ReadUploadRecord(token, &head, &body));
    EXPECT_EQ("BrivoCrash/1.0 (Windows)",
              test::RecordedHeader(head, "User-Agent"));
    EXPECT_NE(std::string::npos,
              body.find("name=\"upload_file_minidump\"; filename=\""));
    EXPECT_NE(std::string::npos, body.find("\r\n\r\nMDMP\r\n"));
  }
}

TEST_F(CrashUploadJobTest, LogThatCannotBeZippedIsNotSent) {
  // An empty log cannot be zipped here. The upload must fail without any request and leave no zip,
  // while the destructor still deletes the log.
  ASSERT_EQ(0, base::WriteFile(base::FilePath(log_path_), "", 0));
  std::wstring token = test::UploadToken("empty");
  ConfigureLogUrl(server_ + L"/reply/" + token);
  {
    LogUpload upload(true);
    upload.set_file(log_path_, true);
    EXPECT_FALSE(upload.Upload());
  }
  EXPECT_FALSE(test::WasRequested(token));
  EXPECT_FALSE(Exists(log_path_ + L".zip"));
  EXPECT_FALSE(Exists(log_path_));
}

TEST_F(CrashUploadJobTest, UnzippedLogGoesToConfiguredUrl) {
  std::wstring token = test::UploadToken("plain");
  ConfigureLogUrl(server_ + L"/reply/" + token);
  LogUpload upload(false);
  upload.set_file(log_path_, false);
  EXPECT_TRUE(upload.Upload());
  std::string head, body;
  ASSERT_TRUE(test::ReadUploadRecord(token, &head, &body));
  EXPECT_NE(std::string::npos,
            body.find("name=\"file\"; filename=\"" +
                      base::WideToUTF8(log_path_) + "\"\r\n"));
  EXPECT_NE(std::string::npos, body.find("\r\n\r\nlog text\r\n"));
}

TEST_F(CrashUploadJobTest, UnsupportedSchemeFailsLogUpload) {
  // PostMultipart refuses ftp after the zip was made, and the zip must still be gone afterwards.
  ConfigureLogUrl(L"ftp://127.0.0.1/crash");
  LogUpload upload(true);
  upload.set_file(log_path_, true);
  EXPECT_FALSE(upload.Upload());
  EXPECT_FALSE(Exists(log_path_ + L".zip"));
}

}  // namespace
}  // namespace crash_reporter
