/*
 * Tests the shell integration against the real per-user registry hive and a temporary install
 * folder, with the Windows association interfaces replaced by FakeWindowsShell. The fixture owns
 * the fake's Record, so a test sets the Windows version and the fake's answers there and then
 * checks both the registry and the recorded calls. SetUp initialises COM, creates the install
 * folder and deletes the per-user keys the integration writes; TearDown deletes them again, so no
 * test sees another's registrations. MakeShell builds an instance whose status counts as loaded,
 * so no status file is needed, while prefs come from an installer_prefs.json written into the
 * folder beforehand. The last test routes every change through a Transaction with a
 * TransactionRecord and checks that rolling it back restores the hive.
 */
#include "desktop/launcher/installer/service/shell_integration.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/transactions/transaction_record.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/service/windows_shell.h"
#include "desktop/launcher/installer/steps/test_installer_registry_keys.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// The test's branding: product "Brivo", company "Brivo Software", profile
// template "Brivo Software/Brivo {InternalStream}"; the build is Stable.
const wchar_t kProgId[] = L"BrivoStable";
// The product key: RemoveTouchedKeys deletes kPreviousDefaultBrowserValue here, and the remember
// tests read it from here.
const wchar_t kCompanyKey[] = L"Software\\Brivo Software";

// A Windows of the chosen version whose association interfaces answer as
// told and record what they were asked.
class FakeWindowsShell : public WindowsShell {
 public:
  // The fake keeps only a pointer to this, so a test can change an answer, or assign a fresh
  // Record, between calls and the existing shell sees it. By default the fake is Windows 7, says
  // the app is not the default, and every operation succeeds.
  struct Record {
    base::win::Version version = base::win::VERSION_WIN7;
    bool query_app_is_default = false;
    bool set_app_as_default = true;
    bool open_settings = true;
    bool open_with = true;
    std::vector<std::wstring> calls;
  };

  // The Record must outlive the fake; the fixture member does, because the shells are locals of
  // the test body and are destroyed first.
  explicit FakeWindowsShell(Record* record) : record_(record) {}

  base::win::Version GetVersion() override { return record_->version; }
  bool QueryAppIsDefault(const base::string16& query,
                         ASSOCIATIONTYPE type,
                         const base::string16& app_name) override {
    // Each call becomes one string: the verb, then the arguments separated by spaces. Tests
    // compare whole vectors of these, so the order and the exact text matter.
    record_->calls.push_back(L"query " + query + L" " + app_name);
    return record_->query_app_is_default;
  }
  bool SetAppAsDefault(const base::string16& app_name,
                       const base::string16& query,
                       ASSOCIATIONTYPE type) override {
    record_->calls.push_back(L"set " + query + L" " + app_name);
    return record_->set_app_as_default;
  }
  bool OpenDefaultAppsSettings() override {
    record_->calls.push_back(L"settings");
    return record_->open_settings;
  }
  bool ShowOpenWithDialog(const base::string16& name) override {
    record_->calls.push_back(L"open-with " + name);
    return record_->open_with;
  }
  // Recorded like the rest, so a test that expects an empty vector also proves that no change
  // notification went through the fake.
  void NotifyAssociationsChanged() override {
    record_->calls.push_back(L"notify");
  }

 private:
  Record* record_;
};

// The per-user keys the shell integration writes, removed before and after
// each test.
void RemoveTouchedKeys() {
  ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\BrivoStable");
  // SHDeleteKeyW removes whole subtrees, and its result is ignored, so this also runs on a hive
  // that holds none of the keys.
  for (const wchar_t* key : kShellIntegrationUserKeys)
    ::SHDeleteKeyW(HKEY_CURRENT_USER, key);
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kCompanyKey,
                       kPreviousDefaultBrowserValue);
}

