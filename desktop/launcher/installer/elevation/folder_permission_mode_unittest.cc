/*
 * Tests RunFolderPermissionMode by running it against RecordingPrivileges, which logs each grant
 * and restore as a string instead of changing file rights. The fixture creates the give and undo
 * events under the names GetKernelObjectName derives from the folder, before any mode starts. The
 * mode signals give once its grant succeeds, and the test signals undo to end the installer's run.
 * Each TEST_F checks both the call log and whether give fired. The last test relays the request to
 * a package's installer.exe, a stub that writes its command line to command_line.txt.
 */
#include "desktop/launcher/installer/elevation/folder_permission_mode.h"

#include <windows.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/elevation/elevation.h"
#include "desktop/launcher/installer/installer_privileges.h"
#include "desktop/launcher/installer/service/utils.h"
#include "gtest/gtest.h"
#include "testing/stand_in_process.h"
#include "testing/build_tree_path.h"

namespace brivo {
namespace installer {
namespace {

// Writes down the grants and restores (file rights are neither stored nor
// enforced under Wine).
class RecordingPrivileges : public InstallerPrivileges {
 public:
  bool GrantUserFolderAccess(const base::FilePath& folder,
                             const base::string16& user,
                             SavedPermissions* saved) override {
    // A null |saved| is logged as a permanent grant, which is what the permanent case expects, and
    // a non-null one as a grant to be restored later.
    Record("grant " + base::UTF16ToUTF8(user) +
           (saved ? " until restored" : " for good"));
    return grant_result_;
  }
  bool RestoreFolderAccess(SavedPermissions* saved) override {
    Record("restore");
    return true;
  }

  void set_grant_result(bool result) { grant_result_ = result; }
  // Returns a copy taken under the lock, because the mode records from its own thread while the
  // test thread reads.
  std::vector<std::string> calls() {
    base::AutoLock lock(lock_);
    return calls_;
  }

 private:
  void Record(const std::string& call) {
    base::AutoLock lock(lock_);
    calls_.push_back(call);
  }

  base::Lock lock_;
  std::vector<std::string> calls_;
  // Only the failing-grant case sets this to false.
  bool grant_result_ = true;
};

class FolderPermissionModeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    // The name holds a space, '&' and '%', so the requests built below must quote the path.
    folder_ = temp_.GetPath().Append(L"Brivo & 100%");
    // Both events are auto-reset and start unsignalled, so each wait or Signalled check consumes
    // one signal.
    give_.Set(CreateEvent(kGivePermissionEventName, false));
    undo_.Set(CreateEvent(kUndoPermissionEventName, false));
    ASSERT_TRUE(give_.IsValid() && undo_.IsValid());
  }

  // |global| picks the name GetKernelObjectName builds; only the package events in the last test
  // use true.
  HANDLE CreateEvent(const wchar_t* name, bool global) {
    return ::CreateEventW(
        nullptr, FALSE, FALSE,
        GetKernelObjectName(folder_.value(), name, global).c_str());
  }

  base::CommandLine Request(const std::wstring& extra) {
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    // The quotes keep the folder, with its space and '&', one switch value.
    command_line.ParseFromString(L"installer.exe --set-folder-permission=\"" +
                                 folder_.value() +
                                 L"\" --permissions-for-user=someone " + extra);
    return command_line;
  }

  // Runs the mode on a thread of its own; Join waits for its end.
  void Start(const base::CommandLine& command_line,
             base::TimeDelta pause = base::TimeDelta::FromSeconds(600)) {
    // The lambda copies |command_line| so the thread keeps its own. The 600 s default lets a test
    // that still finishes show that the restore did not wait out the pause.
    thread_ = std::thread([this, command_line, pause] {
      RunFolderPermissionMode(command_line, &privileges_, pause);
    });
  }
  // Must run before the next Start, since assigning to a std::thread that is still joinable calls
  // std::terminate.
  void Join() { thread_.join(); }

  bool Signalled(HANDLE event) {
    // The zero timeout only polls; on an auto-reset event a hit also clears the signal.
    return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  }

  base::ScopedTempDir temp_;
  base::FilePath folder_;
  base::win::ScopedHandle give_;
  base::win::ScopedHandle undo_;
  RecordingPrivileges privileges_;
  std::thread thread_;
};

// The rights last for the run: taken back when the run ends and the
// installer process is gone, without waiting out the pause.
TEST_F(FolderPermissionModeTest, RightsEndWithTheRunAndItsProcess) {
  test::StandInProcess asker;
  Start(Request(L"--parent-pid=" + base::UintToString16(asker.pid())));
  // Waits until the grant is in place before checking the log.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(give_.Get(), INFINITE));
  EXPECT_TRUE(base::DirectoryExists(folder_));
  EXPECT_EQ(std::vector<std::string>{"grant someone until restored"},
            privileges_.calls());
  ::SetEvent(undo_.Get());
  asker.End();
  Join();
  EXPECT_EQ((std::vector<std::string>{"grant someone until restored",
                                      "restore"}),
            privileges_.calls());
}

// An installer that dies without ending its run gets its rights taken
// back at once; so does one that ends its run and lives on, after the
// pause.
TEST_F(FolderPermissionModeTest, NoWaitOutlivesTheAskingProcess) {
  {
    // The asker ends without the run ever being ended, so the restore follows from the process
    // alone.
    test::StandInProcess asker;
    Start(Request(L"--parent-pid=" + base::UintToString16(asker.pid())));
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(give_.Get(), INFINITE));
    asker.End();
    Join();
    EXPECT_EQ("restore", privileges_.calls().back());
  }
  test::StandInProcess asker;
  // A 1 ms pause, with the asker still alive after undo, lets the restore come from the pause.
  Start(Request(L"--parent-pid=" + base::UintToString16(asker.pid())),
        base::TimeDelta::FromMilliseconds(1));
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(give_.Get(), INFINITE));
  ::SetEvent(undo_.Get());
  Join();
  // Both rounds share privileges_, so the log holds four calls: grant, restore, grant, restore.
  EXPECT_EQ(4u, privileges_.calls().size());
  EXPECT_EQ("restore", privileges_.calls().back());
}

