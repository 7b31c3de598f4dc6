// Runs the test host, which loads the test build of the library, against the
// local server.
#include <windows.h>
#include <tlhelp32.h>

#include "desktop/xp_installer/xp_test_support.h"
#include "gtest/gtest.h"

namespace xp_installer {
namespace {

// Must equal the caption in run_installer.cc exactly, since windows are matched by exact title.
constexpr wchar_t kFailureCaption[] =
    L"Dowloading Windows XP compatible installer";
constexpr wchar_t kDialogCaption[] = L"XP installer test host";

// exit_code starts out as neither 0 nor 1, so a host that never started cannot pass as either
// result.
struct HostRun {
  DWORD exit_code = 0xFFFFFFFF;
  bool failure_shown = false;
};

struct WindowSearch {
  DWORD process_id;
  const wchar_t* title;
  HWND found;
};

// EnumWindows callback over top-level windows; returning FALSE stops the walk at the first window
// of that process with that exact title (read up to 127 characters).
BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t text[128] = {};
  ::GetWindowTextW(window, text, ARRAYSIZE(text));
  if (owner == search->process_id && wcscmp(text, search->title) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Returns null when no such window exists.
HWND FindProcessWindow(DWORD process_id, const wchar_t* title) {
  WindowSearch search = {process_id, title, nullptr};
  ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class RunInstallerTest : public testing::Test {
 protected:
  // GetTempPathW reads TMP before TEMP, and the host inherits this environment, so it downloads
  // into temp_ where the test can list what remains.
  void SetUp() override {
    ::SetEnvironmentVariableW(L"TMP", temp_.path().c_str());
    ::SetEnvironmentVariableW(L"TEMP", temp_.path().c_str());
    ::SetEnvironmentVariableW(L"XP_FAKE_INSTALLER_RECORD", record_.c_str());
    ::SetEnvironmentVariableW(L"XP_INSTALLER_TEST_SIGNER",
                              L"Brivo Test Signer");
  }
  // Also clears the variables that only some tests set, so none leaks into the next test.
  void TearDown() override {
    ::DeleteFileW(record_.c_str());
    for (const wchar_t* name :
         {L"TMP", L"TEMP", L"XP_FAKE_INSTALLER_RECORD",
          L"XP_INSTALLER_TEST_SIGNER", L"XP_INSTALLER_TEST_URL",
          L"XP_INSTALLER_TEST_ANSWER_MS", L"XP_INSTALLER_TEST_RETRIES"}) {
      ::SetEnvironmentVariableW(name, nullptr);
    }
  }

  // Runs `host` on the server path `path` with the extra argument
  // " --marker=e2e"; answers the failure message box, and closes the
  // progress dialog at once when `close_dialog` is set.
  HostRun Run(const std::wstring& path, bool close_dialog = false,
              const std::string& host = XP_HOST_PATH) {
    ::SetEnvironmentVariableW(L"XP_INSTALLER_TEST_URL",
                              (test::ServerBase() + path).c_str());
    // Kept so tests can build the command line the installer should receive.
    host_path_ = test::WindowsPath(host);
    std::wstring command_line = L"\"" + host_path_ + L"\" --marker=e2e";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    HostRun run;
    // A null environment makes the host inherit the variables set in SetUp and Run.
    if (!::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE,
                          0, nullptr, nullptr, &startup, &process)) {
      ADD_FAILURE() << "cannot start the host";
      return run;
    }
    ::CloseHandle(process.hThread);
    bool dialog_closed = false;
    // Bounded: the host is ended after two minutes.
    for (int i = 0; i < 1200; ++i) {
      if (::WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
        break;
      // The close is posted once, at the first poll that finds the dialog.
      if (close_dialog && !dialog_closed) {
        if (HWND dialog = FindProcessWindow(process.dwProcessId,
                                            kDialogCaption)) {
          ::PostMessageW(dialog, WM_CLOSE, 0, 0);
          dialog_closed = true;
        }
      }
      // Any failure box is answered at once so the host can go on and end; seeing one at any poll
      // marks the run.
      if (HWND box = FindProcessWindow(process.dwProcessId, kFailureCaption)) {
        run.failure_shown = true;
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
    }
    // A host still running after the loop is ended with exit code 99, which no test expects.
    if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the host did not end";
      ::TerminateProcess(process.hProcess, 99);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    ::GetExitCodeProcess(process.hProcess, &run.exit_code);
    ::CloseHandle(process.hProcess);
    return run;
  }

  // Empty when no installer ran in this test.
  std::string InstallerRecord() { return test::ReadFile(record_); }

  test::ScopedTempFolder temp_;
  test::ScopedTempFolder record_folder_;
  // Kept in its own folder so the record never shows up among temp_.Files(); it must be declared
  // after record_folder_, whose path it uses.
  std::wstring record_ = record_folder_.path() + L"installer_runs.txt";
  std::wstring host_path_;
};

// Casts each character to char, which keeps ASCII paths only.
std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

// The record holds the exact command line the installer got, and the empty temporary folder shows
// the installer was deleted after it ran.
TEST_F(RunInstallerTest, DownloadsChecksRunsAndDeletesTheInstaller) {
  std::wstring token = test::UniqueToken("e2e-good");
  HostRun run = Run(L"/file/" + token + L"/good.exe");
  EXPECT_EQ(1u, run.exit_code);
  EXPECT_FALSE(run.failure_shown);
  std::string expected = "\"" + Narrow(temp_.path()) +
                         "xp_installer_host xp.exe\" \"" +
                         Narrow(host_path_) +
                         "\" --marker=e2e"
                         " --tracking-data-source-executable=\"" +
                         Narrow(host_path_) + "\"\n";
  EXPECT_EQ(expected, InstallerRecord());
  EXPECT_TRUE(temp_.Files().empty());
}

TEST_F(RunInstallerTest, ResumesAfterADroppedConnectionUnderANumberedName) {
  // Taking the default name forces ChooseTargetFile to pick " (1)".
  HANDLE taken = ::CreateFileW((temp_.path() + L"xp_installer_host xp.exe")
                                   .c_str(),
                               GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, taken);
  ::CloseHandle(taken);
  std::wstring token = test::UniqueToken("e2e-reset");
  HostRun run = Run(L"/truncate/" + token + L"/good.exe");
  EXPECT_EQ(1u, run.exit_code);
  std::vector<std::string> requests = test::ServerRecord(token);
  // The first request is cut off by the server; the second must ask for the rest with a byte
  // range.
  ASSERT_EQ(2u, requests.size());
  EXPECT_NE(std::string::npos, requests[1].find("range=bytes="));
  // find returning 0 means the record starts with the numbered file name.
  EXPECT_EQ(0u, InstallerRecord().find("\"" + Narrow(temp_.path()) +
                                       "xp_installer_host xp (1).exe\" "));
  // Only the file that was there before remains.
  EXPECT_EQ(std::vector<std::wstring>{L"xp_installer_host xp.exe"},
            temp_.Files());
}

// Covers a wrong signer, no signature, an unaccepted or unparsable version, an error status and a
// dropped connection; each must show the box, end with 0, run nothing and leave no file.
TEST_F(RunInstallerTest, RejectedDownloadsShowDownloadFailed) {
  struct Case {
    const wchar_t* path;
  } cases[] = {
      {L"/file/%s/other_signer.exe"},
      {L"/file/%s/unsigned.exe"},
      {L"/file/%s/old.exe"},       // 2130.74.9
      {L"/file/%s/garbage.exe"},   // 2130.x5
      {L"/status/404/%s"},
      {L"/drop/%s"},
  };
  for (const Case& c : cases) {
    std::wstring path = c.path;
    // Replaces the "%s" with a fresh token so each case has its own server record.
    path.replace(path.find(L"%s"), 2, test::UniqueToken("e2e-rejected"));
    HostRun run = Run(path);
    EXPECT_EQ(0u, run.exit_code) << Narrow(path);
    EXPECT_TRUE(run.failure_shown) << Narrow(path);
    EXPECT_EQ("", InstallerRecord()) << Narrow(path);
    EXPECT_TRUE(temp_.Files().empty()) << Narrow(path);
  }
}

// Headers that never end hold no run: each answer ends at its bound (here
// 1 s, with one retry), where its connection is shut down before the server
// has sent its 200 MB of header lines, and the run shows "Download failed".
TEST_F(RunInstallerTest, HeadersWithoutEndFailAtTheAnswersBound) {
  ::SetEnvironmentVariableW(L"XP_INSTALLER_TEST_ANSWER_MS", L"1000");
  ::SetEnvironmentVariableW(L"XP_INSTALLER_TEST_RETRIES", L"1");
  std::wstring token = test::UniqueToken("e2e-headers");
  HostRun run = Run(L"/headers/" + token + L"/good.exe?lines=2000000");
  EXPECT_EQ(0u, run.exit_code);
  EXPECT_TRUE(run.failure_shown);
  // Two requests: the first try and its one retry.
  EXPECT_EQ(2u, test::ServerRecord(token).size());
  const std::vector<std::string> ends =
      test::ServerRecordOnceItHolds(2, token, L".headers");
  ASSERT_EQ(2u, ends.size());
  for (const std::string& end : ends)
    EXPECT_LT(std::stoi(end), 2000000) << end;
  EXPECT_EQ("", InstallerRecord());
  EXPECT_TRUE(temp_.Files().empty());
}

// Two runs: a probe that fails ends with 0 and no box; a host built without a dialog ends before
// any request reaches the server.
TEST_F(RunInstallerTest, FailedProbeAndMissingDialogEndQuietly) {
  HostRun run = Run(L"/file/" + test::UniqueToken("e2e-probe") +
                    L"/probe_fails.exe");
  EXPECT_EQ(0u, run.exit_code);
  EXPECT_FALSE(run.failure_shown);
  EXPECT_TRUE(temp_.Files().empty());

  std::wstring token = test::UniqueToken("e2e-bare");
  run = Run(L"/file/" + token + L"/good.exe", false, XP_HOST_BARE_PATH);
  EXPECT_EQ(0u, run.exit_code);
  EXPECT_FALSE(run.failure_shown);
  EXPECT_TRUE(test::ServerRecord(token).empty());
  EXPECT_EQ("", InstallerRecord());
}

// Restores "SecureProtocols" of the Internet settings when it ends.
class ScopedSecureProtocols {
 public:
  // Remembers whether the value existed, so the destructor can tell restoring from deleting.
  ScopedSecureProtocols() {
    DWORD size = sizeof(saved_);
    had_value_ = ::RegGetValueW(HKEY_CURRENT_USER, kKey, kValue,
                                RRF_RT_REG_DWORD, nullptr, &saved_,
                                &size) == ERROR_SUCCESS;
  }
  // Puts the value back, or removes it when there was none before.
  ~ScopedSecureProtocols() {
    if (had_value_)
      Set(saved_);
    else
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
  }
  static bool Set(DWORD value) {
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD,
                             &value, sizeof(value)) == ERROR_SUCCESS;
  }
  // Returns 0 when the value is missing or cannot be read.
  static DWORD Get() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    ::RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr,
                   &value, &size);
    return value;
  }

 private:
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  static constexpr wchar_t kValue[] = L"SecureProtocols";
  DWORD saved_ = 0;
  bool had_value_ = false;
};

TEST_F(RunInstallerTest, EnablingTls10RestartsTheProcessWhichInstalls) {
  ScopedSecureProtocols restore;
  // Sets a value the host has to change, so the run takes the write-and-relaunch path.
  ASSERT_TRUE(ScopedSecureProtocols::Set(0x28));
  ::SetEnvironmentVariableW(
      L"XP_INSTALLER_TEST_URL",
      (test::ServerBase() + L"/file/" + test::UniqueToken("e2e-tls") +
       L"/good.exe").c_str());
  std::wstring host = test::WindowsPath(XP_HOST_PATH);
  std::wstring command_line = L"\"" + host + L"\" --marker=tls";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr,
                               FALSE, 0, nullptr, nullptr, &startup,
                               &process));
  ::CloseHandle(process.hThread);
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.hProcess, 120000));
  DWORD exit_code = 0;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  EXPECT_EQ(0u, exit_code);  // The first process only changes the setting.
  // Waits for the copy that it started (already ended when not found).
  // Wine reuses process ids at once: a child of another process that took
  // the ended one's id is not the copy.
  const std::wstring host_name = host.substr(host.find_last_of(L"\\/") + 1);
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, snapshot);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    // A match needs both the first process as parent and the host's file name, because of the id
    // reuse described above.
    if (entry.th32ParentProcessID != process.dwProcessId ||
        ::lstrcmpiW(entry.szExeFile, host_name.c_str()) != 0) {
      continue;
    }
    HANDLE copy = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                                entry.th32ProcessID);
    // OpenProcess fails for a copy that has already ended, which is then skipped.
    if (copy && ::WaitForSingleObject(copy, 120000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the restarted host did not end";
      ::TerminateProcess(copy, 99);
    }
    if (copy)
      ::CloseHandle(copy);
  }
  ::CloseHandle(snapshot);
  ::CloseHandle(process.hProcess);
  // The setting must hold the value the first process wrote, not the 0x28 set above.
  EXPECT_EQ(0xA8u, ScopedSecureProtocols::Get());
  // The restarted copy, with the same command line, ran the installer.
  EXPECT_NE(std::string::npos,
            InstallerRecord().find("\" --marker=tls --tracking-data-source"));
  EXPECT_TRUE(temp_.Files().empty());
}

// The slow server keeps the download going long enough for the posted close to cancel it.
TEST_F(RunInstallerTest, ClosingTheDialogCancelsWithDownloadFailed) {
  HostRun run = Run(L"/slow/" + test::UniqueToken("e2e-close") + L"/good.exe",
                    /*close_dialog=*/true);
  EXPECT_EQ(0u, run.exit_code);
  EXPECT_TRUE(run.failure_shown);
  EXPECT_EQ("", InstallerRecord());
  EXPECT_TRUE(temp_.Files().empty());
}

}  // namespace
}  // namespace xp_installer
