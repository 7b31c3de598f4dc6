// The engine's elevated runs: the installer run again through "runas", and
// the elevated folder-permission process. Wine starts "runas" programs
// plainly and enforces no file rights: the fixture's privileges decide who
// may do what, and start the processes.

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <thread>
#include <vector>

#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/elevation/elevation.h"
#include "desktop/launcher/installer/installer_test_fixture.h"
#include "desktop/launcher/installer/steps/uninstall_batch_file.h"
#include "gtest/gtest.h"
#include "testing/stand_in_process.h"

namespace brivo {
namespace installer {
namespace {

// Starts |program| with |parameters| as the shell would.
bool StartProcess(const base::FilePath& program,
                  const base::string16& parameters,
                  base::win::ScopedHandle* process) {
  base::string16 command_line = L"\"" + program.value() + L"\" " + parameters;
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(program.value().c_str(), &command_line[0], nullptr,
                        nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
    return false;
  }
  ::CloseHandle(info.hThread);
  process->Set(info.hProcess);
  return true;
}

// Waits for the processes that |parent| started and that run |name|.
void WaitForChildren(DWORD parent, const wchar_t* name) {
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry = {sizeof(entry)};
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID != parent ||
        _wcsicmp(entry.szExeFile, name) != 0) {
      continue;
    }
    base::win::ScopedHandle child(
        ::OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (child.IsValid()) {
      EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.Get(), 60000));
    }
  }
}

base::string16 RecordedCommandLine(const base::FilePath& folder) {
  const std::string text = ReadText(folder.Append(L"command_line.txt"));
  return base::string16(reinterpret_cast<const wchar_t*>(text.data()),
                        text.size() / sizeof(wchar_t));
}

using ElevationTest = InstallerTest;

// An all-users installation by a user who is no administrator now runs the
// installer again elevated, then finishes the installation for the user.
TEST_F(ElevationTest, ElevatedInstallation) {
  const base::FilePath elevated = root_.Append(L"elevated");
  ASSERT_TRUE(base::CreateDirectory(elevated));
  const base::FilePath stub =
      base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH);
  ASSERT_TRUE(base::CopyFile(stub, elevated.Append(L"installer.exe")));
  int starts = 0;
  elevated_start_ = [&](const base::FilePath& program,
                        const base::string16& parameters,
                        base::win::ScopedHandle* process) {
    ++starts;
    return StartProcess(elevated.Append(L"installer.exe"), parameters,
                        process);
  };
  const struct {
    const char* name;
    bool can_elevate;
    const char* exit_code;
    std::string summary;
    int starts;
  } kCases[] = {
      {"UAC switched off", false, "0",
       "OnError(37056, , Elevated installation failed.) "
       "OnInstallerTerminated(false)",
       0},
      {"the elevated installer fails", true, "1",
       "OnStartingNewMainProcess(false) OnReturnedToPreviousMainProcess "
       "OnError(37050, , Installer process did not complete successfully.) "
       "OnInstallerTerminated(false)",
       1},
      {"the elevated installer succeeds", true, "0",
       "OnStartingNewMainProcess(false) OnReturnedToPreviousMainProcess "
       "OnSuccess",
       1},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\BrivoStable");
    WritePackage("v1");
    // What the elevated installer would have put there: the launcher.
    ASSERT_TRUE(base::CreateDirectory(install_));
    ASSERT_TRUE(base::CopyFile(stub, install_.Append(L"launcher.exe")));
    WriteText(elevated.Append(L"exit_code.txt"), test_case.exit_code);
    base::DeleteFile(elevated.Append(L"command_line.txt"), false);
    rights_ = Rights();
    rights_.elevated_admin = false;
    rights_.can_elevate = test_case.can_elevate;
    starts = 0;
    EXPECT_EQ(test_case.summary,
              RunInstaller(L"--allusers=1 --setdefaultbrowser=0 "
                           L"--launchbrivo=1"));
    EXPECT_EQ(test_case.starts, starts);
    const bool succeeded = std::string(test_case.exit_code) == "0" &&
                           test_case.can_elevate;
    // The post-elevation tasks: registered for the user, browser started.
    EXPECT_EQ(succeeded,
              base::win::RegKey(HKEY_CURRENT_USER,
                                L"Software\\Classes\\BrivoStable", KEY_READ)
                  .Valid());
    EXPECT_EQ(succeeded, base::PathExists(install_.Append(L"command_line.txt")));
    if (starts) {
      // The elevated installer never starts the browser, and knows this
      // process.
      const base::string16 command_line = RecordedCommandLine(elevated);
      EXPECT_NE(base::string16::npos, command_line.find(L"--launchbrivo=0"))
          << command_line;
      EXPECT_NE(base::string16::npos,
                command_line.find(L"--parent-pid=" +
                                  base::UintToString16(::GetCurrentProcessId())))
          << command_line;
    }
  }
  ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\BrivoStable");
}

