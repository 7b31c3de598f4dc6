// Test-only helpers of the program's tests: starting the programs of the
// build tree and waiting for their end.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_PROGRAM_PROGRAM_TEST_UTIL_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_PROGRAM_PROGRAM_TEST_UTIL_H_

#include <windows.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_test_server.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace test {

// Guards against a hang; no test expects to reach it.
constexpr DWORD kProcessGuardTimeoutMs = 120000;

// Starts |program| with |arguments|; |thread|, when given, receives the
// main thread's handle (to resume a process started suspended).
inline base::win::ScopedHandle StartProgram(const base::FilePath& program,
                                            const std::wstring& arguments,
                                            DWORD flags = 0,
                                            HANDLE* thread = nullptr) {
  std::wstring command = L"\"" + program.value() + L"\" " + arguments;
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &info)) {
    return base::win::ScopedHandle();
  }
  if (thread)
    *thread = info.hThread;
  else
    ::CloseHandle(info.hThread);
  return base::win::ScopedHandle(info.hProcess);
}

// The exit code of |process| once it ended; 0xDEAD when it did not end in
// time.
inline DWORD WaitForExit(HANDLE process) {
  DWORD code = 0xDEAD;
  if (::WaitForSingleObject(process, kProcessGuardTimeoutMs) == WAIT_OBJECT_0)
    ::GetExitCodeProcess(process, &code);
  return code;
}

// The file's contents; empty when it cannot be read.
inline std::string ReadFileOrEmpty(const base::FilePath& path) {
  std::string content;
  base::ReadFileToString(path, &content);
  return content;
}

// A reporter's surroundings: a log folder (BRIVO_CRASH_LOG_DIR), a
// user-data folder and the local upload server. The reporter's environment
// variables are cleared before and after each test.
class ReporterRunTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log_dir_.CreateUniqueTempDir());
    ASSERT_TRUE(user_data_dir_.CreateUniqueTempDir());
    server_ = UploadServerOrigin();
    ASSERT_FALSE(server_.empty()) << "the upload test server is not running";
    ClearEnvironment();
    ::SetEnvironmentVariableW(L"BRIVO_CRASH_LOG_DIR",
                              log_dir_.GetPath().value().c_str());
  }

  void TearDown() override { ClearEnvironment(); }

  // The user-data folder's "Local State" holds |text|.
  void WriteLocalState(const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(user_data_dir_.GetPath().Append(L"Local State"),
                              text.data(), static_cast<int>(text.size())));
  }

  base::ScopedTempDir log_dir_;
  base::ScopedTempDir user_data_dir_;
  // "http://127.0.0.1:<port>" of the local server.
  std::wstring server_;

 private:
  static void ClearEnvironment() {
    for (const wchar_t* name :
         {L"BRIVO_CRASH_LOG_DIR", L"BRIVO_CRASH_SERVER_URL",
          L"BRIVO_CRASH_COLLECTOR_URL", L"BRIVO_CRASH_KEEP_LOGS",
          L"BRIVO_CRASH_EMAIL"}) {
      ::SetEnvironmentVariableW(name, nullptr);
    }
  }
};

}  // namespace test
}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_PROGRAM_PROGRAM_TEST_UTIL_H_
