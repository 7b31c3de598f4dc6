/*
 * Checks the registry template table from end to end. A fake resolver supplies fixed placeholder
 * values, and BuildRegistryStepOperations turns the table into one entry per row for a given hive,
 * hide flag and condition set. ExecuteRegistryStepOperations then runs those entries in a
 * Transaction. Each test snapshots the registry roots the table may touch, compares the rendered
 * text with the expected keys and values, and rolls back to show the machine returns to its
 * earlier state. UseUninstallKey must run before operations are built, because the uninstall
 * entry's path comes from the resolver's "Uninstall" variable.
 */
#include "desktop/launcher/installer/steps/registry_step_templates.h"

#include <shlwapi.h>

#include <memory>
#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/service/transactions/fake_registry_template_resolver.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/steps/test_installer_registry_keys.h"
#include "gtest/gtest.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {
namespace {

// The conditions given to the table are a Windows version and a stream value. With 4, the
// stream-bound rows apply; the case with 3 further down loses exactly three operations.
constexpr RegistryTemplateConditions kWin7Stable = {base::win::VERSION_WIN7,
                                                    4};

// The keys the table writes for product "Brivo", stream "Stable" and
// executable "brivo.exe".
std::vector<test::RegistryRoot> WrittenKeys(HKEY hive,
                                            const base::string16& uninstall) {
  // Snapshots only see these roots, so a key written outside them would go unnoticed. The
  // uninstall key is added on its own because its path depends on which name is still free on the
  // machine.
  std::vector<test::RegistryRoot> roots = InstallerRegistryRoots(hive);
  roots.push_back({hive, uninstall});
  return roots;
}

// Each test gets a fresh resolver with fixed placeholder values and an empty Transaction. The
// uninstall path is known only after UseUninstallKey has run.
class RegistryStepTemplatesTest : public testing::Test {
 protected:
  // The values are chosen so every expected string can be traced back. The version feeds the
  // uninstall key name and DisplayVersion, and the install folder feeds every command and icon
  // path.
  RegistryStepTemplatesTest()
      : resolver_({{L"Product", L"Brivo"},
                   {L"Stream", L"Stable"},
                   {L"Version", L"38.0.2220.62"},
                   {L"Executable", L"brivo.exe"},
                   // Placeholder-like text in a path is kept as it is.
                   {L"InstallFolder", L"C:\\Apps\\Brivo {InstallFolder} {x}"},
                   {L"Company", L"Brivo Software"},
                   {L"CompanyRegistryKey", L"Software\\Brivo Software"},
                   {L"HelpURL", L"https://brivo.example/help"},
                   {L"CompanyURL", L"https://brivo.example/"},
                   {L"DownloadsURL", L"https://brivo.example/download"}}) {}

  // Picks the first uninstall key path not yet present in |hive| and hands it to the table as the
  // "Uninstall" placeholder. Calling it again, as the loop test does for each case, replaces the
  // earlier value.
  void UseUninstallKey(HKEY hive) {
    uninstall_ = FindFreeUninstallKeyPath(hive, L"Brivo", L"38.0.2220.62");
    resolver_.Set(L"Uninstall", uninstall_);
  }

