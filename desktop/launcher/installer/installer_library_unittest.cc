// Runs the installer library the way the installer executable does: the
// test installer host loads it and exits with RunInstaller's result.

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace {

struct HostRun {
  int exit_code = -1;
  DWORD pid = 0;
  std::string output;
  std::string log;  // The installer log of the run, if it wrote one.
};

class InstallerLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    // The host's temporary folder, where the installer keeps its log and
    // working folder.
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
      wchar_t value[MAX_PATH] = {};
      saved_.push_back(::GetEnvironmentVariableW(name, value, MAX_PATH)
                           ? std::wstring(value)
                           : std::wstring());
      ::SetEnvironmentVariableW(name, temp_.GetPath().value().c_str());
    }
  }

  void TearDown() override {
    ::SetEnvironmentVariableW(L"TMP", saved_[0].c_str());
    ::SetEnvironmentVariableW(L"TEMP", saved_[1].c_str());
  }

  // Runs the host (the built one unless |host| is given) with the library
  // and |switches|; collects its standard output until every process holding
  // it ended.
  HostRun Run(const std::wstring& switches,
              base::FilePath host = base::FilePath()) {
    HostRun run;
    if (host.empty())
      host = base::test::WinePathFromBuildPath(INSTALLER_HOST_PATH);
    const base::FilePath library =
        base::test::WinePathFromBuildPath(INSTALLER_LIBRARY_PATH);
    std::wstring command_line = L"\"" + host.value() + L"\" \"--host-library=" +
                                library.value() + L"\" " + switches;

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    EXPECT_TRUE(::CreatePipe(&read, &write, &inherit, 0));
    base::win::ScopedHandle read_end(read);
    base::win::ScopedHandle write_end(write);
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process = {};
    // In the temporary folder: a relative working folder lies there too.
    if (!::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0,
                          nullptr, temp_.GetPath().value().c_str(), &startup,
                          &process)) {
      ADD_FAILURE() << "Cannot start " << command_line;
      return run;
    }
    write_end.Close();
    base::win::ScopedHandle process_handle(process.hProcess);
    run.pid = process.dwProcessId;
    base::win::ScopedHandle thread_handle(process.hThread);
    // Read while the host runs, and what is left once it ended: a process
    // Wine starts on the way (the desktop window's) may keep the pipe open
    // for ever, so its end is no sign.
    const DWORD start = ::GetTickCount();
    for (bool ended = false; !ended;) {
      ended = ::WaitForSingleObject(process_handle.Get(), 10) == WAIT_OBJECT_0;
      DWORD available = 0;
      while (::PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) &&
             available) {
        char buffer[4096];
        DWORD bytes = 0;
        if (!::ReadFile(read, buffer, sizeof(buffer), &bytes, nullptr))
          break;
        run.output.append(buffer, bytes);
      }
      if (!ended && ::GetTickCount() - start > 60000) {
        ADD_FAILURE() << "The host did not end";
        ::TerminateProcess(process_handle.Get(), 1);
        return run;
      }
    }
    // Text-mode output ends its lines with CR LF.
    base::ReplaceSubstringsAfterOffset(&run.output, 0, "\r\n", "\n");
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process_handle.Get(), &exit_code);
    run.exit_code = static_cast<int>(exit_code);

    base::FileEnumerator logs(temp_.GetPath().Append(L"Brivo Installer"),
                              false, base::FileEnumerator::FILES,
                              L"brivo_installer_*.log");
    for (base::FilePath path = logs.Next(); !path.empty(); path = logs.Next()) {
      std::string text;
      base::ReadFileToString(path, &text);
      run.log += text;
      base::DeleteFile(path, false);
    }
    return run;
  }

  // Another installer window of the user, as an interactive run sees it:
  // the lock file in the run's working folder (the temporary folder's
  // "Brivo Installer"), held by this thread. The run switches to it and
  // ends.
  void HoldInstallerWindowLock() {
    const base::FilePath folder = temp_.GetPath().Append(L"Brivo Installer");
    ASSERT_TRUE(base::CreateDirectory(folder));
    window_lock_.Set(::CreateFileW(
        folder.Append(L"installer.lck").value().c_str(), GENERIC_WRITE,
        FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
        FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(window_lock_.IsValid());
    const DWORD thread_id = ::GetCurrentThreadId();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(window_lock_.Get(), &thread_id, sizeof(thread_id),
                            &written, nullptr));
  }

  base::ScopedTempDir temp_;
  std::vector<std::wstring> saved_;
  base::win::ScopedHandle window_lock_;
};