// The RegKey constructor creates the key and any missing parents. An ASSERT in a void helper
// returns only from the helper, so the calling test goes on with the failure already reported.
void WriteString(const base::string16& key,
                 const wchar_t* name,
                 const base::string16& value) {
  base::win::RegKey reg(HKEY_CURRENT_USER, key.c_str(), KEY_SET_VALUE);
  ASSERT_TRUE(reg.Valid()) << key;
  ASSERT_EQ(ERROR_SUCCESS, reg.WriteValue(name, value.c_str()));
}

// An absent key or value gives "<missing>", so expectations can tell it apart from an empty
// string, as the ddeexec Topic check does.
base::string16 ReadString(HKEY root,
                          const base::string16& key,
                          const wchar_t* name) {
  base::win::RegKey reg;
  base::string16 value;
  if (reg.Open(root, key.c_str(), KEY_READ) != ERROR_SUCCESS ||
      reg.ReadValue(name, &value) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return value;
}

// Only whether the key opens for reading; an empty key still counts as present.
bool UserKeyExists(const base::string16& key) {
  base::win::RegKey reg;
  return reg.Open(HKEY_CURRENT_USER, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

class ShellIntegrationTest : public testing::Test {
 protected:
  void SetUp() override {
    // Apartment-threaded COM is set up because LoadStatus needs COM on the calling thread.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    install_folder_ = temp_dir_.path().Append(L"Brivo");
    ASSERT_TRUE(base::CreateDirectory(install_folder_));
    // Removing the keys before the test as well keeps leftovers of an interrupted earlier run from
    // deciding the result.
    RemoveTouchedKeys();
  }

  void TearDown() override {
    RemoveTouchedKeys();
    ::CoUninitialize();
  }

  // Must run before MakeShell: an instance reads the prefs once, on first use. The narrow |path|
  // only labels a failed write.
  void WritePrefs(const std::string& json) {
    std::string path = base::WideToUTF8(
        install_folder_.Append(kInstallerPrefsFileName).value());
    // base::WriteFile returns the number of bytes written, so a short write fails the assertion.
    ASSERT_TRUE(base::WriteFile(install_folder_.Append(kInstallerPrefsFileName),
                                json.data(), static_cast<int>(json.size())) ==
                static_cast<int>(json.size()))
        << path;
  }

  // A shell integration of the install folder whose status says
  // |all_users|, on the fake Windows.
  std::unique_ptr<ShellIntegration> MakeShell(bool all_users) {
    // A status with a path names an installation; without one, GetProfilePath fails, as the end of
    // ProfilePaths shows. |all_users| changes which route RegisterAssociation takes.
    InstallStatus status;
    status.path = install_folder_.value();
    status.all_users = all_users;
    std::unique_ptr<ShellIntegration> shell(
        new ShellIntegration(install_folder_, status));
    shell->SetWindowsShellForTesting(
        std::unique_ptr<WindowsShell>(new FakeWindowsShell(&windows_)));
    return shell;
  }

  // Compared exactly with registry values, so quoting, switches and spacing must match what the
  // integration writes for protocols.
  base::string16 LauncherCommand() const {
    return L"\"" + install_folder_.value() +
           L"\\launcher.exe\" -noautoupdate -- \"%1\"";
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath install_folder_;
  FakeWindowsShell::Record windows_;
};

TEST_F(ShellIntegrationTest, InstallFolderOfTheRunningProgram) {
  // The program beside the launcher, and one folder below it.
  base::FilePath below = install_folder_.Append(L"2220.62");
  ASSERT_TRUE(base::CreateDirectory(below));
  // An empty file is enough; only whether the launcher exists is checked.
  ASSERT_EQ(0, base::WriteFile(install_folder_.Append(kLauncherFileName), "", 0));
  base::FilePath real_exe_folder;
  ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &real_exe_folder));

  // The constructor finds its folder through DIR_EXE, so overriding it stands in for where the
  // running program lives.
  ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, below));
  EXPECT_EQ(install_folder_, ShellIntegration().install_folder());
  ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, install_folder_));
  EXPECT_EQ(install_folder_, ShellIntegration().install_folder());
  // Neither holds a launcher: the program's own folder.
  ASSERT_TRUE(base::DeleteFile(install_folder_.Append(kLauncherFileName), false));
  ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, below));
  // With no launcher in the parent, the subfolder itself becomes the install folder.
  EXPECT_EQ(below, ShellIntegration().install_folder());
  // Overrides last for the whole process, so the real folder is put back for the tests that
  // follow.
  ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, real_exe_folder));
}

