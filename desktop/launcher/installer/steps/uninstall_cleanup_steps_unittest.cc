#include "desktop/launcher/installer/steps/uninstall_cleanup_steps.h"

#include <string>
#include <vector>

#include "base/json/json_writer.h"
#include "base/path_service.h"
#include "base/values.h"
#include "desktop/launcher/installer/installer_test_fixture.h"
#include "desktop/launcher/installer/steps/autoupdate_task.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// What an installation leaves when it is gone: the remembered install
// folder, the user's choice for the next installation, and the keys whose
// values the registry clean-up removes while it keeps the keys (clean level
// 0: keys shared with other programs).
std::string LeftBehind(const char* hive) {
  std::string text =
      "+ HKCU\\Software\\Brivo Software\n"
      "+ HKCU\\Software\\Brivo Software \"Last Stable Install Path\" REG_SZ "
      "\"{root}\\Apps\\Brivo\\\"\n";
  for (const char* key :
       {"Software\\Classes\\.bvdownload\\OpenWithProgIDs",
        "Software\\Classes\\.htm\\OpenWithProgIDs",
        "Software\\Classes\\.html\\OpenWithProgIDs",
        "Software\\Classes\\.pdf\\OpenWithProgIDs",
        "Software\\Classes\\.shtml\\OpenWithProgIDs",
        "Software\\Classes\\.xht\\OpenWithProgIDs",
        "Software\\Classes\\.xhtml\\OpenWithProgIDs",
        "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\brivo.exe",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
        "Compatibility Assistant\\Persisted",
        "Software\\RegisteredApplications"}) {
    text += std::string("+ ") + hive + "\\" + key + "\n";
  }
  return text;
}

class UninstallCleanupTest : public InstallerTest {
 protected:
  std::string InstallThenUninstall(const base::string16& switches) {
    WritePackage("v1");
    const test::MachineSnapshot before = Snapshot();
    EXPECT_NE(std::string::npos, RunInstaller(switches).find("OnSuccess"));
    installed_ = DescribeChange(before);
    registered_.clear();
    for (const auto& task : task_store_.tasks())
      registered_ += task_store_.Describe(task.first);
    EXPECT_NE(std::string::npos, RunInstaller(L"", true).find("OnSuccess"));
    return DescribeChange(before);
  }

  std::string installed_;
  // The definitions of the 2.0 form's tasks after the installation.
  std::string registered_;
};

// Whatever the mode and whichever form of the task scheduler keeps the
// task, an installation and its uninstallation leave nothing of the
// installation: no file, key, link or task.
TEST_F(UninstallCleanupTest, InstallThenUninstallLeavesNothing) {
  const base::string16 kTask =
      base::string16(kAutoupdateTaskPrefix) + L"<app id>";
  const struct {
    const char* name;
    const wchar_t* switches;
    const char* hive;
    bool fake_task_service;
  } kCases[] = {
      {"per user, Task Scheduler 1.0", kPerUser, "HKCU", false},
      {"all users, Task Scheduler 1.0",
       L"--allusers=1 --setdefaultbrowser=0 --launchbrivo=0", "HKLM", false},
      {"per user, Task Scheduler 2.0", kPerUser, "HKCU", true},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    use_fake_task_service_ = test_case.fake_task_service;
    EXPECT_EQ(LeftBehind(test_case.hive),
              InstallThenUninstall(test_case.switches));
    // The task was there between the runs, in the form that connected.
    EXPECT_EQ(!test_case.fake_task_service,
              installed_.find("+ Task Brivo scheduled Autoupdate <app id> -> "
                              "{root}\\Apps\\Brivo\\launcher.exe "
                              "--scheduledautoupdate $(Arg0)\n") !=
                  std::string::npos)
        << installed_;
    EXPECT_FALSE(base::PathExists(install_));
    EXPECT_TRUE(base::PathExists(apps_));
    if (test_case.fake_task_service) {
      // Daily and at logon, as the branding asks.
      for (const std::string& line :
           {std::string("Action1.Arguments=--scheduledautoupdate $(Arg0)\n"),
            "Action1.Path=" + base::UTF16ToUTF8(install_.value()) +
                "\\launcher.exe\n",
            std::string("Registration.Description=Keeps Brivo up to date.\n"),
            std::string("Settings.ExecutionTimeLimit=PT3600S\n"),
            std::string("Settings.RunOnlyIfNetworkAvailable=true\n"),
            std::string("Trigger1.Type=2\n"), std::string("Trigger2.Type=9\n")}) {
        EXPECT_NE(std::string::npos, registered_.find(line))
            << line << registered_;
      }
    }
  }
  // The 2.0 form got the task's whole request, and deleted it.
  ASSERT_GE(task_store_.calls().size(), 2u);

  EXPECT_EQ(0u, task_store_.calls().front().find(
                    "Delete Brivo scheduled Autoupdate "));
  EXPECT_EQ(0u, task_store_.calls().back().find(
                    "Delete Brivo scheduled Autoupdate "));
  EXPECT_TRUE(task_store_.tasks().empty());
}