  FakeRegistryTemplateResolver resolver_;
  base::string16 uninstall_;
  // Collects every operation the step executes so that Rollback can undo them. One test executes,
  // rolls back and executes again on the same instance.
  Transaction transaction_;
};

// A per-user run on a clean hive. It checks the exact registry text written, the install log's
// record of the keys, and a complete rollback.
TEST_F(RegistryStepTemplatesTest, PerUserInstallWritesTheTableAndRollsBack) {
  UseUninstallKey(HKEY_CURRENT_USER);
  // When no earlier entry exists, the free path is the bare "<product> <version>" name with no
  // numeric suffix.
  EXPECT_EQ(
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brivo "
      L"38.0.2220.62",
      uninstall_);
  // These are the roots that both the before and after snapshots cover, so the rollback diff
  // compares like with like.
  const std::vector<test::RegistryRoot> keys =
      WrittenKeys(HKEY_CURRENT_USER, uninstall_);
  // An empty starting snapshot is a precondition. Leftovers from an earlier run would show up both
  // in the expected text and in the rollback diff.
  const test::MachineSnapshot before = test::MachineSnapshot::Take({}, keys);
  ASSERT_EQ("", before.RegistryText());

  RegistryKeyList log_keys;
  // The resolver appends each HKCU key the step writes to log_keys, which stands for the install
  // log's key list here.
  resolver_.RecordInto(HKEY_CURRENT_USER, &log_keys);
  ASSERT_TRUE(ExecuteRegistryStepOperations(
      BuildRegistryStepOperations(HKEY_CURRENT_USER, false, &resolver_,
                                  kWin7Stable),
      &transaction_));

  // Snapshot text escapes inner quotes. kApp is therefore the opening quote plus the install
  // folder of a quoted command, and kLauncher closes that quote after Launcher.exe.
  const std::string kApp = "\\\"C:\\Apps\\Brivo {InstallFolder} {x}";
  const std::string kLauncher = kApp + "\\Launcher.exe\\\"";
  // The snapshot lists keys in sorted order, not table order. It also shows parent keys such as
  // shell and shell\open that carry no values.
  EXPECT_EQ(
      "HKCU\\Software\\Classes\\.bvdownload\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\.htm\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\.html\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\.pdf\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\.shtml\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\.vlx\n"
      "  @ = REG_SZ \"BrivoStable.Extension\"\n"
      "HKCU\\Software\\Classes\\.vlx\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\.xht\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\.xhtml\\OpenWithProgIDs\n"
      "  \"BrivoStable\" = REG_NONE\n"
      "HKCU\\Software\\Classes\\Applications\\brivo.exe\n"
      "HKCU\\Software\\Classes\\Applications\\brivo.exe\\shell\n"
      "HKCU\\Software\\Classes\\Applications\\brivo.exe\\shell\\open\n"
      "HKCU\\Software\\Classes\\Applications\\brivo.exe\\shell\\open\\command\n"
      "  @ = REG_SZ \"" + kLauncher + " \\\"%1\\\"\"\n"
      "HKCU\\Software\\Classes\\BrivoStable\n"
      "  \"FriendlyTypeName\" = REG_SZ \"Brivo Web Document\"\n"
      "  \"URL Protocol\" = REG_SZ \"\"\n"
      "HKCU\\Software\\Classes\\BrivoStable\\DefaultIcon\n"
      "  @ = REG_SZ \"C:\\Apps\\Brivo {InstallFolder} {x}\\Launcher.exe,0\"\n"
      "HKCU\\Software\\Classes\\BrivoStable\\shell\n"
      "HKCU\\Software\\Classes\\BrivoStable\\shell\\open\n"
      "HKCU\\Software\\Classes\\BrivoStable\\shell\\open\\command\n"
      "  @ = REG_SZ \"" + kLauncher + " -noautoupdate -- \\\"%1\\\"\"\n"
      "HKCU\\Software\\Classes\\BrivoStable\\shell\\open\\ddeexec\n"
      "  @ = REG_SZ \"\"\n"
      "HKCU\\Software\\Classes\\BrivoStable\\shell\\open\\ddeexec\\Application\n"
      "  @ = REG_SZ \"\"\n"
      "HKCU\\Software\\Classes\\BrivoStable\\shell\\open\\ddeexec\\Topic\n"
      "  @ = REG_SZ \"\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\n"
      "  @ = REG_SZ \"Brivo Stable\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\n"
      "  \"ApplicationDescription\" = REG_SZ \"Do more on the web\"\n"
      "  \"ApplicationIcon\" = REG_SZ \"" + kLauncher + ",0\"\n"
      "  \"ApplicationName\" = REG_SZ \"Brivo Stable\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\\"
      "FileAssociations\n"
      "  \".bvdownload\" = REG_SZ \"BrivoStable\"\n"
      "  \".crx\" = REG_SZ \"BrivoStable\"\n"
      "  \".htm\" = REG_SZ \"BrivoStable\"\n"
      "  \".html\" = REG_SZ \"BrivoStable\"\n"
      "  \".nex\" = REG_SZ \"BrivoStable\"\n"
      "  \".pdf\" = REG_SZ \"BrivoStable\"\n"
      "  \".shtml\" = REG_SZ \"BrivoStable\"\n"
      "  \".xht\" = REG_SZ \"BrivoStable\"\n"
      "  \".xhtml\" = REG_SZ \"BrivoStable\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\\"
      "Startmenu\n"
      "  \"StartMenuInternet\" = REG_SZ \"BrivoStable\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\\"
      "UrlAssociations\n"
      "  \"ftp\" = REG_SZ \"BrivoStable\"\n"
      "  \"http\" = REG_SZ \"BrivoStable\"\n"
      "  \"https\" = REG_SZ \"BrivoStable\"\n"
      "  \"mailto\" = REG_SZ \"BrivoStable\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\DefaultIcon\n"
      "  @ = REG_SZ \"C:\\Apps\\Brivo {InstallFolder} {x}\\Launcher.exe,0\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\InstallInfo\n"
      "  \"HideIconsCommand\" = REG_SZ \"" + kLauncher + " --hideicons\"\n"
      "  \"IconsVisible\" = REG_DWORD 0x00000001\n"
      "  \"ReinstallCommand\" = REG_SZ \"" + kLauncher +
      " --makedefaultbrowser\"\n"
      "  \"ShowIconsCommand\" = REG_SZ \"" + kLauncher + " --showicons\"\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\shell\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\shell\\open\n"
      "HKCU\\Software\\Clients\\StartMenuInternet\\BrivoStable\\shell\\open\\"
      "command\n"
      "  @ = REG_SZ \"" + kLauncher + "\"\n"
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
      "Paths\\brivo.exe\n"
      "  @ = REG_SZ \"" + kLauncher + "\"\n"
      "  \"Path\" = REG_SZ \"" + kApp + "\\\"\"\n"
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brivo "
      "38.0.2220.62\n"
      "  \"DisplayIcon\" = REG_SZ \"" + kLauncher + ",0\"\n"
      "  \"DisplayName\" = REG_SZ \"Brivo Stable 38.0.2220.62\"\n"
      "  \"DisplayVersion\" = REG_SZ \"38.0.2220.62\"\n"
      "  \"HelpLink\" = REG_SZ \"https://brivo.example/help\"\n"
      "  \"InstallLocation\" = REG_SZ \"C:\\Apps\\Brivo {InstallFolder} {x}\"\n"
      "  \"NoModify\" = REG_DWORD 0x00000001\n"
      "  \"NoRepair\" = REG_DWORD 0x00000001\n"
      "  \"Publisher\" = REG_SZ \"Brivo Software\"\n"
      "  \"UninstallString\" = REG_SZ \"" + kLauncher + " /uninstall\"\n"
      "  \"URLInfoAbout\" = REG_SZ \"https://brivo.example/\"\n"
      "  \"URLUpdateInfo\" = REG_SZ \"https://brivo.example/download\"\n"
      "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
      "Compatibility Assistant\\Persisted\n"
      "  \"C:\\Apps\\Brivo {InstallFolder} {x}\\Launcher.exe\" = REG_DWORD "
      "0x00000020\n"
      "HKCU\\Software\\RegisteredApplications\n"
      "  \"Brivo Stable\" = REG_SZ "
      "\"Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\"\n",
      test::MachineSnapshot::Take({}, keys).RegistryText());

  // The install log holds every key written, with the largest clean level
  // of its rows.
  std::string recorded;
  // The log keeps table order and holds only keys that received values, so shell and shell\open
  // are absent. The number in parentheses counts each key's logged values; for example, the
  // uninstall key has 11 and FileAssociations has 9.
  for (const RegistryKeyRecord& key : log_keys) {
    recorded += std::to_string(key.clean_level) + " " + key.path + " (" +
                std::to_string(key.values.size()) + ")\n";
  }
  EXPECT_EQ(
      "1 Software\\Classes\\BrivoStable (2)\n"
      "1 Software\\Classes\\BrivoStable\\DefaultIcon (1)\n"
      "2 Software\\Classes\\BrivoStable\\shell\\open\\command (1)\n"
      "2 Software\\Classes\\BrivoStable\\shell\\open\\ddeexec (1)\n"
      "1 Software\\Classes\\BrivoStable\\shell\\open\\ddeexec\\Application (1)\n"
      "1 Software\\Classes\\BrivoStable\\shell\\open\\ddeexec\\Topic (1)\n"
      "1 Software\\Classes\\.vlx (1)\n"
      "1 Software\\Classes\\.vlx\\OpenWithProgIDs (1)\n"
      "0 Software\\Classes\\.bvdownload\\OpenWithProgIDs (1)\n"
      "0 Software\\Classes\\.htm\\OpenWithProgIDs (1)\n"
      "0 Software\\Classes\\.html\\OpenWithProgIDs (1)\n"
      "0 Software\\Classes\\.pdf\\OpenWithProgIDs (1)\n"
      "0 Software\\Classes\\.shtml\\OpenWithProgIDs (1)\n"
      "0 Software\\Classes\\.xht\\OpenWithProgIDs (1)\n"
      "0 Software\\Classes\\.xhtml\\OpenWithProgIDs (1)\n"
      "4 Software\\Classes\\Applications\\brivo.exe\\shell\\open\\command (1)\n"
      "0 Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\brivo.exe "
      "(2)\n"
      "0 Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
      "Compatibility Assistant\\Persisted (1)\n"
      "0 Software\\RegisteredApplications (1)\n"
      "1 Software\\Clients\\StartMenuInternet\\BrivoStable (1)\n"
      "1 Software\\Clients\\StartMenuInternet\\BrivoStable\\DefaultIcon (1)\n"
      "1 Software\\Clients\\StartMenuInternet\\BrivoStable\\InstallInfo (4)\n"
      "2 Software\\Clients\\StartMenuInternet\\BrivoStable\\shell\\open\\"
      "command (1)\n"
      "1 Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities (3)\n"
      "1 Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\\"
      "FileAssociations (9)\n"
      "1 Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\\"
      "Startmenu (1)\n"
      "1 Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities\\"
      "UrlAssociations (4)\n"
      "1 Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brivo "
      "38.0.2220.62 (11)\n",
      recorded);

  // Rollback must undo every operation, including key creation, because the diff against the empty
  // starting snapshot has to be empty.
  transaction_.Rollback();
  EXPECT_EQ("", test::DiffSnapshots(before,
                                    test::MachineSnapshot::Take({}, keys)));
}

// In HKLM the table removes an existing ddeexec key instead of writing one. Rollback must then
// bring back the removed subkey and its value.
TEST_F(RegistryStepTemplatesTest, AllUsersInstallDeletesTheDdeKeyInstead) {
  const base::string16 dde =
      L"Software\\Classes\\BrivoStable\\shell\\open\\ddeexec";
  HKEY key = nullptr;
  // Seeds HKLM ddeexec\Topic with a default value. The data length of 4 bytes is the two wide
  // characters of L"t", including its terminator.
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (dde + L"\\Topic").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr));
  ::RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"t"),
                   4);
  ::RegCloseKey(key);
  // The seed is made before the "before" snapshot, so that snapshot includes it.
  UseUninstallKey(HKEY_LOCAL_MACHINE);
  const std::vector<test::RegistryRoot> keys =
      WrittenKeys(HKEY_LOCAL_MACHINE, uninstall_);
  const test::MachineSnapshot before = test::MachineSnapshot::Take({}, keys);

  ASSERT_TRUE(ExecuteRegistryStepOperations(
      BuildRegistryStepOperations(HKEY_LOCAL_MACHINE, false, &resolver_,
                                  kWin7Stable),
      &transaction_));
  // Only Classes\BrivoStable is read here. That tree holds the class values, the icon and the open
  // command, but no ddeexec branch, so the seeded key is gone.
  EXPECT_EQ(
      "HKLM\\Software\\Classes\\BrivoStable\n"
      "  \"FriendlyTypeName\" = REG_SZ \"Brivo Web Document\"\n"
      "  \"URL Protocol\" = REG_SZ \"\"\n"
      "HKLM\\Software\\Classes\\BrivoStable\\DefaultIcon\n"
      "  @ = REG_SZ \"C:\\Apps\\Brivo {InstallFolder} {x}\\Launcher.exe,0\"\n"
      "HKLM\\Software\\Classes\\BrivoStable\\shell\n"
      "HKLM\\Software\\Classes\\BrivoStable\\shell\\open\n"
      "HKLM\\Software\\Classes\\BrivoStable\\shell\\open\\command\n"
      "  @ = REG_SZ \"\\\"C:\\Apps\\Brivo {InstallFolder} "
      "{x}\\Launcher.exe\\\" -noautoupdate -- \\\"%1\\\"\"\n",
      test::MachineSnapshot::Take(
          {}, {{HKEY_LOCAL_MACHINE, L"Software\\Classes\\BrivoStable"}})
          .RegistryText());

  // After rollback the seeded Topic key is back, so the diff is empty. The SHDeleteKeyW call
  // afterwards removes the seed, which the transaction never created.
  transaction_.Rollback();
  EXPECT_EQ("", test::DiffSnapshots(before,
                                    test::MachineSnapshot::Take({}, keys)));
  ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\BrivoStable");
}

