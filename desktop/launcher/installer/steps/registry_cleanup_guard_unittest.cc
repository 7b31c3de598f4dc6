/*
 * Drives RegistryCleanupGuard with a fixture whose fake resolver names the product Brivo, the
 * stream Stable and the folder C:\Apps\Brivo, so the write-registry rows resolve to keys such as
 * Software\Clients\StartMenuInternet\BrivoStable. Each case compares the text that Describe makes
 * of the returned action. The uninstall tests write real entries under the current user's
 * uninstall parent, because Check reads InstallLocation from the hive, and TearDown removes them
 * again.
 */
#include "desktop/launcher/installer/steps/registry_cleanup_guard.h"

#include <shlwapi.h>

#include <string>
#include <vector>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/transactions/fake_registry_template_resolver.h"
#include "desktop/launcher/installer/steps/registry_step_templates.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// "delete key <path>", "delete values <path>: <names>" or "refuse".
std::string Describe(const RegistryCleanupAction& action) {
  // The switch has no default, so a Kind without a case draws a compiler warning; kRefuse breaks
  // to the shared return, which also catches an out-of-range kind.
  switch (action.kind) {
    case RegistryCleanupAction::kDeleteKey:
      return "delete key " + base::WideToUTF8(action.key_path);
    case RegistryCleanupAction::kDeleteValues: {
      // Each name is bracketed so that the default value, whose name is empty, still shows as
      // "[]".
      std::string text = "delete values " + base::WideToUTF8(action.key_path) +
                         ":";
      for (const base::string16& name : action.value_names)
        text += " [" + base::WideToUTF8(name) + "]";
      return text;
    }
    case RegistryCleanupAction::kRefuse:
      break;
  }
  return "refuse";
}

class RegistryCleanupGuardTest : public testing::Test {
 protected:
  // "Uninstall" resolves to empty text, yet the uninstall test still finds the installation's
  // entries by product name and logged version.
  RegistryCleanupGuardTest()
      : resolver_({{L"Product", L"Brivo"},
                   {L"Stream", L"Stable"},
                   {L"Executable", L"brivo.exe"},
                   {L"InstallFolder", L"C:\\Apps\\Brivo"},
                   {L"CompanyRegistryKey", L"Software\\Brivo Software"},
                   // Set by the write-registry step only.
                   {L"Uninstall", L""}}),
        guard_(kLoggedVersion, base::FilePath(L"C:\\Apps\\Brivo")) {
    // Added in the constructor so every test starts with the Brivo keys; the legacy test adds a
    // second set on top.
    guard_.AddInstallationKeys(&resolver_);
  }

  // SHDeleteKeyW removes each entry with any subkeys; only entries listed by WriteUninstallEntry
  // are touched.
  void TearDown() override {
    for (const base::string16& name : uninstall_entries_)
      ::SHDeleteKeyW(HKEY_CURRENT_USER, UninstallKey(name).c_str());
  }

  static base::string16 UninstallKey(const base::string16& name) {
    return base::string16(kUninstallKeyParent) + L"\\" + name;
  }

  // An uninstall entry of the user's; without |location| it has no
  // InstallLocation.
  void WriteUninstallEntry(const base::string16& name,
                           const wchar_t* location) {
    // Listed before the write so that TearDown removes the entry even when an ASSERT below returns
    // early.
    uninstall_entries_.push_back(name);
    base::win::RegKey key(HKEY_CURRENT_USER, UninstallKey(name).c_str(),
                          KEY_WRITE);
    ASSERT_TRUE(key.Valid());
    ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(L"DisplayName", name.c_str()));
    if (location) {
      ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(L"InstallLocation", location));
    }
  }

  // Defaults: one value named "v", in HKEY_CURRENT_USER.
  std::string Check(const wchar_t* key,
                    int level,
                    std::vector<base::string16> values = {L"v"},
                    HKEY hive = HKEY_CURRENT_USER) {
    return Describe(guard_.Check(hive, key, level, values));
  }

  static constexpr wchar_t kLoggedVersion[] = L"38.0.2220.62";

  FakeRegistryTemplateResolver resolver_;
  RegistryCleanupGuard guard_;
  std::vector<base::string16> uninstall_entries_;
};

// Out-of-class definition for builds before C++17, where the array is odr-used when it is passed
// to the guard's constructor.
constexpr wchar_t RegistryCleanupGuardTest::kLoggedVersion[];

