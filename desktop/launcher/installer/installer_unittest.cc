#include "desktop/launcher/installer/installer.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/files/file.h"
#include "base/files/file_enumerator.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/service/drives.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction_record.h"
#include "desktop/launcher/installer/installer_test_fixture.h"
#include "gtest/gtest.h"
#include "testing/small_drive.h"

namespace brivo {
namespace installer {
namespace {

TEST_F(InstallerTest, InstallUpdateUninstall) {
  WritePackage("v1");
  test::MachineSnapshot before = Snapshot();
  // Each run announces the steps it reports: one per file and root file,
  // one per other step, and the last step's report as it ends the run.
  // 3 + 1 + 5 + 1.
  EXPECT_EQ("OnUnnamedNotification OnTotalSteps(10) OnStep x10 OnSuccess",
            RunInstaller(kPerUser));
  std::string change = DescribeChange(before);
  EXPECT_EQ(Expected("install.txt"), change);
  EXPECT_EQ(std::vector<std::string>{"pin Brivo.lnk"}, pin_calls_);

  // The files of an earlier version, whose log the previous upgrade kept,
  // and a file of the user's.
  WriteEarlierVersion(L"37.0.2000.1");
  WriteContent(install_.Append(L"notes.txt"), "the user's notes");

  // The update drops the desktop shortcut and a file.
  WritePackage("v2", {"brivo.exe", "brivo.dll"});
  before = Snapshot();
  pin_calls_.clear();
  // 2 + 1 + 9 + 1.
  EXPECT_EQ("OnUnnamedNotification OnTotalSteps(13) OnStep x13 OnSuccess",
            RunInstaller(base::string16(kPerUser) + L" --desktopshortcut=0"));
  change = DescribeChange(before);
  EXPECT_EQ(Expected("update.txt"), change);
  EXPECT_TRUE(pin_calls_.empty());

  // The start menu's folder of temporary shortcuts goes with the
  // uninstallation.
  WriteContent(root_.Append(L"Programs\\Brivo Software\\Brivo Tour.lnk"),
               "a temporary shortcut");
  before = Snapshot();
  // 5 + 1.
  EXPECT_EQ("OnUnnamedNotification OnTotalSteps(6) OnStep x6 OnSuccess",
            RunInstaller(L"", true));
  change = DescribeChange(before);
  EXPECT_EQ(Expected("uninstall.txt"), change);
  EXPECT_EQ(std::vector<std::string>{"unpin Brivo.lnk"}, pin_calls_);
}

// Runs that the engine refuses end with the error's code before they change
// anything.
TEST_F(InstallerTest, RefusedRuns) {
  const struct {
    const char* name;
    std::function<void(Rights*)> prepare;
    base::string16 switches;
    bool uninstall;
    std::string error;
  } kCases[] = {
      {"uninstall without an installation", nullptr, L"", true,
       "OnError(37053, , Settings operation invalid)"},
      {"autoupdate that installs", nullptr, L"--autoupdate", false,
       "OnError(37050, , Settings operation invalid for autoupdate)"},
      {"no interrupted event",
       [this](Rights*) {
         ::CloseHandle(interrupted_event_);
         interrupted_event_ = nullptr;
       },
       L"", false,
       "OnError(37050, , Failed to open a handle to the installation "
       "interrupted event)"},
      {"all users and silent without administrator rights",
       [](Rights* rights) { rights->elevated_admin = false; },
       L"--allusers=1 --silent", false,
       "OnError(37050, , Installation requires elevation, but cannot elevate "
       "when silent)"},
      {"all users without administrator rights",
       [](Rights* rights) { rights->elevated_admin = false; },
       L"--allusers=1", false,
       "OnError(37056, , Elevated installation failed.)"},
      {"no write access for an administrator",
       [](Rights* rights) {
         rights->folder_access = false;
         rights->can_grant = false;
       },
       L"--allusers=0", false,
       "OnError(37055, , Could not obtain write permissions to installation "
       "folder)"},
      {"no write access for a user who can elevate",
       [](Rights* rights) {
         *rights = {false, true, false, false};
       },
       L"--allusers=0", false, "OnError(37056, , Elevated installation failed.)"},
      {"no write access for a user who cannot elevate",
       [](Rights* rights) {
         *rights = {false, false, false, false};
       },
       L"--allusers=0", false,
       "OnError(37056, , Failed to elevate the process to give us write "
       "permissions to installation folder)"},
      {"single profile without write access",
       [](Rights* rights) { rights->folder_access = false; },
       L"--allusers=0 --singleprofile=1", false,
       "OnError(37055, , Single profile installations are only allowed to "
       "locations where the user has write access)"},
      {"uninstall while the browser runs",
       [this](Rights*) {
         ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
         locked_.Set(::CreateFileW(
             install_.Append(L"38.0.2220.62\\brivo.exe").value().c_str(),
             GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
             nullptr));
         ASSERT_TRUE(locked_.IsValid());
       },
       L"", true, "OnError(37058, , Can't uninstall when brivo.exe is in use)"},
      {"install folder below a file",
       [this](Rights*) { WriteText(apps_, "a file"); },
       L"--allusers=0", false, "OnError(37053, , Settings operation invalid)"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    WritePackage("v1");
    rights_ = Rights();
    if (!interrupted_event_)
      interrupted_event_ = CreateNamedEvent(kInterruptedEventName);
    if (test_case.prepare)
      test_case.prepare(&rights_);
    const test::MachineSnapshot before = Snapshot();
    const std::string summary =
        RunInstaller(test_case.switches, test_case.uninstall);
    locked_.Close();
    EXPECT_TRUE(base::EndsWith(
        summary, test_case.error + " OnInstallerTerminated(false)",
        base::CompareCase::SENSITIVE))
        << summary;
    EXPECT_EQ("", DescribeChange(before));
  }
  if (!interrupted_event_)
    interrupted_event_ = CreateNamedEvent(kInterruptedEventName);
}

// Bad packages and install folders that hold something already: the run
// fails with the error's code and rolls back, or installs beside what is
// there; nothing of the user's is lost.
TEST_F(InstallerTest, BadPackagesAndFoldersWithForeignContent) {
  const std::string proxy_destination =
      base::UTF16ToUTF8(install_.Append(L"brivo_proxy.exe").value());
  const struct {
    const char* name;
    std::function<void()> prepare;
    // The end of the summary, or the lines that the change must hold.
    std::string result;
    std::vector<std::string> changes;
  } kCases[] = {
      {"a listed file missing",
       [this] { ASSERT_TRUE(base::DeleteFile(package_.Append(L"brivo.dll"), false)); },
       "OnError(37057, " +
           base::UTF16ToUTF8(install_.Append(L"38.0.2220.62\\brivo.dll")
                                 .value()) +
           ", Failed copying brivo.dll) OnInstallerTerminated(false)"},
      {"no files list",
       [this] {
         ASSERT_TRUE(base::DeleteFile(package_.Append(L"files_list"), false));
       },
       "OnError(37050, , Could not read files list) "
       "OnInstallerTerminated(false)"},
      {"an empty files list",
       [this] { WriteText(package_.Append(L"files_list"), "\r\n"); },
       "OnError(37050, , No files in files list) "
       "OnInstallerTerminated(false)"},
      {"a files list entry leaving the package",
       [this] {
         WriteText(package_.Append(L"files_list"),
                   "brivo.exe\r\n..\\..\\evil.dll\r\n");
       },
       "OnError(37050, , Could not read files list) "
       "OnInstallerTerminated(false)"},
      {"an absolute root files list entry",
       [this] {
         WriteText(package_.Append(L"root_files_list"), "C:\\evil.dll\r\n");
       },
       "OnError(37050, , Could not read root files list) "
       "OnInstallerTerminated(false)"},
      {"a target held open",
       [this] {
         WriteContent(install_.Append(L"brivo_proxy.exe"), "the user's proxy");
         locked_.Set(::CreateFileW(
             install_.Append(L"brivo_proxy.exe").value().c_str(), GENERIC_READ,
             FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
         ASSERT_TRUE(locked_.IsValid());
       },
       "OnError(37057, " + proxy_destination +
           ", Failed copying brivo_proxy.exe) OnInstallerTerminated(false)"},
      {"a folder in the place of the launcher",
       [this] {
         WriteContent(install_.Append(L"launcher.exe\\mine.txt"), "mine");
       },
       "OnError(37057, " +
           base::UTF16ToUTF8(install_.Append(L"launcher.exe").value()) +
           ", Failed copying the launcher) OnInstallerTerminated(false)"},
      {"a read-only target",
       [this] {
         WriteContent(install_.Append(L"brivo_proxy.exe"), "old proxy");
         ASSERT_TRUE(::SetFileAttributesW(
             install_.Append(L"brivo_proxy.exe").value().c_str(),
             FILE_ATTRIBUTE_READONLY));
       },
       "OnSuccess",
       {"~ Apps\\Brivo\\brivo_proxy.exe 'old proxy' read-only -> "
        "'brivo_proxy.exe v1'\n"}},
      {"extra package files and foreign content",
       [this] {
         WriteContent(package_.Append(L"extra.dll"), "not listed");
         WriteContent(install_.Append(L"notes.txt"), "the user's notes");
         WriteContent(install_.Append(L"38.0.2220.62\\mine.txt"), "mine");
       },
       "OnSuccess",
       {"+ Apps\\Brivo\\38.0.2220.62_0\\brivo.dll 'brivo.dll v1'\n"}},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    WritePackage("v1");
    test_case.prepare();
    const test::MachineSnapshot before = Snapshot();
    const std::string summary = RunInstaller(kPerUser);
    locked_.Close();
    EXPECT_TRUE(base::EndsWith(summary, test_case.result,
                               base::CompareCase::SENSITIVE))
        << summary;
    const std::string change = DescribeChange(before);
    if (test_case.changes.empty()) {
      EXPECT_EQ("", change);
    }
    for (const std::string& line : test_case.changes)
      EXPECT_NE(std::string::npos, change.find(line)) << change;
    // What was there before is all there still, and nothing is left aside.
    EXPECT_EQ(std::string::npos, ("\n" + change).find("\n- ")) << change;
    EXPECT_EQ(std::string::npos, change.find(".old")) << change;
    EXPECT_EQ(std::string::npos, change.find("extra.dll")) << change;
  }
}

// Install logs edited by hand: entries that lead out of the install folder
// or above the installation's registry keys are refused; nothing of the
// user's is touched.
TEST_F(InstallerTest, HandEditedInstallLogs) {
  WritePackage("v1");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const base::FilePath log_path = install_.Append(L"installation_status.xml");
  InstallStatus log;
  ASSERT_TRUE(InstallLog::Load(&log, log_path.value()));
  WriteContent(apps_.Append(L"outside.txt"), "the user's file");
  log.root_files.push_back(base::FilePath(L"..\\outside.txt"));
  log.root_files.push_back(apps_.Append(L"outside.txt"));
  base::win::RegKey victim(HKEY_CURRENT_USER, L"Software\\BrivoVictim",
                           KEY_WRITE);
  ASSERT_EQ(ERROR_SUCCESS, victim.WriteValue(L"data", L"the user's"));
  // Uninstall entries of another product and of another installation of
  // this version.
  const base::string16 other_product =
      base::string16(kUninstallParent) + L"\\Brivo Mail 2.0";
  const base::string16 other_installation =
      base::string16(kUninstallParent) + L"\\Brivo 38.0.2220.621";
  const base::string16 other_folder = root_.Append(L"Other\\Brivo").value();
  for (const base::string16* entry : {&other_product, &other_installation}) {
    ASSERT_EQ(ERROR_SUCCESS,
              base::win::RegKey(HKEY_CURRENT_USER, entry->c_str(), KEY_WRITE)
                  .WriteValue(L"InstallLocation", other_folder.c_str()));
  }
  for (const auto& key : std::vector<std::pair<std::string, int>>{
           {"Software", 9},
           {"Software\\BrivoVictim", 1},
           {"Software\\Classes\\..\\BrivoVictim", 1},
           {"Software\\Classes\\BrivoStable\\shell\\open\\command", 99},
           {base::UTF16ToUTF8(other_product), 1},
           {base::UTF16ToUTF8(other_installation), 1}}) {
    RegistryKeyRecord record;
    record.path = key.first;
    record.clean_level = key.second;
    record.values.push_back({"REG_SZ", "data", ""});
    log.hkcu_keys.push_back(record);
  }
  ASSERT_TRUE(InstallLog::Save(log, log_path.value()));
  // An old log whose files lie outside the install folder stays.
  InstallStatus outside;
  outside.version = "1";
  outside.path = install_.value();
  outside.files.push_back(base::FilePath(L"..\\outside.txt"));
  ASSERT_TRUE(base::CreateDirectory(install_.Append(L"old_status")));
  ASSERT_TRUE(InstallLog::Save(
      outside,
      install_.Append(L"old_status\\installation_status.xml.5").value()));

  WritePackage("v2");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  EXPECT_EQ("the user's file", ReadText(apps_.Append(L"outside.txt")));
  EXPECT_TRUE(base::PathExists(
      install_.Append(L"old_status\\installation_status.xml.5")));
  base::string16 data;
  EXPECT_EQ(ERROR_SUCCESS,
            base::win::RegKey(HKEY_CURRENT_USER, L"Software\\BrivoVictim",
                              KEY_READ)
                .ReadValue(L"data", &data));
  EXPECT_TRUE(base::win::RegKey(HKEY_CURRENT_USER, L"Software\\Classes",
                                KEY_READ)
                  .Valid());
  for (const base::string16& entry : {other_product, other_installation}) {
    base::string16 location;
    EXPECT_EQ(ERROR_SUCCESS,
              base::win::RegKey(HKEY_CURRENT_USER, entry.c_str(), KEY_READ)
                  .ReadValue(L"InstallLocation", &location));
    EXPECT_EQ(other_folder, location);
  }
  // The installation's own keys were cleaned and written again.
  EXPECT_TRUE(base::win::RegKey(HKEY_CURRENT_USER,
                                L"Software\\Classes\\BrivoStable\\DefaultIcon",
                                KEY_READ)
                  .Valid());

  // A subfolder that leaves the install folder: no uninstall.
  ASSERT_TRUE(InstallLog::Load(&log, log_path.value()));
  log.subfolder = L"..\\..";
  ASSERT_TRUE(InstallLog::Save(log, log_path.value()));
  const test::MachineSnapshot before = Snapshot();
  EXPECT_EQ(
      "OnUnnamedNotification OnError(37050, , Invalid installation subfolder "
      "in the install log) OnInstallerTerminated(false)",
      RunInstaller(L"", true));
  EXPECT_EQ("", DescribeChange(before));
  ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\BrivoVictim");
  ::SHDeleteKeyW(HKEY_CURRENT_USER, other_product.c_str());
}

// Log entries that name folders: a folder goes only when it is empty, so a
// profile folder full of the user's data survives the update and the
// uninstall (without delete-profile) that the logs drive.
TEST_F(InstallerTest, LogEntriesNamingFolders) {
  WritePackage("v1");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const base::FilePath log_path = install_.Append(L"installation_status.xml");
  const base::FilePath bookmarks =
      install_.Append(L"profile\\data\\Bookmarks");
  WriteContent(bookmarks, "the user's bookmarks");
  ASSERT_TRUE(base::CreateDirectory(install_.Append(L"empty")));
  const base::FilePath kFolders[] = {base::FilePath(L"profile"),
                                     base::FilePath(L"profile\\data"),
                                     base::FilePath(L"empty")};
  // As old root files of the installation and as the files of an earlier
  // version without a subfolder.
  InstallStatus log;
  ASSERT_TRUE(InstallLog::Load(&log, log_path.value()));
  log.root_files.insert(log.root_files.end(), std::begin(kFolders),
                        std::end(kFolders));
  ASSERT_TRUE(InstallLog::Save(log, log_path.value()));
  InstallStatus earlier;
  earlier.version = "37.0.2000.1";
  earlier.path = install_.value();
  earlier.files.assign(std::begin(kFolders), std::end(kFolders));
  ASSERT_TRUE(base::CreateDirectory(install_.Append(L"old_status")));
  const base::FilePath earlier_log =
      install_.Append(L"old_status\\installation_status.xml.5");
  ASSERT_TRUE(InstallLog::Save(earlier, earlier_log.value()));

  WritePackage("v2");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  EXPECT_EQ("the user's bookmarks", ReadText(bookmarks));
  EXPECT_FALSE(base::PathExists(install_.Append(L"empty")));
  EXPECT_FALSE(base::PathExists(earlier_log));

  // The uninstall removes everything else.
  ASSERT_TRUE(InstallLog::Load(&log, log_path.value()));
  log.root_files.insert(log.root_files.end(), std::begin(kFolders),
                        std::end(kFolders));
  ASSERT_TRUE(InstallLog::Save(log, log_path.value()));
  ASSERT_NE(std::string::npos, RunInstaller(L"", true).find("OnSuccess"));
  std::vector<base::string16> left;
  base::FileEnumerator enumerator(
      install_, true,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    left.push_back(path.value().substr(install_.value().size() + 1));
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<base::string16>{L"profile", L"profile\\data",
                                         L"profile\\data\\Bookmarks"}),
            left);
}

// An installation recorded under its folder's 8.3 name and uninstalled
// under the long name, or the reverse, takes its uninstall entry with it.
TEST_F(InstallerTest, UninstallUnderAnotherSpellingOfTheFolder) {
  const base::FilePath long_folder = apps_.Append(L"Long Named Brivo");
  const base::string16 entry =
      base::string16(kUninstallParent) + L"\\Brivo 38.0.2220.62";
  for (bool installed_short : {true, false}) {
    SCOPED_TRACE(installed_short ? "installed short" : "installed long");
    RemoveInstallerKeys();
    ASSERT_TRUE(base::CreateDirectory(long_folder));
    wchar_t short_folder[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetShortPathNameW(long_folder.value().c_str(),
                                      short_folder, MAX_PATH));
    if (long_folder.value() == short_folder)
      GTEST_SKIP() << "No 8.3 names on this volume";
    const base::FilePath installed =
        installed_short ? base::FilePath(short_folder) : long_folder;
    const base::FilePath uninstalled =
        installed_short ? long_folder : base::FilePath(short_folder);

    install_ = installed;
    base::win::ScopedHandle interrupted(
        CreateNamedEvent(kInterruptedEventName));
    WritePackage("v1");
    ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
    base::string16 location;
    ASSERT_EQ(ERROR_SUCCESS,
              base::win::RegKey(HKEY_CURRENT_USER, entry.c_str(), KEY_READ)
                  .ReadValue(L"InstallLocation", &location));
    ASSERT_EQ(installed.value(), location);

    install_ = uninstalled;
    EXPECT_EQ("OnUnnamedNotification OnTotalSteps(6) OnStep x6 OnSuccess",
              RunInstaller(L"", true));
    EXPECT_FALSE(
        base::win::RegKey(HKEY_CURRENT_USER, entry.c_str(), KEY_READ).Valid());
  }
}

// An installation of the legacy engine (its log and preferences under
// older names, registry keys spelled with the product placeholder) is
// replaced: its keys are cleaned under the legacy names, the launcher takes
// the browser executable's place and its log is kept.
TEST_F(InstallerTest, ReplacesALegacyInstallation) {
  WritePackage("v1");
  InstallStatus legacy;
  legacy.version = "12.0";
  legacy.path = install_.value();
  legacy.all_users = false;
  legacy.files.push_back(base::FilePath(L"brivo.exe"));
  RegistryKeyRecord record;
  record.path = "Software\\Classes\\{Product}Stable";
  record.clean_level = 1;
  record.values.push_back({"REG_SZ", "FriendlyTypeName", "Next"});
  legacy.hkcu_keys.push_back(record);
  ASSERT_TRUE(base::CreateDirectory(install_));
  ASSERT_TRUE(InstallLog::Save(
      legacy, install_.Append(L"brivo_install_log.xml").value()));
  WriteText(install_.Append(L"brivoprefs_default.ini"),
            "[System]\r\nBrivo Product=1\r\n");
  WriteContent(install_.Append(L"brivo.exe"), "legacy brivo.exe");
  base::win::RegKey legacy_key(HKEY_CURRENT_USER,
                               L"Software\\Classes\\NextStable", KEY_WRITE);
  ASSERT_EQ(ERROR_SUCCESS, legacy_key.WriteValue(L"FriendlyTypeName", L"x"));
  legacy_key.Close();

  const test::MachineSnapshot before = Snapshot();
  const std::string summary =
      RunInstaller(base::string16(kPerUser) + L" --replacemorvaninstallation");
  EXPECT_NE(std::string::npos, summary.find("OnSuccess")) << summary;
  EXPECT_FALSE(base::win::RegKey(HKEY_CURRENT_USER,
                                 L"Software\\Classes\\NextStable", KEY_READ)
                   .Valid());
  const std::string change = DescribeChange(before);
  for (const char* line :
       {"~ Apps\\Brivo\\brivo.exe 'legacy brivo.exe' -> 'launcher.exe v1'\n",
        "- Apps\\Brivo\\brivo_install_log.xml sha256=*\n",
        "+ Apps\\Brivo\\old_status\\installation_status.xml.<time> sha256=*\n",
        "+ Apps\\Brivo\\installation_status.xml sha256=*\n"}) {
    EXPECT_NE(std::string::npos, change.find(line)) << line << change;
  }
}

// A key the installer writes to that nobody may write: the installer grants
// itself the rights for its changes and puts the old ones back. (Wine
// cannot store a DACL's protection flag, so the key's is not protected.)
TEST_F(InstallerTest, RegistryKeysWithoutAccess) {
  WritePackage("v1");
  const wchar_t kKey[] =
      L"Software\\Clients\\StartMenuInternet\\BrivoStable\\InstallInfo";
  base::win::RegKey key(HKEY_CURRENT_USER, kKey, KEY_WRITE);
  ASSERT_TRUE(key.Valid());
  key.Close();
  PSECURITY_DESCRIPTOR denied = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(D;;KA;;;WD)", SDDL_REVISION_1, &denied, nullptr));
  HKEY raw = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0,
                                           WRITE_DAC | READ_CONTROL, &raw));
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegSetKeySecurity(raw, DACL_SECURITY_INFORMATION, denied));
  ::LocalFree(denied);
  const base::string16 dacl_before = GetDacl(raw);
  ::RegCloseKey(raw);