// A 2.0 service that connects but refuses the task (Wine's lacks the logon
// trigger): the task is kept by the 1.0 form, and the uninstall deletes it.
TEST_F(UninstallCleanupTest, TaskRefusedByTheFirstFormGoesToTheNext) {
  use_fake_task_service_ = true;
  task_store_.set_register_result(E_NOTIMPL);
  EXPECT_EQ(LeftBehind("HKCU"), InstallThenUninstall(kPerUser));
  EXPECT_NE(std::string::npos,
            installed_.find("+ Task Brivo scheduled Autoupdate <app id> -> "
                            "{root}\\Apps\\Brivo\\launcher.exe "
                            "--scheduledautoupdate $(Arg0)\n"))
      << installed_;
  EXPECT_TRUE(task_store_.tasks().empty());
}

// The uninstall deletes the installation's own task, whatever its id, and
// no other installation's.
TEST_F(UninstallCleanupTest, DeletesTheInstallationsOwnTask) {
  WritePackage("v1");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const base::FilePath log_path = install_.Append(L"installation_status.xml");
  InstallStatus log;
  ASSERT_TRUE(InstallLog::Load(&log, log_path.value()));
  DeleteAutoupdateTasks();
  log.app_id = "777";
  ASSERT_TRUE(InstallLog::Save(log, log_path.value()));
  ASSERT_TRUE(CreateAutoupdateTask(install_, "777", false));
  ASSERT_TRUE(CreateAutoupdateTask(root_.Append(L"Other"), "888", false));

  ASSERT_NE(std::string::npos, RunInstaller(L"", true).find("OnSuccess"));
  test::MachineSnapshot tasks;
  tasks.AddScheduledTasks(kAutoupdateTaskPrefix);
  EXPECT_EQ("Task Brivo scheduled Autoupdate 888 -> " +
                base::UTF16ToUTF8(root_.value()) +
                "\\Other\\launcher.exe --scheduledautoupdate $(Arg0)\n",
            tasks.TasksText());
}

// A task service that refuses in both forms fails neither run; nothing is
// left behind.
TEST_F(UninstallCleanupTest, RefusingTaskServices) {
  refuse_all_task_services_ = true;
  EXPECT_EQ(LeftBehind("HKCU"), InstallThenUninstall(kPerUser));
  EXPECT_EQ(std::string::npos, installed_.find("+ Task")) << installed_;
}

// Asked to, the uninstall deletes the profile and its local twin; never a
// folder of the user's or the system's that the preferences name.
TEST_F(UninstallCleanupTest, DeletesTheProfileOnlyWhenItIsOne) {
  base::FilePath roaming;
  base::FilePath local;
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &roaming));
  ASSERT_TRUE(base::PathService::Get(base::DIR_LOCAL_APP_DATA, &local));
  const base::FilePath profile =
      roaming.Append(L"Brivo Software\\Brivo Stable");
  const base::FilePath twin = local.Append(L"Brivo Software\\Brivo Stable");
  const struct {
    const char* name;
    const wchar_t* delete_switch;
    base::string16 profile_pref;  // Empty: none.
    bool deleted;
  } kCases[] = {
      {"asked", L"--deleteuserprofile=1", L"", true},
      {"not asked", L"", L"", false},
      {"the application data folder itself", L"--deleteuserprofile=1",
       roaming.value(), false},
      {"the install folder", L"--deleteuserprofile=1", install_.value(),
       false},
      {"a drive", L"--deleteuserprofile=1", L"C:\\", false},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    ASSERT_TRUE(base::DeleteFile(roaming, true));
    ASSERT_TRUE(base::DeleteFile(local, true));
    WritePackage("v1");
    ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
    WriteText(profile.Append(L"Preferences"), "{}");
    WriteText(twin.Append(L"Cache\\data"), "cache");
    if (!test_case.profile_pref.empty()) {
      base::DictionaryValue prefs;
      prefs.SetString("profile_path", test_case.profile_pref);
      std::string json;
      base::JSONWriter::Write(prefs, &json);
      WriteText(install_.Append(L"installer_prefs.json"), json);
    }
    ASSERT_NE(std::string::npos,
              RunInstaller(test_case.delete_switch, true).find("OnSuccess"));
    EXPECT_EQ(test_case.deleted, !base::PathExists(profile));
    EXPECT_EQ(test_case.deleted, !base::PathExists(twin));
    EXPECT_TRUE(base::PathExists(roaming));
    EXPECT_TRUE(base::PathExists(apps_));
  }
}

TEST(ProtectedFolderTest, RootsAndWellKnownFoldersAreNeverRemoved) {
  base::FilePath app_data;
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &app_data));
  for (const base::FilePath& folder :
       {base::FilePath(L"C:\\"), base::FilePath(L"C:"),
        base::FilePath(L"\\\\server\\share"), base::FilePath(L"relative"),
        base::FilePath(L"C:\\a\\..\\b"), app_data, app_data.DirName(),
        base::FilePath(app_data.value() + L"\\")}) {
    EXPECT_TRUE(IsProtectedFolder(folder)) << folder.value();
  }
  for (const base::FilePath& folder :
       {app_data.Append(L"Brivo Software"), base::FilePath(L"C:\\Brivo"),
        base::FilePath(L"\\\\server\\share\\Brivo")}) {
    EXPECT_FALSE(IsProtectedFolder(folder)) << folder.value();
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