// Every row always yields an entry marked converted. A row whose hive, Windows version, stream or
// feature flag does not match yields an entry with no operation, so only the operation count
// changes between cases.
TEST_F(RegistryStepTemplatesTest, RowsApplyByHiveWindowsVersionStreamAndFeature) {
  // Each case gives the hive, the conditions, the hide flag, and the expected number of entries
  // that carry an operation.
  struct {
    HKEY hive;
    RegistryTemplateConditions conditions;
    bool hide;
    size_t operations;
  } const kCases[] = {
      // Row 5 is for all-users installations only, rows 6 to 8 per user.
      {HKEY_CURRENT_USER, kWin7Stable, false, 56},
      {HKEY_LOCAL_MACHINE, kWin7Stable, false, 54},
      // Rows 21, 22 and 30 to 46 need Windows Vista.
      {HKEY_CURRENT_USER, {base::win::VERSION_XP, 4}, false, 37},
      {HKEY_CURRENT_USER, {base::win::VERSION_VISTA, 4}, false, 56},
      // Rows 18 to 20 are for the Stable stream.
      {HKEY_CURRENT_USER, {base::win::VERSION_WIN7, 3}, false, 53},
      {HKEY_CURRENT_USER, kWin7Stable, true, 57},
  };
  // The counts work out as follows. HKLM drops the three per-user rows and gains the all-users
  // row: 56 - 3 + 1 = 54. XP drops the 2 + 17 = 19 Vista rows: 56 - 19 = 37. Stream 3 drops three
  // rows: 53. The hide flag adds one row together with its operation: 57 operations out of 58
  // rows.
  for (const auto& test : kCases) {
    UseUninstallKey(test.hive);
    size_t operations = 0;
    std::vector<RegistryStepOperation> rows = BuildRegistryStepOperations(
        test.hive, test.hide, &resolver_, test.conditions);
    // The table has 57 rows, plus one that exists only when the hide flag is set. The row count
    // depends on neither the hive nor the conditions.
    EXPECT_EQ(test.hide ? 58u : 57u, rows.size());
    for (const RegistryStepOperation& row : rows) {
      EXPECT_TRUE(row.converted);
      if (row.operation)
        ++operations;
    }
    // On failure the message prints the case's conditions and flag, so the failing case can be
    // identified.
    EXPECT_EQ(test.operations, operations)
        << test.conditions.windows_version << " " << test.conditions.stream
        << " " << test.hide;
  }
}