TEST_F(RegistryCleanupGuardTest, KeyTreesStayInsideTheInstallationsKeys) {
  // The command key has 6 components. Level n names the key n - 1 levels up: 2 gives open, 3 gives
  // shell. Level 5 would reach Software\Classes but stops at the own tree
  // Software\Classes\BrivoStable (depth 3); 2147483647 checks that the level arithmetic does not
  // overflow. Matching ignores case, but the result keeps the record's spelling. BrivoStableX is
  // refused because keys match by whole components, not by prefix.
  struct {
    const wchar_t* key;
    int level;
    const char* action;
  } const kCases[] = {
      {L"Software\\Classes\\BrivoStable\\shell\\open\\command", 2,
       "delete key Software\\Classes\\BrivoStable\\shell\\open"},
      {L"Software\\Classes\\BrivoStable\\shell\\open\\command", 3,
       "delete key Software\\Classes\\BrivoStable\\shell"},
      // Levels at or above the key's depth stop at the installation's key.
      {L"Software\\Classes\\BrivoStable\\shell\\open\\command", 5,
       "delete key Software\\Classes\\BrivoStable"},
      {L"Software\\Classes\\BrivoStable\\shell\\open\\command", 6,
       "delete key Software\\Classes\\BrivoStable"},
      {L"Software\\Classes\\BrivoStable\\shell\\open\\command", 2147483647,
       "delete key Software\\Classes\\BrivoStable"},
      {L"Software\\Classes\\BrivoStable", 1,
       "delete key Software\\Classes\\BrivoStable"},
      {L"SOFTWARE\\classes\\brivostable", 1,
       "delete key SOFTWARE\\classes\\brivostable"},
      {L"Software\\Classes\\Applications\\brivo.exe\\shell\\open\\command", 4,
       "delete key Software\\Classes\\Applications\\brivo.exe"},
      {L"Software\\Classes\\Applications\\brivo.exe\\shell\\open\\command", 7,
       "delete key Software\\Classes\\Applications\\brivo.exe"},
      {L"Software\\Clients\\StartMenuInternet\\BrivoStable\\Capabilities", 9,
       "delete key Software\\Clients\\StartMenuInternet\\BrivoStable"},
      {L"Software\\Classes\\.vlx\\OpenWithProgIDs", 2,
       "delete key Software\\Classes\\.vlx"},
      // Keys the installation does not own.
      {L"Software", 1, "refuse"},
      {L"Software\\Classes", 1, "refuse"},
      {L"Software\\Classes\\CLSID", 1, "refuse"},
      {L"Software\\Classes\\BrivoStableX", 1, "refuse"},
      // Malformed paths.
      {L"Software\\Classes\\BrivoStable\\..\\..\\Microsoft", 1, "refuse"},
      {L"Software\\Classes\\BrivoStable\\..", 1, "refuse"},
      {L"Software\\Classes\\BrivoStable\\.", 1, "refuse"},
      {L"Software\\Classes\\BrivoStable\\", 1, "refuse"},
      {L"\\Software\\Classes\\BrivoStable", 1, "refuse"},
      {L"Software\\\\Classes\\BrivoStable", 1, "refuse"},
      {L"Software\\Classes\\Brivo\nStable", 1, "refuse"},
      {L"", 1, "refuse"},
  };
  // The key and level are streamed on failure so a broken case can be told apart from the others.
  for (const auto& test : kCases)
    EXPECT_EQ(test.action, Check(test.key, test.level))
        << base::WideToUTF8(test.key) << " " << test.level;
}

// Level 0, and any level on a shared key, yields values. Values outside an own tree survive only
// if a row writes them. The Persisted value's name is the resolved launcher path. When none of the
// logged values is the installation's, the record is refused (.htm with OtherBrowserHTML). No row
// writes the Run key.
TEST_F(RegistryCleanupGuardTest, ValuesGoOnlyWhereTheyAreTheInstallations) {
  struct {
    const wchar_t* key;
    int level;
    std::vector<base::string16> values;
    const char* action;
  } const kCases[] = {
      // In an own key tree every logged value goes.
      {L"Software\\Classes\\BrivoStable\\shell\\open\\command", 0,
       {L"", L"other"},
       "delete values Software\\Classes\\BrivoStable\\shell\\open\\command: "
       "[] [other]"},
      // Shared keys: only the values the installation writes.
      {L"Software\\RegisteredApplications", 0,
       {L"Brivo Stable", L"Other Browser"},
       "delete values Software\\RegisteredApplications: [Brivo Stable]"},
      // A clean level on a shared key never deletes the key.
      {L"Software\\RegisteredApplications", 3,
       {L"brivo stable"},
       "delete values Software\\RegisteredApplications: [brivo stable]"},
      {L"Software\\Classes\\.htm\\OpenWithProgIDs", 0,
       {L"OtherBrowserHTML"}, "refuse"},
      {L"Software\\Classes\\.htm\\OpenWithProgIDs", 0,
       {L"BrivoStable"},
       "delete values Software\\Classes\\.htm\\OpenWithProgIDs: [BrivoStable]"},
      {L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
       L"Compatibility Assistant\\Persisted",
       0,
       {L"C:\\Apps\\Brivo\\Launcher.exe", L"C:\\Other\\x.exe"},
       "delete values Software\\Microsoft\\Windows NT\\CurrentVersion\\"
       "AppCompatFlags\\Compatibility Assistant\\Persisted: "
       "[C:\\Apps\\Brivo\\Launcher.exe]"},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\brivo.exe",
       0,
       {L"", L"Path"},
       "delete values Software\\Microsoft\\Windows\\CurrentVersion\\App "
       "Paths\\brivo.exe: [] [Path]"},
      {L"Software\\Brivo Software", 0,
       {L"Last Stable Install Path"},
       "delete values Software\\Brivo Software: [Last Stable Install Path]"},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
       {L"Brivo"}, "refuse"},
  };
  // Only the key is streamed here; the values are in the expected text.
  for (const auto& test : kCases)
    EXPECT_EQ(test.action, Check(test.key, test.level, test.values))
        << base::WideToUTF8(test.key);
}