TEST_F(ShellIntegrationTest, OneInstanceForEveryThread) {
  // The instance is deleted by the at-exit manager, so this local manager deletes it when the test
  // ends.
  base::AtExitManager exit_manager;
  std::vector<ShellIntegration*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = ShellIntegration::GetInstance(); });
  for (std::thread& thread : threads)
    thread.join();
  for (ShellIntegration* instance : seen)
    EXPECT_EQ(ShellIntegration::GetInstance(), instance);
}

TEST_F(ShellIntegrationTest, ProfilePaths) {
  base::string16 user_name;
  ASSERT_TRUE(GetUserName(false, &user_name));
  base::FilePath app_data;
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &app_data));

  // |parent_of_user| is the expected result of GetProfilePath with its flag set. Traced:
  // "C:\Users\<USERNAME>" has the placeholder in its last component, so the flag gives "C:\Users".
  // In "C:\<USERNAME>\Profile" it is not the last component, so both results are the same.
  const struct {
    const char* prefs;
    base::string16 profile;
    base::string16 parent_of_user;
  } kCases[] = {
      // No prefs: the branding template under the roaming folder.
      {"{}", app_data.value() + L"\\Brivo Software\\Brivo Stable",
       app_data.value() + L"\\Brivo Software\\Brivo Stable"},
      // A single profile wins over the pref.
      {R"({"single_profile": true, "profile_path": "D:\\p\\<USERNAME>"})",
       install_folder_.value() + L"\\profile\\data",
       install_folder_.value() + L"\\profile\\data"},
      {R"({"single_profile": "yes", "profile_path": "C:\\Users\\<USERNAME>"})",
       L"C:\\Users\\" + user_name, L"C:\\Users"},
      {R"({"profile_path": "C:\\<USERNAME>\\Profile"})",
       L"C:\\" + user_name + L"\\Profile", L"C:\\" + user_name + L"\\Profile"},
      {R"({"profile_path": "E:\\fixed"})", L"E:\\fixed", L"E:\\fixed"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.prefs);
    WritePrefs(test_case.prefs);
    // A fresh shell for each case, because an instance reads the prefs only once.
    std::unique_ptr<ShellIntegration> shell = MakeShell(false);
    base::FilePath profile;
    ASSERT_TRUE(shell->GetProfilePath(&profile, false));
    EXPECT_EQ(test_case.profile, profile.value());
    ASSERT_TRUE(shell->GetProfilePath(&profile, true));
    EXPECT_EQ(test_case.parent_of_user, profile.value());
  }

  // A status that names no installation has no profile.
  ShellIntegration no_path(install_folder_, InstallStatus());
  base::FilePath profile;
  EXPECT_FALSE(no_path.GetProfilePath(&profile, false));
}

TEST_F(ShellIntegrationTest, SingleProfileNeedsABooleanTrue) {
  // Only a JSON boolean true counts. The number 1 and the string "true" are other types;
  // unparseable text and a top-level array give no pref at all.
  const struct {
    const char* prefs;
    bool single;
  } kCases[] = {
      {R"({"single_profile": true})", true},
      {R"({"single_profile": false})", false},
      {R"({"single_profile": 1})", false},
      {R"({"single_profile": "true"})", false},
      {"not json", false},
      {"[true]", false},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.prefs);
    WritePrefs(test_case.prefs);
    std::unique_ptr<ShellIntegration> shell = MakeShell(false);
    EXPECT_EQ(test_case.single, shell->IsSingleProfile());
    base::FilePath path;
    // GetSingleProfilePath follows IsSingleProfile: it fails whenever the installation is not
    // single-profile.
    EXPECT_EQ(test_case.single, shell->GetSingleProfilePath(&path));
  }
}