// A user who cannot elevate gets rights on the folder from the
// folder-permission process (the real one: the installer library in its
// host): for an installation, and for an uninstallation whose files in use
// that process's batch file removes after the run.
TEST_F(ElevationTest, FolderPermissionProcessServesTheRun) {
  test::StandInProcess asker;
  base::win::ScopedHandle helper;
  base::string16 helper_parameters;
  base::FilePath host = base::test::WinePathFromBuildPath(INSTALLER_HOST_PATH);
  elevated_start_ = [&](const base::FilePath& program,
                        const base::string16& parameters,
                        base::win::ScopedHandle* process) {
    // The helper watches the stand-in in this test process's place, so
    // that the test can end it.
    helper_parameters = parameters;
    base::ReplaceSubstringsAfterOffset(
        &helper_parameters, 0,
        L"--parent-pid=" + base::UintToString16(::GetCurrentProcessId()),
        L"--parent-pid=" + base::UintToString16(asker.pid()));
    const base::FilePath library =
        base::test::WinePathFromBuildPath(INSTALLER_LIBRARY_PATH);
    if (!StartProcess(host,
                      L"\"--host-library=" + library.value() + L"\" " +
                          helper_parameters,
                      process)) {
      return false;
    }
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), process->Get(),
                      ::GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    helper.Set(copy);
    // Once it has given them, the user has the rights.
    rights_.folder_access = true;
    return true;
  };
  const Rights no_rights = {false, false, false, false, true};

  WritePackage("v1");
  rights_ = no_rights;
  EXPECT_EQ("OnUnnamedNotification OnTotalSteps(10) OnStep x10 OnSuccess",
            RunInstaller(kPerUser));
  EXPECT_NE(base::string16::npos,
            helper_parameters.find(L"--permissions-for-user="));
  EXPECT_EQ(base::string16::npos,
            helper_parameters.find(L"--run-uninstall-bat"));
  // The run ended; the rights go when its process does.
  asker.End();
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(helper.Get(), 60000));
  DWORD exit_code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(helper.Get(), &exit_code));
  EXPECT_EQ(1u, exit_code);
  helper.Close();
  // No task: a permission process serves a per-user run.
  test::MachineSnapshot tasks;
  tasks.AddScheduledTasks(kAutoupdateTaskPrefix);
  EXPECT_EQ("", tasks.TasksText());

  // The uninstall, with a file in use. The helper's host lies below the
  // installation, like the uninstaller it is started from: the batch file of
  // its install folder is the one it starts.
  const base::FilePath own_host = install_.Append(L"helper\\installer.exe");
  ASSERT_TRUE(base::CreateDirectory(own_host.DirName()));
  ASSERT_TRUE(base::CopyFile(host, own_host));
  host = own_host;
  test::StandInProcess second_asker;
  const base::FilePath in_use = install_.Append(L"38.0.2220.62\\brivo.dll");
  locked_.Set(::CreateFileW(in_use.value().c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr));
  ASSERT_TRUE(locked_.IsValid());
  rights_ = no_rights;
  elevated_start_ = [&, start = elevated_start_](
                        const base::FilePath& program,
                        const base::string16& parameters,
                        base::win::ScopedHandle* process) {
    base::string16 own = parameters;
    base::ReplaceSubstringsAfterOffset(
        &own, 0,
        L"--parent-pid=" + base::UintToString16(::GetCurrentProcessId()),
        L"--parent-pid=" + base::UintToString16(second_asker.pid()));
    return start(program, own, process);
  };
  EXPECT_EQ("OnUnnamedNotification OnTotalSteps(6) OnStep x6 OnSuccess",
            RunInstaller(L"", true));
  EXPECT_NE(base::string16::npos,
            helper_parameters.find(L"--run-uninstall-bat"));
  // Written, not started: the permission process starts it.
  const std::string batch =
      ReadText(install_.Append(kUninstallBatchFileName));
  EXPECT_NE(std::string::npos, batch.find("brivo.dll\"\r\n")) << batch;
  EXPECT_TRUE(base::PathExists(in_use));
  locked_.Close();

  const DWORD helper_pid = ::GetProcessId(helper.Get());
  second_asker.End();
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(helper.Get(), 60000));
  WaitForChildren(helper_pid, L"cmd.exe");
  // Its crash reporter, when it started one, runs the same program.
  WaitForChildren(helper_pid, L"installer.exe");
  EXPECT_TRUE(base::DeleteFile(own_host.DirName(), true));
  EXPECT_FALSE(base::PathExists(in_use));
  EXPECT_FALSE(base::PathExists(install_.Append(kUninstallBatchFileName)));
  EXPECT_FALSE(base::PathExists(in_use.DirName()));
  // Wine's cmd keeps the batch file open to its end: the emptied install
  // folder may stay.
  EXPECT_TRUE(!base::PathExists(install_) || base::IsDirectoryEmpty(install_));
}