// Only rows of the uninstall key are fatal. A failing best-effort row is skipped while the step
// still succeeds, but a failing uninstall row fails the whole step.
TEST_F(RegistryStepTemplatesTest, OnlyTheUninstallEntryIsEssential) {
  size_t fatal = 0;
  // Every fatal row of the hide-enabled table targets kUninstallKeyTemplate, and there are 12 such
  // rows.
  for (const RegistryTemplateRow* row : GetRegistryStepRows(true)) {
    if (IsFatalRegistryRow(*row)) {
      ++fatal;
      EXPECT_EQ(std::wstring(kUninstallKeyTemplate), row->key);
    }
  }
  EXPECT_EQ(12u, fatal);
  // The last-install-path row lives outside the step table and is not fatal.
  EXPECT_FALSE(IsFatalRegistryRow(GetLastInstallPathRow()));

  UseUninstallKey(HKEY_CURRENT_USER);
  const test::RegistryRoot classes = {HKEY_CURRENT_USER,
                                      L"Software\\Classes\\BrivoStable"};
  {
    // A best-effort row that fails (the first operation) is passed over.
    internal::ScopedOperationFaultInjector injector(1);
    EXPECT_TRUE(ExecuteRegistryStepOperations(
        BuildRegistryStepOperations(HKEY_CURRENT_USER, true, &resolver_,
                                    kWin7Stable),
        &transaction_));
    // Confirms the fault actually fired, so the success above cannot come from a run that had no
    // failure at all.
    EXPECT_TRUE(injector.injected());
  }
  // The class key must exist, because later operations on it succeeded.
  base::win::RegKey class_key(HKEY_CURRENT_USER, classes.path.c_str(),
                              KEY_READ);
  std::wstring text;
  // The failed first operation was the FriendlyTypeName value. It is missing, while URL Protocol
  // on the same key, written afterwards, is present.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            class_key.ReadValue(L"FriendlyTypeName", &text));
  EXPECT_EQ(ERROR_SUCCESS, class_key.ReadValue(L"URL Protocol", &text));
  class_key.Close();
  base::win::RegKey uninstall(HKEY_CURRENT_USER, uninstall_.c_str(), KEY_READ);
  DWORD hidden = 0;
  // With the hide flag set, the uninstall entry also gets SystemComponent = 1.
  EXPECT_EQ(ERROR_SUCCESS, uninstall.ReadValueDW(L"SystemComponent", &hidden));
  EXPECT_EQ(1u, hidden);
  uninstall.Close();
  // Rolled back so the second execution starts from a clean hive.
  transaction_.Rollback();

  // Without an uninstall key the entry cannot be written: the step fails.
  resolver_.Set(L"Uninstall", L"");
  // The uninstall row is fatal, so its failure makes the whole step return false.
  EXPECT_FALSE(ExecuteRegistryStepOperations(
      BuildRegistryStepOperations(HKEY_CURRENT_USER, false, &resolver_,
                                  kWin7Stable),
      &transaction_));
  // After the failed step and the rollback the class key is gone entirely. Every row written by
  // the failed run was undone, not only the uninstall entry.
  transaction_.Rollback();
  EXPECT_EQ("", test::MachineSnapshot::Take({}, {classes}).RegistryText());
}