TEST_F(ShellIntegrationTest, RebaseUserPath) {
  base::FilePath roaming, local;
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &roaming));
  ASSERT_TRUE(base::PathService::Get(base::DIR_LOCAL_APP_DATA, &local));
  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  base::FilePath out;
  // A path under the roaming folder keeps its tail below the local folder: roaming\Brivo\Brivo
  // becomes local\Brivo\Brivo.
  shell->RebaseUserPath(roaming.Append(L"Brivo\\Brivo"), &out);
  EXPECT_EQ(local.Append(L"Brivo\\Brivo"), out);
  shell->RebaseUserPath(base::FilePath(L"D:\\elsewhere"), &out);
  EXPECT_EQ(L"D:\\elsewhere", out.value());

  // A profile path pref turns the rebase off.
  WritePrefs(R"({"profile_path": "D:\\p"})");
  // A new shell is needed to pick up the new prefs, because the old one already read them.
  shell = MakeShell(false);
  shell->RebaseUserPath(roaming.Append(L"Brivo\\Brivo"), &out);
  EXPECT_EQ(roaming.Append(L"Brivo\\Brivo"), out);
}

TEST_F(ShellIntegrationTest, ReadsTheUsersChoiceFirst) {
  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  WriteString(L"Software\\Classes\\http\\shell\\open\\command", L"",
              LauncherCommand());
  EXPECT_TRUE(shell->CommandPointsToInstallation(L"http", false));
  // Another letter case of the same folder is the same folder.
  WriteString(L"Software\\Classes\\http\\shell\\open\\command", L"",
              L"\"" + base::ToUpperASCII(install_folder_.value()) +
                  L"\\LAUNCHER.EXE\" \"%1\"");
  // The folder and launcher name compare without regard to case, and the arguments after the
  // executable differ here, so only the executable path decides.
  EXPECT_TRUE(shell->CommandPointsToInstallation(L"http", false));
  // With |use_executable_name| the command must run the main executable, and launcher.exe is not
  // it.
  EXPECT_FALSE(shell->CommandPointsToInstallation(L"http", true));

  // The user chose another browser's class.
  WriteString(L"Software\\Microsoft\\Windows\\Shell\\Associations\\"
              L"UrlAssociations\\http\\UserChoice",
              L"ProgId", L"OtherHTML");
  WriteString(L"Software\\Classes\\OtherHTML\\shell\\open\\command", L"",
              L"\"C:\\Other\\other.exe\" \"%1\"");
  // The user's choice outranks the http class's own command, which still points here.
  EXPECT_FALSE(shell->CommandPointsToInstallation(L"http", false));
  base::string16 command;
  ASSERT_TRUE(shell->ReadOpenCommand(L"http", false, &command));
  // ReadOpenCommand turns the chosen class into that class's open command.
  EXPECT_EQ(L"\"C:\\Other\\other.exe\" \"%1\"", command);
  ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\OtherHTML");

  // Before Vista there is no user's choice.
  windows_.version = base::win::VERSION_XP;
  // XP has no user's choice, so the per-user http command, which still names this launcher, counts
  // again even though the choice key remains.
  EXPECT_TRUE(shell->CommandPointsToInstallation(L"http", false));

  // An extension names its class in its default value.
  windows_.version = base::win::VERSION_WIN7;
  WriteString(L"Software\\Classes\\.htm", L"", kProgId);
  WriteString(L"Software\\Classes\\BrivoStable\\shell\\open\\command", L"",
              L"x");
  // For an extension, the class named in its default value is resolved: .htm names kProgId, whose
  // command is "x".
  ASSERT_TRUE(shell->ReadOpenCommand(L".htm", false, &command));
  EXPECT_EQ(L"x", command);
}