// The permission process that ends without giving the rights fails the run
// before anything is installed.
TEST_F(ElevationTest, FolderPermissionProcessThatGivesNothing) {
  const base::FilePath helper = root_.Append(L"helper\\installer.exe");
  ASSERT_TRUE(base::CreateDirectory(helper.DirName()));
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH), helper));
  elevated_start_ = [&](const base::FilePath& program,
                        const base::string16& parameters,
                        base::win::ScopedHandle* process) {
    return StartProcess(helper, parameters, process);
  };
  WritePackage("v1");
  rights_ = {false, false, false, false, true};
  const test::MachineSnapshot before = Snapshot();
  EXPECT_TRUE(base::EndsWith(
      RunInstaller(kPerUser),
      "OnError(37050, , The process for giving us write permission to the "
      "installer folder didn't complete successfully) "
      "OnInstallerTerminated(false)",
      base::CompareCase::SENSITIVE));
  EXPECT_EQ("", DescribeChange(before));
}

// The events of the permission hand-off are held by another process (a
// permission process of an earlier run, or a squatter; here this test): left
// signalled, they are reset before the permission process starts, so that
// one that ends without giving fails the run; an object of another kind
// under the give event's name fails the run before anything is started.
TEST_F(ElevationTest, StaleOrSquattedPermissionEvents) {
  const base::FilePath helper = root_.Append(L"helper\\installer.exe");
  ASSERT_TRUE(base::CreateDirectory(helper.DirName()));
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH), helper));
  const base::string16 give_name =
      GetKernelObjectName(install_.value(), kGivePermissionEventName, false);
  const base::string16 undo_name =
      GetKernelObjectName(install_.value(), kUndoPermissionEventName, false);
  const struct {
    const char* name;
    bool squatted;
    const char* error;
    int starts;
  } kCases[] = {
      {"left signalled", false,
       "The process for giving us write permission to the installer folder "
       "didn't complete successfully",
       1},
      {"a mutex under the give event's name", true,
       "Error when setting up the process to give us write permissions to "
       "installation folder",
       0},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    // Manual-reset, so that looking does not consume them.
    base::win::ScopedHandle give(
        test_case.squatted
            ? ::CreateMutexW(nullptr, FALSE, give_name.c_str())
            : ::CreateEventW(nullptr, TRUE, TRUE, give_name.c_str()));
    base::win::ScopedHandle undo(
        ::CreateEventW(nullptr, TRUE, TRUE, undo_name.c_str()));
    ASSERT_TRUE(give.IsValid() && undo.IsValid());
    int starts = 0;
    // What the permission process finds when it starts; it gives nothing.
    std::vector<std::string> found;
    elevated_start_ = [&](const base::FilePath& program,
                          const base::string16& parameters,
                          base::win::ScopedHandle* process) {
      ++starts;
      for (HANDLE event : {give.Get(), undo.Get()}) {
        found.push_back(::WaitForSingleObject(event, 0) == WAIT_OBJECT_0
                            ? "signalled"
                            : "not signalled");
      }
      return StartProcess(helper, parameters, process);
    };
    CleanMachine();
    WritePackage("v1");
    rights_ = {false, false, false, false, true};
    const test::MachineSnapshot before = Snapshot();
    EXPECT_EQ(std::string("OnError(37050, , ") + test_case.error +
                  ") OnInstallerTerminated(false)",
              RunInstaller(kPerUser));
    EXPECT_EQ(test_case.starts, starts);
    if (starts) {
      EXPECT_EQ((std::vector<std::string>{"not signalled", "not signalled"}),
                found);
    }
    EXPECT_EQ("", DescribeChange(before));
  }
}