TEST_F(InstallerLibraryTest, PrintOnlySwitches) {
  const struct {
    const wchar_t* switches;
    const char* output;
  } kCases[] = {
      {L"--version", "38.0.2220.62"},
      {L"--internal-version", "2220.62"},
      {L"--stream", "Stable"},
      // The first present in the order version, internal version, stream;
      // nothing else runs.
      {L"--stream --internal-version", "2220.62"},
      {L"--help --version", "38.0.2220.62"},
      {L"/VERSION --backend", "38.0.2220.62"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.switches);
    HostRun run = Run(test_case.switches);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ(test_case.output, run.output);
    EXPECT_TRUE(run.log.empty());
  }
}

TEST_F(InstallerLibraryTest, Help) {
  for (const wchar_t* help : {L"--help", L"-?"}) {
    SCOPED_TRACE(help);
    HostRun run = Run(help);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ(0u, run.output.find("Brivo Installer 38.0.2220.62 Stable\n\n"))
        << run.output;
    for (const char* line :
         {"  silent\n", "  pintotaskbar=[0|1]\n    If true, pin Brivo to the "
                        "taskbar.\n    Default value: True on Window 7 and "
                        "later. False otherwise.\n",
          "  launchbrowser=[0|1]\n", "en, de, fr\n",
          "\t--with-feature:installer-ui-stats [Enabled by default: true]\n"}) {
      EXPECT_NE(std::string::npos, run.output.find(line)) << line;
    }
    EXPECT_TRUE(run.log.empty());
  }
}

TEST_F(InstallerLibraryTest, CrashReporterModeComesBeforeHelp) {
  // A parent that is no number: the reporter mode ends at once; no help.
  HostRun run = Run(L"--crash-reporter-parent-id=abc --help");
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ(std::string::npos, run.output.find("command line parameters"));
}

const char kSwitchedToOtherWindow[] =
    "Another instance of the installer UI is running. Switching to it";

// Each run reaches its driver, which fails: an interactive run finds another
// installer window of the user.
TEST_F(InstallerLibraryTest, DriversOfTheModes) {
  HoldInstallerWindowLock();
  const struct {
    const wchar_t* switches;
    const char* log_line;
  } kCases[] = {
      {L"", kSwitchedToOtherWindow},
      {L"--frobnicate=1", kSwitchedToOtherWindow},
      {L"--runimmediately", kSwitchedToOtherWindow},
      {L"--silent --enable-installer-stats=0",
       "Initializing controller with fetcher."},
      // The backend is built; started by no front end it fails.
      {L"--backend --silent", "Missing information about initial process"},
      {L"--uninstall",
       "Requested to uninstall, but we are not in a valid installation folder"},
      // Malformed values are logged, never fatal.
      {L"--installfolder=\"C:\\a\\nul\" --allusers=maybe --copyonly= "
       L"--language=xx-YY --temp-folder= --with-feature:x=maybe -- --x",
       kSwitchedToOtherWindow},
      {L"--installfolder=relative --silent --autoupdate "
       L"--enable-installer-stats=0",
       "Attempting to start installation with invalid settings"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.switches);
    HostRun run = Run(test_case.switches);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_NE(std::string::npos,
              run.log.find("Brivo installer starting - version 38.0.2220.62 "
                           "Stable"))
        << run.log;
    EXPECT_NE(std::string::npos, run.log.find("Command line: ")) << run.log;
    EXPECT_NE(std::string::npos, run.log.find(test_case.log_line)) << run.log;
  }
}

TEST_F(InstallerLibraryTest, WorkingFolderFromTheCommandLine) {
  const base::FilePath downloads = temp_.GetPath().Append(L"downloads");
  HostRun run = Run(L"--silent --enable-installer-stats=0 --temp-folder=\"" +
                    downloads.value() + L"\"");
  EXPECT_EQ(0, run.exit_code);
  EXPECT_NE(std::string::npos,
            run.log.find("Installer download folder: " +
                         base::WideToUTF8(
                             downloads.Append(L"Brivo Installer").value())))
      << run.log;
  // Removed again when the run left it empty.
  EXPECT_FALSE(base::PathExists(downloads.Append(L"Brivo Installer")));

  // A folder that cannot be made.
  const base::FilePath file = temp_.GetPath().Append(L"file");
  ASSERT_EQ(1, base::WriteFile(file, "x", 1));
  run = Run(L"--temp-folder=\"" + file.value() + L"\"");
  EXPECT_EQ(0, run.exit_code);
  EXPECT_NE(std::string::npos,
            run.log.find("Could not create temporary installer folder"))
      << run.log;
}