TEST_F(ShellIntegrationTest, MakeDefaultBrowserForTheUser) {
  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  EXPECT_FALSE(shell->IsDefaultBrowser());
  // A stale choice of the user is cleared.
  const base::string16 choice =
      L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\"
      L"http\\UserChoice";
  // Registry value names ignore case, so "Progid" is the same value as the "ProgId" used
  // elsewhere.
  WriteString(choice, L"Progid", L"OtherHTML");

  EXPECT_TRUE(shell->MakeDefaultBrowser(false));
  // Windows 7, with a per-user call for a per-user installation, goes through the registry only,
  // with no interface call.
  EXPECT_TRUE(windows_.calls.empty());
  EXPECT_TRUE(shell->IsDefaultBrowser());

  const base::string16 prog_key = L"Software\\Classes\\BrivoStable";
  EXPECT_EQ(L"Brivo Web Document",
            ReadString(HKEY_CURRENT_USER, prog_key, L"FriendlyTypeName"));
  // The class's own command spells "Launcher.exe" with a capital letter, unlike LauncherCommand(),
  // and this comparison is exact.
  EXPECT_EQ(L"\"" + install_folder_.value() +
                L"\\Launcher.exe\" -noautoupdate -- \"%1\"",
            ReadString(HKEY_CURRENT_USER, prog_key + L"\\shell\\open\\command",
                       L""));
  // The ddeexec Topic default value exists and is empty, not missing.
  EXPECT_EQ(L"", ReadString(HKEY_CURRENT_USER,
                            prog_key + L"\\shell\\open\\ddeexec\\Topic", L""));
  EXPECT_EQ(LauncherCommand(),
            ReadString(HKEY_CURRENT_USER,
                       L"Software\\Classes\\https\\shell\\open\\command", L""));
  DWORD edit_flags = 0;
  base::win::RegKey http(HKEY_CURRENT_USER, L"Software\\Classes\\http",
                         KEY_READ);
  EXPECT_EQ(ERROR_SUCCESS, http.ReadValueDW(L"EditFlags", &edit_flags));
  EXPECT_EQ(2u, edit_flags);
  // .xhtml, an extension, now names the application class.
  EXPECT_EQ(kProgId,
            ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\.xhtml", L""));
  EXPECT_EQ(kProgId, ReadString(HKEY_CURRENT_USER,
                                L"Software\\Clients\\StartMenuInternet", L""));
  // The stale choice value is gone, which is why IsDefaultBrowser can now succeed.
  EXPECT_EQ(L"<missing>", ReadString(HKEY_CURRENT_USER, choice, L"Progid"));
}

TEST_F(ShellIntegrationTest, SingleProfileIsNeverTheDefault) {
  WritePrefs(R"({"single_profile": true})");
  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  EXPECT_FALSE(shell->MakeDefaultBrowser(false));
  // Neither the class nor the protocol key exists, so the refusal comes before any row is written.
  EXPECT_FALSE(UserKeyExists(L"Software\\Classes\\BrivoStable"));
  EXPECT_FALSE(UserKeyExists(L"Software\\Classes\\http"));
}

TEST_F(ShellIntegrationTest, AFailingRowLeavesTheRegistryAsItWas) {
  // Only volatile keys can be made below a volatile key: the command row
  // fails after three rows were written.
  ASSERT_TRUE(base::win::RegKey(HKEY_CURRENT_USER,
                                L"Software\\Classes\\BrivoStable",
                                KEY_SET_VALUE)
                  .Valid());
  HKEY volatile_key = nullptr;
  // A volatile shell subkey: creating the non-volatile command key below it fails partway through
  // the class's rows.
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Classes\\BrivoStable\\shell", 0,
                              nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &volatile_key, nullptr));
  ::RegCloseKey(volatile_key);
  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  EXPECT_FALSE(shell->MakeDefaultBrowser(false));
  // FriendlyTypeName was written earlier in the same group and is rolled back. The class key
  // itself stays only because the test created it.
  EXPECT_EQ(L"<missing>",
            ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\BrivoStable",
                       L"FriendlyTypeName"));
  EXPECT_FALSE(UserKeyExists(L"Software\\Classes\\BrivoStable\\DefaultIcon"));
  // The associations are not registered after a failed class.
  EXPECT_FALSE(UserKeyExists(L"Software\\Classes\\http"));
}