// A run that got rights from a permission process hands over to the
// package's installer (the fake backend, held by the test): the rights are
// given back once the package's run has ended, not while it runs.
TEST_F(ElevationTest, GrantLastsThroughTheHandOver) {
  const base::FilePath unpacked = root_.Append(L"unpacked");
  ASSERT_TRUE(base::CreateDirectory(unpacked));
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(FAKE_INSTALLER_BACKEND_PATH),
      unpacked.Append(L"installer.exe")));
  const base::string16 gate = L"Local\\brivo_grant_hand_over_" +
                              base::UintToString16(::GetCurrentProcessId());
  base::win::ScopedHandle running(
      ::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/running").c_str()));
  base::win::ScopedHandle release(
      ::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/release").c_str()));
  ASSERT_TRUE(running.IsValid() && release.IsValid());
  const base::FilePath script = root_.Append(L"package_script.txt");
  WriteText(script, "set-event " + base::UTF16ToUTF8(gate) +
                        "/running\nwait-event " + base::UTF16ToUTF8(gate) +
                        "/release\nexit 0");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"BRIVO_FAKE_BACKEND_SCRIPT",
                                        script.value().c_str()));
  HANDLE package_ready = CreateNamedEvent(kPackageReadyEventName);
  ASSERT_TRUE(package_ready);
  ::SetEvent(package_ready);

  // The permission process: gives at once and stays until the test ends
  // it. The undo event tells it when to give the rights back.
  test::StandInProcess permission_process;
  base::win::ScopedHandle undo;
  std::string undo_while_package_runs = "not seen";
  std::string undo_after_package = "not seen";
  std::thread watcher;
  elevated_start_ = [&](const base::FilePath& program,
                        const base::string16& parameters,
                        base::win::ScopedHandle* process) {
    base::win::ScopedHandle give(::OpenEventW(
        EVENT_MODIFY_STATE, FALSE,
        GetKernelObjectName(install_.value(), kGivePermissionEventName, false)
            .c_str()));
    undo.Set(::OpenEventW(
        SYNCHRONIZE, FALSE,
        GetKernelObjectName(install_.value(), kUndoPermissionEventName, false)
            .c_str()));
    process->Set(
        ::OpenProcess(SYNCHRONIZE, FALSE, permission_process.pid()));
    if (!give.IsValid() || !undo.IsValid() || !process->IsValid())
      return false;
    watcher = std::thread([&] {
      auto state = [&undo](DWORD timeout) {
        return ::WaitForSingleObject(undo.Get(), timeout) == WAIT_OBJECT_0
                   ? "signalled"
                   : "not signalled";
      };
      if (::WaitForSingleObject(running.Get(), 60000) == WAIT_OBJECT_0)
        undo_while_package_runs = state(0);
      ::SetEvent(release.Get());
      undo_after_package = state(60000);
    });
    rights_.folder_access = true;
    return ::SetEvent(give.Get()) != FALSE;
  };
  WritePackage("v1");
  rights_ = {false, false, false, false, true};
  const std::string summary =
      RunInstaller(base::string16(kPerUser) + L" --wait-for-package=\"" +
                   unpacked.value() + L"\"");
  if (watcher.joinable())
    watcher.join();
  ::SetEnvironmentVariableW(L"BRIVO_FAKE_BACKEND_SCRIPT", nullptr);
  ::CloseHandle(package_ready);
  EXPECT_EQ(
      "OnUnnamedNotification OnStartingNewMainProcess(false) "
      "OnReturnedToPreviousMainProcess OnSuccess",
      summary);
  EXPECT_EQ("not signalled", undo_while_package_runs);
  EXPECT_EQ("signalled", undo_after_package);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