  EXPECT_EQ("OnUnnamedNotification OnTotalSteps(10) OnStep x10 OnSuccess",
            RunInstaller(kPerUser));
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0,
                                           READ_CONTROL | WRITE_DAC, &raw));
  EXPECT_EQ(dacl_before, GetDacl(raw));
  // Open again, so that the key can be deleted.
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr));
  EXPECT_EQ(ERROR_SUCCESS,
            ::RegSetKeySecurity(raw, DACL_SECURITY_INFORMATION, open));
  ::LocalFree(open);
  ::RegCloseKey(raw);
}

// The interrupted event set during the steps cancels the run at the next
// step and rolls back what was done.
TEST_F(InstallerTest, InterruptedRunIsRolledBack) {
  WritePackage("v1");
  const test::MachineSnapshot before = Snapshot();
  Interrupter interrupter(interrupted_event_, 3);
  EXPECT_EQ(
      "OnUnnamedNotification OnTotalSteps(10) OnStep x3 "
      "OnInstallerTerminated(false)",
      RunInstaller(kPerUser, false, &interrupter));
  ::ResetEvent(interrupted_event_);
  EXPECT_EQ("", DescribeChange(before));
}

// A record alone makes no folder an installation. In a folder that no
// installation names, a record planted to undo a copy of the user's files
// is not repaired by an install, and lets no uninstall run there.
TEST_F(InstallerTest, PlantedRecordWhereNoInstallationNamesTheFolder) {
  WritePackage("v1");
  const base::FilePath notes = install_.Append(L"notes.txt");
  const base::FilePath prefs = install_.Append(L"installer_prefs.json");
  const base::FilePath record =
      install_.Append(internal::TransactionRecordName(4242));
  for (bool uninstall : {false, true}) {
    SCOPED_TRACE(uninstall ? "uninstall" : "install");
    CleanMachine();
    WriteContent(notes, "the user's notes");
    WriteContent(prefs, "{\"user\": true}");
    WriteContent(record,
                 internal::TransactionRecordStart(4242, 1, "38.0.2220.62") +
                     internal::TransactionRecordEntry(*RecordFileCopy(notes)) +
                     internal::TransactionRecordEntry(*RecordFileCopy(prefs)));
    const std::string summary = RunInstaller(kPerUser, uninstall);
    EXPECT_EQ("the user's notes", ReadText(notes));
    EXPECT_TRUE(base::PathExists(record));
    if (uninstall) {
      EXPECT_EQ("OnError(37053, , Settings operation invalid) "
                "OnInstallerTerminated(false)",
                summary);
      EXPECT_EQ("{\"user\": true}", ReadText(prefs));
    } else {
      EXPECT_NE(std::string::npos, summary.find("OnSuccess")) << summary;
    }
  }
}