TEST_F(ShellIntegrationTest, RegistrationByWindowsVersion) {
  const base::string16 http_command =
      L"Software\\Classes\\http\\shell\\open\\command";
  const base::string16 choice =
      L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\"
      L"http\\UserChoice";

  // Windows 10: the settings page, never for all users.
  windows_.version = base::win::VERSION_WIN10;
  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  // Windows 10 refuses an all-users association before calling any interface.
  EXPECT_FALSE(shell->RegisterAssociation(true, L"http"));
  EXPECT_TRUE(windows_.calls.empty());
  EXPECT_TRUE(shell->RegisterAssociation(false, L"http"));
  // Per-user, it only opens the settings page and writes no registry.
  EXPECT_EQ(std::vector<std::wstring>{L"settings"}, windows_.calls);
  EXPECT_FALSE(UserKeyExists(http_command));
  windows_.open_settings = false;
  EXPECT_FALSE(shell->RegisterAssociation(false, L"http"));
  EXPECT_FALSE(shell->RegisterStartMenuClient(true));

  // Windows 8: the open-with dialog unless the protocol already opens here;
  // the user's choice is left alone.
  windows_ = FakeWindowsShell::Record();
  windows_.version = base::win::VERSION_WIN8;
  windows_.open_with = false;
  WriteString(choice, L"Progid", L"Kept");
  // The open-with dialog was refused, so no command is written.
  EXPECT_FALSE(shell->RegisterAssociation(false, L"http"));
  EXPECT_FALSE(UserKeyExists(http_command));
  windows_.open_with = true;
  EXPECT_TRUE(shell->RegisterAssociation(false, L"http"));
  EXPECT_EQ(LauncherCommand(), ReadString(HKEY_CURRENT_USER, http_command, L""));
  // The command is written, but the user's choice still names another class.
  EXPECT_EQ(L"Kept", ReadString(HKEY_CURRENT_USER, choice, L"Progid"));
  ::SHDeleteKeyW(HKEY_CURRENT_USER, choice.c_str());
  windows_.calls.clear();
  // With the choice deleted, http already opens this installation, so no dialog is shown.
  EXPECT_TRUE(shell->RegisterAssociation(false, L"http"));
  EXPECT_TRUE(windows_.calls.empty());

  // Windows 7, a per-user call for an all-users installation: the
  // association object decides first.
  ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\http");
  windows_ = FakeWindowsShell::Record();
  // An all-users installation, with a per-user call on Windows 7: SetAppAsDefault is asked first,
  // and its failure stops the registry writes.
  shell = MakeShell(true);
  windows_.set_app_as_default = false;
  EXPECT_FALSE(shell->RegisterAssociation(false, L".htm"));
  EXPECT_EQ(std::vector<std::wstring>{L"set .htm Brivo Stable"},
            windows_.calls);
  EXPECT_FALSE(UserKeyExists(L"Software\\Classes\\.htm"));
  // The start-menu client fails the same way while SetAppAsDefault fails.
  EXPECT_FALSE(shell->RegisterStartMenuClient(false));
  windows_.set_app_as_default = true;
  EXPECT_TRUE(shell->RegisterAssociation(false, L".htm"));
  EXPECT_EQ(kProgId,
            ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\.htm", L""));

  // ... and the start menu is asked of the association object.
  windows_.calls.clear();
  // Both protocol commands point here, and the fake now answers that the app is the start-menu
  // default; the log shows that only that query was made.
  windows_.query_app_is_default = true;
  WriteString(http_command, L"", LauncherCommand());
  WriteString(L"Software\\Classes\\https\\shell\\open\\command", L"",
              LauncherCommand());
  EXPECT_TRUE(shell->IsDefaultBrowser());
  EXPECT_EQ(std::vector<std::wstring>{L"query StartmenuInternet Brivo Stable"},
            windows_.calls);
}

TEST_F(ShellIntegrationTest, RememberPreviousDefaultBrowser) {
  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  const base::string16 other = L"\"C:\\Other\\other.exe\" -- \"%1\"";
  WriteString(L"Software\\Classes\\http\\shell\\open\\command", L"", other);
  shell->RememberPreviousDefaultBrowser(false);
  // The remembered value is the http open command exactly as found.
  EXPECT_EQ(other, ReadString(HKEY_CURRENT_USER, kCompanyKey,
                              kPreviousDefaultBrowserValue));

  // Already the default: the remembered one stays.
  WriteString(L"Software\\Classes\\http\\shell\\open\\command", L"",
              LauncherCommand());
  // http already opens this installation, so the earlier remembered command is not overwritten.
  shell->RememberPreviousDefaultBrowser(false);
  EXPECT_EQ(other, ReadString(HKEY_CURRENT_USER, kCompanyKey,
                              kPreviousDefaultBrowserValue));
}

// In an installer run every change goes through the run's transaction and
// its record: the rollback of the run (after a kill, the next run's) puts
// back the user's choices and classes and leaves no remembered browser.
TEST_F(ShellIntegrationTest, ChangesAreTheRunsToUndo) {
  const base::string16 other = L"\"C:\\Other\\other.exe\" -- \"%1\"";
  const base::string16 http_command =
      L"Software\\Classes\\http\\shell\\open\\command";
  const base::string16 http_choice =
      L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\"
      L"http\\UserChoice";
  const base::string16 htm_choice =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"
      L".htm\\UserChoice";
  const base::string16 other_class = L"Software\\Classes\\OtherHTML";
  WriteString(other_class + L"\\shell\\open\\command", L"", other);
  WriteString(http_command, L"", L"legacy");
  WriteString(http_choice, L"Progid", L"OtherHTML");
  WriteString(htm_choice, L"Progid", L"OtherHTM");

  std::unique_ptr<ShellIntegration> shell = MakeShell(false);
  Transaction transaction;
  // The record is a file in the install folder; it exists while the run's changes are pending and
  // is gone after the rollback.
  TransactionRecord record(install_folder_, "38.0.2220.62");
  transaction.set_record(&record);
  shell->set_transaction(&transaction);
  // Called before MakeDefaultBrowser, while the old default is still in place. The user's choice
  // wins over the "legacy" command, so the value remembered is OtherHTML's command.
  shell->RememberPreviousDefaultBrowser(false);
  EXPECT_TRUE(shell->MakeDefaultBrowser(false));
  EXPECT_EQ(other, ReadString(HKEY_CURRENT_USER, kCompanyKey,
                              kPreviousDefaultBrowserValue));
  EXPECT_EQ(L"<missing>", ReadString(HKEY_CURRENT_USER, http_choice, L"Progid"));
  EXPECT_EQ(L"<missing>", ReadString(HKEY_CURRENT_USER, htm_choice, L"Progid"));
  EXPECT_TRUE(base::PathExists(record.path()));

  // The rollback restores the old http command and both choices, deletes the remembered value, and
  // removes the class and https keys.
  transaction.Rollback();
  EXPECT_EQ(L"legacy", ReadString(HKEY_CURRENT_USER, http_command, L""));
  EXPECT_EQ(L"OtherHTML", ReadString(HKEY_CURRENT_USER, http_choice, L"Progid"));
  EXPECT_EQ(L"OtherHTM", ReadString(HKEY_CURRENT_USER, htm_choice, L"Progid"));
  EXPECT_EQ(L"<missing>", ReadString(HKEY_CURRENT_USER, kCompanyKey,
                                     kPreviousDefaultBrowserValue));
  EXPECT_FALSE(UserKeyExists(L"Software\\Classes\\BrivoStable"));
  EXPECT_FALSE(UserKeyExists(L"Software\\Classes\\https"));
  EXPECT_FALSE(base::PathExists(record.path()));
  ::SHDeleteKeyW(HKEY_CURRENT_USER, other_class.c_str());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