// Of the uninstall entries only the installation's own goes: the name
// written for the log's version, with or without the suffix that made it
// free, whose InstallLocation is the install folder.
TEST_F(RegistryCleanupGuardTest, OnlyTheInstallationsUninstallEntry) {
  // FindFreeUninstallKeyPath appends suffix digits straight after the version, so "6212" is suffix
  // 12 and owned. Its location differs only in case and a trailing backslash. "6201" has a leading
  // zero that std::to_wstring never writes. "_1" and " 1" carry separators. "623" has no
  // InstallLocation, which Check does not accept.
  const struct {
    const wchar_t* name;
    const wchar_t* location;  // Null: no InstallLocation.
    bool own;
  } kEntries[] = {
      {L"Brivo 38.0.2220.62", L"C:\\Apps\\Brivo", true},
      {L"brivo 38.0.2220.6212", L"c:\\apps\\brivo\\", true},
      // Another installation of the same version.
      {L"Brivo 38.0.2220.621", L"C:\\Other\\Brivo", false},
      {L"Brivo 38.0.2220.623", nullptr, false},
      // Names the install never writes for this version.
      {L"Brivo 38.0.2220.6201", L"C:\\Apps\\Brivo", false},
      {L"Brivo 38.0.2220.62_1", L"C:\\Apps\\Brivo", false},
      {L"Brivo 38.0.2220.62 1", L"C:\\Apps\\Brivo", false},
      {L"Brivo 37.0.2100.3", L"C:\\Apps\\Brivo", false},
      {L"Brivo", L"C:\\Apps\\Brivo", false},
      // Other products.
      {L"Brivo Mail 2.0", L"C:\\Apps\\Brivo Mail", false},
      {L"Brivo Mail 38.0.2220.62", L"C:\\Apps\\Brivo", false},
  };
  // Every entry exists before any check, so own entries are judged beside their look-alikes.
  for (const auto& entry : kEntries)
    WriteUninstallEntry(entry.name, entry.location);
  for (const auto& entry : kEntries) {
    const std::string key = base::WideToUTF8(UninstallKey(entry.name));
    // Levels 1 and 4 both give the entry key itself: the level is clamped at the entry, never
    // reaching the uninstall parent.
    for (int level : {1, 4}) {
      EXPECT_EQ(entry.own ? "delete key " + key : "refuse",
                Check(UninstallKey(entry.name).c_str(), level))
          << key << " " << level;
    }
    // Level 0 inside the own entry keeps every logged value.
    EXPECT_EQ(entry.own ? "delete values " + key + ": [v]" : "refuse",
              Check(UninstallKey(entry.name).c_str(), 0))
        << key;
  }

  const base::string16 own = UninstallKey(L"Brivo 38.0.2220.62");
  // A subkey of the own entry at level 1 is deleted alone.
  EXPECT_EQ("delete key " + base::WideToUTF8(own) + "\\sub",
            Check((own + L"\\sub").c_str(), 1));
  // The entry is the user's, not the machine's.
  EXPECT_EQ("refuse", Check(own.c_str(), 1, {L"v"}, HKEY_LOCAL_MACHINE));
  // The uninstall parent is shared by all products and is never owned.
  EXPECT_EQ("refuse", Check(kUninstallKeyParent, 1));
  // A log without a version names no entry.
  RegistryCleanupGuard unversioned(L"", base::FilePath(L"C:\\Apps\\Brivo"));
  unversioned.AddInstallationKeys(&resolver_);
  // With an empty version, no entry name matches, even with a matching InstallLocation.
  EXPECT_EQ(RegistryCleanupAction::kRefuse,
            unversioned.Check(HKEY_CURRENT_USER, own, 1, {}).kind);
}

// A second resolver adds keys rather than replacing them: Next with an empty stream becomes own,
// and BrivoStable stays own.
TEST_F(RegistryCleanupGuardTest, LegacyNamesAreAddedWithTheirOwnResolver) {
  EXPECT_EQ("refuse", Check(L"Software\\Classes\\Next", 1));
  FakeRegistryTemplateResolver legacy(
      {{L"Product", L"Next"}, {L"Stream", L""}, {L"Executable", L"next.exe"}});
  guard_.AddInstallationKeys(&legacy);
  EXPECT_EQ("delete key Software\\Classes\\Next", Check(L"Software\\Classes\\Next", 1));
  EXPECT_EQ("delete key Software\\Classes\\BrivoStable",
            Check(L"Software\\Classes\\BrivoStable", 1));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