// What an earlier build wrote beside a record and moved onto it, left alone
// in a complete installation: the next update removes it, and so does an
// uninstall, which then leaves no folder behind.
TEST_F(InstallerTest, LoneTemporaryRecord) {
  WritePackage("v1");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const base::FilePath temporary = install_.Append(L"~4242.tx~");
  WriteContent(temporary, "{\"format\": 1}");
  WritePackage("v2");
  EXPECT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  EXPECT_FALSE(base::PathExists(temporary));
  WriteContent(temporary, "{\"format\": 1}");
  EXPECT_NE(std::string::npos, RunInstaller(L"", true).find("OnSuccess"));
  EXPECT_FALSE(base::PathExists(install_));
}

// A full disk where a run writes the status log (an install, an update) or
// the uninstall's clean-up batch file (for a file still in use): the run
// fails with the cause, the machine is as before it (the old version in
// place), and the same run afterwards completes.
TEST_F(InstallerTest, FullDiskForTheStatusLogOrTheBatchFile) {
  const base::string16 in_use = L"38.0.2220.62\\brivo.dll";
  const struct {
    const char* name;
    bool installed;
    const char* package;  // Null: the installation's own.
    bool uninstall;
    DiskWrite write;
    std::string error;
  } kCases[] = {
      {"install", false, "v1", false, DiskWrite::kStatusLog,
       "Failed saving the installation status (error 112, the disk is full)"},
      {"update", true, "v2", false, DiskWrite::kStatusLog,
       "Failed saving the installation status (error 112, the disk is full)"},
      {"uninstall", true, nullptr, true, DiskWrite::kUninstallBatch,
       "Could not write the clean-up batch file " +
           base::UTF16ToUTF8(install_.Append(L"k.bat").value()) +
           " (error 112, the disk is full)"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    WritePackage("v1");
    if (test_case.installed) {
      ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
    }
    if (test_case.package)
      WritePackage(test_case.package);
    const test::MachineSnapshot before = Snapshot();
    std::string summary;
    {
      // A file of the installation that the uninstall cannot delete yet.
      base::win::ScopedHandle held;
      if (test_case.uninstall) {
        held.Set(::CreateFileW(install_.Append(in_use).value().c_str(),
                               GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.IsValid());
      }
      internal::ScopedFullDiskForTesting full_disk(test_case.write, 1, true);
      summary = RunInstaller(kPerUser, test_case.uninstall);
      EXPECT_EQ(1u, full_disk.writes(test_case.write));
    }
    EXPECT_TRUE(base::EndsWith(summary,
                               "OnError(37050, , " + test_case.error +
                                   ") OnInstallerTerminated(false)",
                               base::CompareCase::SENSITIVE))
        << summary;
    EXPECT_EQ("", DescribeChange(before));
    EXPECT_NE(std::string::npos,
              RunInstaller(kPerUser, test_case.uninstall).find("OnSuccess"));
    EXPECT_EQ(!test_case.uninstall, base::PathExists(install_));
  }
}

// The real drives, but for the room left on them.
class DrivesWithFreeSpace : public Drives {
 public:
  explicit DrivesWithFreeSpace(int64_t free_bytes) : free_bytes_(free_bytes) {}
  bool GetAvailableSpace(const base::string16& path,
                    base::string16* volume,
                    int64_t* free_bytes,
                    int64_t* cluster_bytes) override {
    if (!Drives::GetAvailableSpace(path, volume, free_bytes, cluster_bytes))
      return false;
    *free_bytes = free_bytes_;
    return true;
  }

 private:
  const int64_t free_bytes_;
};

// A drive without room for the package: the install and the update are
// refused before their first change, with the figures; the old version
// stays. With room the same runs go through.
TEST_F(InstallerTest, RefusedWithoutRoomForThePackage) {
  const std::string needed = " KB needed, 100 KB free) OnInstallerTerminated(false)";
  const std::string error = "OnError(37050, , Not enough free space for the "
                            "installation on ";
  for (const char* package : {"v1", "v2"}) {
    SCOPED_TRACE(package);
    WritePackage(package);
    const test::MachineSnapshot before = Snapshot();
    std::string summary;
    {
      DrivesWithFreeSpace drives(100 * 1024);
      ScopedDrivesForTesting full(&drives);
      summary = RunInstaller(kPerUser);
    }
    EXPECT_TRUE(base::StartsWith(summary, error,
                                 base::CompareCase::SENSITIVE) &&
                base::EndsWith(summary, needed, base::CompareCase::SENSITIVE))
        << summary;
    EXPECT_EQ("", DescribeChange(before));
    EXPECT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  }

  // A drive of its own, when the test may make one: a package larger than
  // it.
  const base::FilePath drive = test::SmallDriveRoot();
  if (drive.empty())
    GTEST_SKIP() << "No small drive: mounting one needs the administrator";
  WriteContent(package_.Append(L"brivo.dll"),
               std::string(static_cast<size_t>(test::SmallDriveSize()), 'x'));
  install_ = drive.Append(L"Brivo");
  base::win::ScopedHandle interrupted(CreateNamedEvent(kInterruptedEventName));
  const std::string summary = RunInstaller(kPerUser);
  EXPECT_TRUE(base::StartsWith(summary,
                               error + base::UTF16ToUTF8(drive.value()),
                               base::CompareCase::SENSITIVE))
      << summary;
  EXPECT_FALSE(base::PathExists(install_));
}

// An uninstall on a drive with 16 KB left, a file of the installation in
// use: the uninstall fails, and the installation is as it was; with room
// again the same uninstall completes.
TEST_F(InstallerTest, UninstallOnAFullDrive) {
  const base::FilePath drive = test::SmallDriveRoot();
  if (drive.empty())
    GTEST_SKIP() << "No small drive: mounting one needs the administrator";
  install_ = drive.Append(L"Brivo");
  base::win::ScopedHandle interrupted(CreateNamedEvent(kInterruptedEventName));
  WritePackage("v1");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const test::MachineSnapshot installed = Snapshot();
  const base::FilePath ballast = drive.Append(L"ballast");
  {
    base::File file(ballast,
                    base::File::FLAG_CREATE_ALWAYS | base::File::FLAG_WRITE);
    ULARGE_INTEGER free_bytes = {};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(drive.value().c_str(), &free_bytes,
                                      nullptr, nullptr));
    const std::string block(4096, 'x');
    const int64_t size = static_cast<int64_t>(free_bytes.QuadPart) - 16 * 1024;
    for (int64_t at = 0; at < size; at += static_cast<int64_t>(block.size())) {
      ASSERT_EQ(static_cast<int>(block.size()),
                file.Write(at, block.data(), static_cast<int>(block.size())));
    }
  }
  std::string summary;
  {
    base::win::ScopedHandle held(::CreateFileW(
        install_.Append(L"38.0.2220.62\\brivo.dll").value().c_str(),
        GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid());
    summary = RunInstaller(L"", true);
  }
  EXPECT_TRUE(base::EndsWith(summary, "OnInstallerTerminated(false)",
                             base::CompareCase::SENSITIVE))
      << summary;
  // The cause, although the disk first takes part of a write without one.
  EXPECT_NE(std::string::npos, summary.find("(error 112, the disk is full)"))
      << summary;
  ASSERT_TRUE(base::DeleteFile(ballast, false));
  EXPECT_EQ("", DescribeChange(installed));
  EXPECT_NE(std::string::npos, RunInstaller(L"", true).find("OnSuccess"));
  EXPECT_FALSE(base::PathExists(install_));
}

// A write larger than the room left: the drive takes part of it without an
// error, and the write of the rest names the cause (status log, batch file).
TEST_F(InstallerTest, AWriteThatFillsTheDriveNamesItsCause) {
  const base::FilePath drive = test::SmallDriveRoot();
  if (drive.empty())
    GTEST_SKIP() << "No small drive: mounting one needs the administrator";
  const base::FilePath path = drive.Append(L"large");
  const std::string bytes(
      static_cast<size_t>(test::SmallDriveSize()) + 64 * 1024, 'x');
  {
    base::File file(path,
                    base::File::FLAG_CREATE_ALWAYS | base::File::FLAG_WRITE);
    ASSERT_TRUE(file.IsValid());
    const int written =
        file.Write(0, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), ::GetLastError());
    EXPECT_LT(written, static_cast<int>(bytes.size()));
  }
  EXPECT_TRUE(base::DeleteFile(path, false));
}

// Waiting for the package: after the rights checks nothing happens until
// the package-ready event; then the package's installer runs in its place,
// and its exit code decides the run.
TEST_F(InstallerTest, WaitsForThePackageAndHandsOver) {
  const base::FilePath unpacked = root_.Append(L"unpacked");
  HANDLE package_ready = CreateNamedEvent(kPackageReadyEventName);
  ASSERT_TRUE(package_ready);
  const struct {
    const char* name;
    const char* exit_code;  // Null: no installer in the package.
    bool ready_before;
    const char* end;
  } kCases[] = {
      {"success", "0", false, "OnSuccess"},
      {"ready before the run", "0", true, "OnSuccess"},
      {"failure", "3",  false,
       "OnError(37050, , Installer process did not complete successfully.) "
       "OnInstallerTerminated(false)"},
      {"no installer", nullptr, false,
       "OnError(37050, , Failed to start installer process from the package "
       "folder.) OnInstallerTerminated(false)"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    ASSERT_TRUE(base::DeleteFile(unpacked, true));
    ASSERT_TRUE(base::CreateDirectory(unpacked));
    if (test_case.exit_code) {
      ASSERT_TRUE(base::CopyFile(
          base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH),
          unpacked.Append(L"installer.exe")));
      WriteText(unpacked.Append(L"exit_code.txt"), test_case.exit_code);
    }
    const test::MachineSnapshot before = Snapshot();
    if (test_case.ready_before)
      ::SetEvent(package_ready);

    std::unique_ptr<Settings> settings =
        MakeSettings(base::string16(kPerUser) + L" --wait-for-package=\"" +
                         unpacked.value() + L"\"",
                     false);
    Installer installer(*command_line_);
    installer.SetPrivilegesForTesting(
        std::make_unique<FakePrivileges>(&rights_));
    RunObserver observer;
    installer.AddObserver(&observer);
    installer.Run(settings.get());
    if (!test_case.ready_before) {
      base::RunLoop().RunUntilIdle();
      EXPECT_EQ("OnUnnamedNotification", observer.Summary());
      ::SetEvent(package_ready);
    }
    observer.Wait();
    ::ResetEvent(package_ready);
    EXPECT_EQ(std::string("OnUnnamedNotification OnStartingNewMainProcess("
                          "false) OnReturnedToPreviousMainProcess ") +
                  test_case.end,
              observer.Summary());
    if (test_case.exit_code) {
      // The package's installer got the settings and the crash reporter.
      const std::string command_line =
          ReadText(unpacked.Append(L"command_line.txt"));
      const base::string16 wide(
          reinterpret_cast<const wchar_t*>(command_line.data()),
          command_line.size() / sizeof(wchar_t));
      EXPECT_NE(base::string16::npos, wide.find(L" --install ")) << wide;
      EXPECT_NE(base::string16::npos, wide.find(L"--crash-reporter-pid=0"))
          << wide;
    }
    if (std::string(test_case.end) != "OnSuccess") {
      EXPECT_EQ("", DescribeChange(before));
    }
  }
  ::CloseHandle(package_ready);
}

// An all-users installation writes the machine's registry and the common
// shortcuts; its uninstallation removes them.
TEST_F(InstallerTest, AllUsersInstallation) {
  WritePackage("v1");
  const test::MachineSnapshot before = Snapshot();
  ASSERT_EQ("OnUnnamedNotification OnTotalSteps(10) OnStep x10 OnSuccess",
            RunInstaller(L"--allusers=1 --setdefaultbrowser=0 --launchbrivo=0 "
                         L"--quicklaunchshortcut=0 --pintotaskbar=0"));
  std::string change = DescribeChange(before);
  for (const char* line : {
           "+ Common Desktop\\Brivo.lnk sha256=* -> {root}\\Apps\\Brivo\\"
           "launcher.exe\n",
           "+ Common Programs\\Brivo.lnk sha256=* -> {root}\\Apps\\Brivo\\"
           "launcher.exe\n",
           "+ HKLM\\Software\\Classes\\BrivoStable \"FriendlyTypeName\" REG_SZ "
           "\"Brivo Web Document\"\n",
           "+ HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
           "Brivo 38.0.2220.62 \"DisplayName\" REG_SZ \"Brivo Stable "
           "38.0.2220.62\"\n",
       }) {
    EXPECT_NE(std::string::npos, change.find(line)) << line << change;
  }
  // The machine's classes get no empty DDE values; only the user's
  // last-install-path value goes to the user's registry.
  EXPECT_EQ(std::string::npos, change.find("ddeexec")) << change;
  EXPECT_EQ(std::string::npos, change.find("HKCU\\Software\\Classes"));

  const test::MachineSnapshot installed = Snapshot();
  ASSERT_EQ("OnUnnamedNotification OnTotalSteps(6) OnStep x6 OnSuccess",
            RunInstaller(L"", true));
  change = DescribeChange(installed);
  EXPECT_NE(std::string::npos,
            change.find("- HKLM\\Software\\Classes\\BrivoStable\n"))
      << change;
  EXPECT_NE(std::string::npos, change.find("- Common Desktop\\Brivo.lnk"));
}

// A copy-only installation copies the files and changes nothing else.
TEST_F(InstallerTest, CopyOnlyInstallation) {
  // Without root files, their copy is still one step: 2 + 1 + 5 + 1.
  WritePackage("v1", {"brivo.exe", "brivo.dll"}, {});
  const test::MachineSnapshot before = Snapshot();
  ASSERT_EQ("OnUnnamedNotification OnTotalSteps(9) OnStep x9 OnSuccess",
            RunInstaller(L"--copyonly=1"));
  const std::string change = DescribeChange(before);
  EXPECT_EQ(std::string::npos, change.find("HKCU")) << change;
  EXPECT_EQ(std::string::npos, change.find("HKLM")) << change;
  EXPECT_EQ(std::string::npos, change.find(".lnk")) << change;
  EXPECT_NE(std::string::npos,
            change.find("+ Apps\\Brivo\\launcher.exe 'launcher.exe v1'\n"));
  EXPECT_TRUE(pin_calls_.empty());
}

// Shortcut names: a taken name makes every shortcut of the run versioned;
// an upgrade renames versioned shortcuts to the current version and makes
// again those that point at the browser executable.
TEST_F(InstallerTest, ShortcutNamesAndTargets) {
  EXPECT_EQ(L"Brivo.lnk", GetShortcutFileName(false));
  EXPECT_EQ(L"Brivo " + base::IntToString16(product::GetMajorVersion()) +
                L".lnk",
            GetShortcutFileName(true));
  const base::FilePath desktop = root_.Append(L"Desktop");
  const base::FilePath programs = root_.Append(L"Programs");
  const base::FilePath versioned(GetShortcutFileName(true));

  // The user's own "Brivo.lnk" on the desktop.
  WritePackage("v1");
  WriteContent(desktop.Append(L"Brivo.lnk"), "the user's shortcut");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  EXPECT_EQ("the user's shortcut", ReadText(desktop.Append(L"Brivo.lnk")));
  base::FilePath target;
  ASSERT_TRUE(base::win::ResolveShortcut(desktop.Append(versioned), &target,
                                         nullptr));
  EXPECT_EQ(install_.Append(L"launcher.exe"), target);
  EXPECT_TRUE(base::PathExists(programs.Append(versioned)));
  EXPECT_EQ(std::vector<std::string>{"pin " +
                                     base::UTF16ToUTF8(versioned.value())},
            pin_calls_);

  // An earlier version's names, and a start-menu shortcut to the browser.
  CleanMachine();
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const base::FilePath log_path = install_.Append(L"installation_status.xml");
  InstallStatus log;
  ASSERT_TRUE(InstallLog::Load(&log, log_path.value()));
  const base::FilePath old_desktop = desktop.Append(L"Brivo 37.lnk");
  ASSERT_TRUE(base::Move(desktop.Append(L"Brivo.lnk"), old_desktop));
  log.shortcut_desktop = old_desktop.value();
  ASSERT_TRUE(InstallLog::Save(log, log_path.value()));
  WriteContent(install_.Append(L"brivo.exe"), "browser");
  base::win::ShortcutProperties to_browser;
  to_browser.set_target(install_.Append(L"brivo.exe"));
  ASSERT_TRUE(base::win::CreateOrUpdateShortcutLink(
      programs.Append(L"Brivo.lnk"), to_browser,
      base::win::SHORTCUT_CREATE_ALWAYS));

  WritePackage("v2");
  pin_calls_.clear();
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  EXPECT_FALSE(base::PathExists(old_desktop));
  for (const base::FilePath& shortcut :
       {desktop.Append(versioned), programs.Append(versioned),
        root_.Append(L"Quick Launch").Append(versioned)}) {
    ASSERT_TRUE(base::win::ResolveShortcut(shortcut, &target, nullptr))
        << shortcut.value();
    EXPECT_EQ(install_.Append(L"launcher.exe"), target);
  }
  EXPECT_FALSE(base::PathExists(programs.Append(L"Brivo.lnk")));
  // The pin of the old name is replaced.
  EXPECT_EQ((std::vector<std::string>{
                "unpin Brivo.lnk",
                "pin " + base::UTF16ToUTF8(versioned.value())}),
            pin_calls_);
}

// Operation k of a whole install, update or uninstall fails, for every k:
// the run ends, and the machine is as before it.
TEST_F(InstallerTest, RollbackAfterAFailureAtAnyOperation) {
  const base::string16 switches =
      L"--allusers=0 --setdefaultbrowser=0 --launchbrivo=0 "
      L"--desktopshortcut=1 --startmenushortcut=1 --quicklaunchshortcut=1 "
      L"--pintotaskbar=0";
  auto install = [&] {
    CleanMachine();
    WritePackage("v1");
  };
  // An installation with an earlier version's files and a file of the
  // user's, and a package of a newer version.
  auto installed = [&] {
    install();
    ASSERT_NE(std::string::npos, RunInstaller(switches).find("OnSuccess"));
    WriteEarlierVersion(L"37.0.2000.1");
    WriteContent(install_.Append(L"notes.txt"), "the user's notes");
    WritePackage("v2", {"brivo.exe", "brivo.dll"});
  };
  const struct {
    const char* name;
    std::function<void()> prepare;
    base::string16 switches;
    bool uninstall;
  } kRuns[] = {
      {"install", install, switches, false},
      {"update", installed, switches + L" --desktopshortcut=0", false},
      {"uninstall", installed, L"", true},
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.name);
    const RollbackCases cases =
        ProveRollback(run.prepare, run.switches, run.uninstall);
    EXPECT_GT(cases.operations, 0u);
    EXPECT_EQ(cases.operations, cases.failed + cases.interrupted);
    printf("Rollback of a whole %s: N = %u operations, %u cases (%u failed "
           "the run, %u tolerated and interrupted)\n",
           run.name, static_cast<unsigned>(cases.operations),
           static_cast<unsigned>(cases.failed + cases.interrupted),
           static_cast<unsigned>(cases.failed),
           static_cast<unsigned>(cases.interrupted));
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