// With "Brivo 1.0" and "Brivo 1.01" present, the search skips the bare stem and suffix 1 and
// returns suffix 2.
TEST_F(RegistryStepTemplatesTest, UninstallKeyGetsTheFirstFreeSuffix) {
  const base::string16 stem =
      std::wstring(kUninstallKeyParent) + L"\\Brivo 1.0";
  // With nothing present yet, the bare stem itself is free.
  EXPECT_EQ(stem, FindFreeUninstallKeyPath(HKEY_CURRENT_USER, L"Brivo", L"1.0"));
  // A RegKey opened with KEY_WRITE creates the key if it is missing. The first entry occupies the
  // bare stem, the second the stem followed by 1.
  for (const wchar_t* suffix : {L"", L"1"}) {
    base::win::RegKey key(HKEY_CURRENT_USER, (stem + suffix).c_str(),
                          KEY_WRITE);
    ASSERT_TRUE(key.Valid());
  }
  // Suffixes are tried in rising order from 1, so the first gap wins.
  EXPECT_EQ(stem + L"2",
            FindFreeUninstallKeyPath(HKEY_CURRENT_USER, L"Brivo", L"1.0"));
  ::SHDeleteKeyW(HKEY_CURRENT_USER, stem.c_str());
  ::SHDeleteKeyW(HKEY_CURRENT_USER, (stem + L"1").c_str());
}

// The last-install-path row is built on its own and run directly in the transaction. It writes the
// install folder with a trailing backslash under the company key.
TEST_F(RegistryStepTemplatesTest, LastInstallPathRow) {
  std::unique_ptr<Operation> operation;
  // CreateRegistryOperation applies the same resolver and conditions as the table rows do.
  ASSERT_TRUE(CreateRegistryOperation(GetLastInstallPathRow(),
                                      HKEY_CURRENT_USER, &resolver_,
                                      kWin7Stable, &operation));
  ASSERT_TRUE(transaction_.Execute(std::move(operation)));
  EXPECT_EQ(
      "HKCU\\Software\\Brivo Software\n"
      "  \"Last Stable Install Path\" = REG_SZ \"C:\\Apps\\Brivo "
      "{InstallFolder} {x}\\\"\n",
      test::MachineSnapshot::Take(
          {}, {{HKEY_CURRENT_USER, L"Software\\Brivo Software"}})
          .RegistryText());
  transaction_.Rollback();
}

}  // namespace
}  // namespace installer
}  // namespace brivo
