#include "desktop/launcher/installer/steps/registry_cleanup_guard.h"

#include <string>
#include <vector>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/transactions/fake_registry_template_resolver.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// "delete key <path>", "delete values <path>: <names>" or "refuse".
std::string Describe(const RegistryCleanupAction& action) {
  switch (action.kind) {
    case RegistryCleanupAction::kDeleteKey:
      return "delete key " + base::WideToUTF8(action.key_path);
    case RegistryCleanupAction::kDeleteValues: {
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
  RegistryCleanupGuardTest()
      : resolver_({{L"Product", L"Brivo"},
                   {L"Stream", L"Stable"},
                   {L"Executable", L"brivo.exe"},
                   {L"InstallFolder", L"C:\\Apps\\Brivo"},
                   {L"CompanyRegistryKey", L"Software\\Brivo Software"},
                   // Set by the write-registry step only.
                   {L"Uninstall", L""}}) {
    guard_.AddInstallationKeys(&resolver_);
  }

  std::string Check(const wchar_t* key,
                    int level,
                    std::vector<base::string16> values = {L"v"}) {
    return Describe(guard_.Check(key, level, values));
  }

  FakeRegistryTemplateResolver resolver_;
  RegistryCleanupGuard guard_;
};

TEST_F(RegistryCleanupGuardTest, KeyTreesStayInsideTheInstallationsKeys) {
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
      // Uninstall entries of any version and suffix.
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brivo "
       L"37.0.2100.3",
       1,
       "delete key Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
       "Brivo 37.0.2100.3"},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brivo "
       L"38.0.2220.621",
       4,
       "delete key Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
       "Brivo 38.0.2220.621"},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other 1.0",
       1, "refuse"},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brivo", 1,
       "refuse"},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 1,
       "refuse"},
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
  for (const auto& test : kCases)
    EXPECT_EQ(test.action, Check(test.key, test.level))
        << base::WideToUTF8(test.key) << " " << test.level;
}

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
  for (const auto& test : kCases)
    EXPECT_EQ(test.action, Check(test.key, test.level, test.values))
        << base::WideToUTF8(test.key);
}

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