// Requests that are served without waiting, or not at all.
TEST_F(FolderPermissionModeTest, RequestsServedAtOnceOrRefused) {
  // The failing-grant case names this process as parent, a live one, so its refusal comes from the
  // grant and not from a missing installer.
  const struct {
    const char* name;
    std::wstring switches;
    bool grant_fails;
    std::vector<std::string> calls;
    bool gives;
  } kCases[] = {
      {"permanent", L"--permanent-permissions", false,
       {"grant someone for good"}, true},
      {"no installer to watch", L"", false, {}, false},
      {"an installer that is gone", L"--parent-pid=4000000000", false, {},
       false},
      {"a grant that fails", L"--parent-pid=" +
                                 base::UintToString16(::GetCurrentProcessId()),
       true, {"grant someone until restored"}, false},
  };
  // With a zero pause every case returns on its own, so the mode runs on the test thread with
  // fresh privileges.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    RecordingPrivileges privileges;
    privileges.set_grant_result(!test_case.grant_fails);
    RunFolderPermissionMode(Request(test_case.switches), &privileges,
                            base::TimeDelta());
    EXPECT_EQ(test_case.calls, privileges.calls());
    // Signalled also clears a give from the last case, so the next one starts unsignalled.
    EXPECT_EQ(test_case.gives, Signalled(give_.Get()));
  }

  // Without a user, or without the installer's events, nothing happens.
  base::CommandLine no_user(base::CommandLine::NO_PROGRAM);
  // The request lacks --permissions-for-user.
  no_user.ParseFromString(L"installer.exe --set-folder-permission=\"" +
                          folder_.value() + L"\" --permanent-permissions");
  RunFolderPermissionMode(no_user, &privileges_, base::TimeDelta());
  // Once these handles are closed, the request that follows runs without the installer's events.
  give_.Close();
  undo_.Close();
  RunFolderPermissionMode(Request(L"--permanent-permissions"), &privileges_,
                          base::TimeDelta());
  // Both calls went to privileges_, so neither may have granted or restored anything.
  EXPECT_TRUE(privileges_.calls().empty());
}

// Started before the package existed: the package's installer serves the
// request once the package is ready, and never when the installation was
// interrupted or its first process is gone.
TEST_F(FolderPermissionModeTest, PackageInstallerServesALaterRequest) {
  // Created before any mode starts, under global names that are fixed and not derived from the
  // folder.
  base::win::ScopedHandle ready(
      CreateEvent(L"BrivoInstaller/PackageReady", true));
  base::win::ScopedHandle interrupted(
      CreateEvent(L"BrivoInstaller/InstallationInterrupted", true));
  ASSERT_TRUE(ready.IsValid() && interrupted.IsValid());
  const base::FilePath package = temp_.GetPath().Append(L"package");
  ASSERT_TRUE(base::CreateDirectory(package));
  // The stub becomes the package's installer.exe.
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH),
      package.Append(L"installer.exe")));
  const base::FilePath recorded = package.Append(L"command_line.txt");

  const struct {
    const char* name;
    HANDLE event;  // Null: the first process ends.
    bool started;
  } kCases[] = {
      {"interrupted", interrupted.Get(), false},
      {"first process gone", nullptr, false},
      {"ready", ready.Get(), true},
  };
  // "ready" comes last because the recorded file, once written, stays for the cases after it.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    test::StandInProcess initial;
    // The values 77 and 5 only need to show up in the relayed command line.
    Start(Request(L"--wait-for-package=\"" + package.value() +
                  L"\" --initial-pid=" + base::UintToString16(initial.pid()) +
                  L" --parent-pid=77 --crash-reporter-pid=5"));
    // Either signals the chosen package event or ends the first process, the case the null entry
    // stands for.
    if (test_case.event)
      ::SetEvent(test_case.event);
    else
      initial.End();
    Join();
    EXPECT_EQ(test_case.started, base::PathExists(recorded));
  }
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(recorded, &text));
  // The stub writes its command line as UTF-16, so the bytes are read back as wchar_t, two bytes
  // each here.
  const base::string16 command_line(
      reinterpret_cast<const wchar_t*>(text.data()),
      text.size() / sizeof(wchar_t));
  // --initial-pid and --set-folder-permission are matched by switch name only, not by value.
  for (const wchar_t* expected :
       {L"--crash-reporter-pid=5", L"--permissions-for-user=someone",
        L"--parent-pid=77", L"--initial-pid=", L"--set-folder-permission="}) {
    EXPECT_NE(base::string16::npos, command_line.find(expected))
        << expected << " in " << command_line;
  }
  // The switch that made this process wait is not passed on to the package's installer.
  EXPECT_EQ(base::string16::npos, command_line.find(L"--wait-for-package"));
  // The package's installer served the request, so this process granted nothing.
  EXPECT_TRUE(privileges_.calls().empty());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