TEST_F(InstallerLibraryTest, Z12AutoupdateBecomesAnInteractiveRun) {
  HoldInstallerWindowLock();
  HostRun run =
      Run(L"--autoupdate --silent --installfolder= C:\\Brivo\\Application");
  EXPECT_EQ(0, run.exit_code);
  for (const char* line :
       {"It looks like we are autoupdating from Z12.",
        "Recovered install folder from command line: C:\\Brivo\\Application",
        "Configuring for Z12 autoupdate.", "Silent:0", "Run Immediately1",
        kSwitchedToOtherWindow}) {
    EXPECT_NE(std::string::npos, run.log.find(line)) << line << "\n" << run.log;
  }
  run = Run(L"--enable-installer-stats=0 --autoupdate --silent "
            L"--installfolder= relative");
  EXPECT_NE(std::string::npos, run.log.find("Silent:1")) << run.log;
  EXPECT_NE(std::string::npos,
            run.log.find("Initializing controller with fetcher."))
      << run.log;
}

// A file named like a transaction record makes no folder an installation:
// an uninstall started there is refused and touches nothing.
TEST_F(InstallerLibraryTest, ARecordMakesNoFolderAnInstallation) {
  const base::FilePath folder = temp_.GetPath().Append(L"ordinary");
  ASSERT_TRUE(base::CreateDirectory(folder));
  const base::FilePath host = folder.Append(L"installer.exe");
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(INSTALLER_HOST_PATH), host));
  // A record that would undo a copy of the user's notes.
  std::string notes = base::WideToUTF8(folder.Append(L"notes.txt").value());
  base::ReplaceSubstringsAfterOffset(&notes, 0, "\\", "\\\\");
  const struct {
    const wchar_t* name;
    std::string content;
  } kFiles[] = {
      {L"notes.txt", "the user's notes"},
      {L"installer_prefs.json", "{\"user\": true}"},
      {L"~4242.tx", "{\"format\": 1, \"pid\": \"4242\", \"started\": \"1\", "
                    "\"version\": \"38.0.2220.62\", \"committing\": false, "
                    "\"entries\": [{\"kind\": \"copy_file\", \"destination\": \"" +
                        notes + "\"}]}"},
  };
  for (const auto& file : kFiles) {
    ASSERT_EQ(static_cast<int>(file.content.size()),
              base::WriteFile(folder.Append(file.name), file.content.data(),
                              static_cast<int>(file.content.size())));
  }

  HostRun run = Run(L"--uninstall --silent", host);
  EXPECT_EQ(0, run.exit_code);
  EXPECT_NE(std::string::npos,
            run.log.find("Requested to uninstall, but we are not in a valid "
                         "installation folder"))
      << run.log;
  for (const auto& file : kFiles) {
    std::string content;
    EXPECT_TRUE(base::ReadFileToString(folder.Append(file.name), &content));
    EXPECT_EQ(file.content, content);
  }
  EXPECT_FALSE(base::PathExists(folder.Append(L"installer_prefs.json.bad")));
}

// Without a user to give rights to, the folder-permission mode grants
// nothing; the uninstall batch file of the host's install folder is started
// all the same, not one of the folder named on the command line.
TEST_F(InstallerLibraryTest, FolderPermissionModeWithoutUser) {
  const base::FilePath folder = temp_.GetPath().Append(L"Brivo & 100%");
  const base::FilePath named = temp_.GetPath().Append(L"named");
  const std::string batch =
      "@ECHO OFF\r\nDEL /F /Q \"left over.dll\"\r\nDEL /F /Q k.bat\r\n";
  for (const base::FilePath& dir : {folder, named}) {
    ASSERT_TRUE(base::CreateDirectory(dir));
    ASSERT_EQ(1, base::WriteFile(dir.Append(L"left over.dll"), "x", 1));
    ASSERT_EQ(static_cast<int>(batch.size()),
              base::WriteFile(dir.Append(L"k.bat"), batch.data(),
                              static_cast<int>(batch.size())));
  }
  const base::FilePath host = folder.Append(L"installer.exe");
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(INSTALLER_HOST_PATH), host));

  HostRun run = Run(L"--set-folder-permission=\"" + named.value() + L"\"", host);
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(run.log.empty());
  EXPECT_TRUE(base::PathExists(folder.Append(L"left over.dll")));

  run = Run(L"--set-folder-permission=\"" + named.value() +
                L"\" --run-uninstall-bat",
            host);
  EXPECT_EQ(1, run.exit_code);
  // The batch file runs on: wait for the interpreter the host started.
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry = {sizeof(entry)};
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID != run.pid ||
        _wcsicmp(entry.szExeFile, L"cmd.exe") != 0) {
      continue;
    }
    base::win::ScopedHandle child(
        ::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (child.IsValid())
      EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.Get(), 60000));
  }
  EXPECT_FALSE(base::PathExists(folder.Append(L"left over.dll")));
  EXPECT_FALSE(base::PathExists(folder.Append(L"k.bat")));
  EXPECT_TRUE(base::PathExists(named.Append(L"left over.dll")));
  EXPECT_TRUE(base::PathExists(named.Append(L"k.bat")));
}

}  // namespace
