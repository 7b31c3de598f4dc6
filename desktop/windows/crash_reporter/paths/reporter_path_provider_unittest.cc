/*
 * Tests ReporterPathProvider both directly and through base::PathService, whose overrides and
 * cache it must cooperate with. Each test's SetUp registers the provider once per process, then
 * overrides kDefaultUserDataDirKey with a fresh temporary "User Data" folder. Profile-derived keys
 * therefore resolve inside that folder. Answer bypasses PathService, while KeyPath goes through it
 * and so sees overrides. ScopedSwitch swaps the process command line so the switch-driven keys can
 * be tested in turn.
 */
#include "desktop/windows/crash_reporter/paths/reporter_path_provider.h"

#include <windows.h>

#include <string>

#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "base/win/registry.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/paths/reporter_path_keys.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// The provider's answer for |key|, asked directly (no cache); empty when it
// does not answer.
base::FilePath Answer(int key) {
  // Stays empty when the provider returns false; a provider that returns true with an empty path
  // also yields empty here.
  base::FilePath path;
  if (!ReporterPathProvider(key, &path))
    return base::FilePath();
  return path;
}

// Unlike Answer, this sees PathService overrides and its cache; a failed Get leaves the path
// empty.
base::FilePath KeyPath(int key) {
  base::FilePath path;
  base::PathService::Get(key, &path);
  return path;
}

// Gives the process command line |switch_name| (with |value|, or none when
// null) for the test's duration.
class ScopedSwitch {
 public:
  // The replacement line keeps only the program, so every other switch of the test process is
  // absent for the scope's duration.
  ScopedSwitch(const char* switch_name, const wchar_t* value) {
    // Makes sure the current-process command line exists before it is read and replaced.
    base::CommandLine::Init(0, nullptr);
    command_line_ = base::CommandLine::ForCurrentProcess();
    saved_ = *command_line_;
    base::CommandLine changed(saved_.GetProgram());
    if (value)
      changed.AppendSwitchNative(switch_name, value);
    *command_line_ = changed;
  }
  ScopedSwitch(const ScopedSwitch&) = delete;
  ScopedSwitch& operator=(const ScopedSwitch&) = delete;
  ~ScopedSwitch() { *command_line_ = saved_; }

 private:
  base::CommandLine* command_line_;
  // Assigned in the constructor body, so it needs an initializer here.
  base::CommandLine saved_{base::CommandLine::NO_PROGRAM};
};

class ReporterPathProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    // A function-local static runs the registration only in the first test's SetUp; later tests in
    // the same process reuse it.
    static const bool registered = [] {
      RegisterReporterPathProvider();
      return true;
    }();
    ASSERT_TRUE(registered);
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    profile_ = temp_dir_.GetPath().Append(L"User Data");
    // From here on, every key derived from the default user-data folder resolves under the test's
    // temporary folder.
    ASSERT_TRUE(base::PathService::Override(kDefaultUserDataDirKey, profile_));
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath profile_;
};

TEST_F(ReporterPathProviderTest, ProfileFilesLieInTheUserDataFolder) {
  const struct {
    int key;
    const wchar_t* name;
  } kCases[] = {
      {kLocalStateFileKey, L"Local State"},
      {kProductLocalStateFileKey, L"Local State"},
      {kWidevineCdmDirKey, L"WidevineCDM"},
      {kUpdatePrefsFileKey, L"update_prefs.json"},
      {kBrowserScriptFileKey, L"browser.js"},
      {kCrashCountFileKey, L"crash_count.txt"},
      {kCrashFeedbackFileKey, L"crash_feedback_url.txt"},
      {kSitePrefsFileKey, L"siteprefs.json"},
      {kThemesDirKey, L"themes"},
      {kThemesBackupDirKey, L"themes_backup"},
  };
  // The key number is streamed so a failing case can be identified.
  for (const auto& test : kCases)
    EXPECT_EQ(profile_.Append(test.name), Answer(test.key)) << test.key;

  // Made folders exist once asked for.
  for (int key : {kDictionariesDirKey, kProductDictionariesDirKey}) {
    // Both dictionary keys name the same made folder, so the second ask finds it already present.
    EXPECT_EQ(profile_.Append(L"dictionaries"), Answer(key));
    EXPECT_TRUE(base::DirectoryExists(profile_.Append(L"dictionaries")));
  }

  // Crash reports stay in the profile the search finds, not in the
  // overriding user-data folder.
  const base::FilePath crash_reports = Answer(kCrashReportsDirKey);
  EXPECT_EQ(L"Crash Reports", crash_reports.BaseName().value());
  // The crash-reports key is searched for, not derived from the overridden user-data folder.
  EXPECT_NE(profile_, crash_reports.DirName());
  EXPECT_TRUE(base::DirectoryExists(crash_reports));
  EXPECT_EQ(crash_reports, Answer(kProductCrashReportsDirKey));

  // A new user-data folder moves the derived keys with it.
  const base::FilePath other = temp_dir_.GetPath().Append(L"Other");
  // Asked through PathService first, so the value is cached before the override below.
  EXPECT_EQ(profile_.Append(L"crash_count.txt"), KeyPath(kCrashCountFileKey));
  ASSERT_TRUE(base::PathService::Override(kDefaultUserDataDirKey, other));
  // Override clears the PathService cache, so the derived key is recomputed from "Other" rather
  // than served stale.
  EXPECT_EQ(other.Append(L"crash_count.txt"), KeyPath(kCrashCountFileKey));
  EXPECT_EQ(other.Append(L"Local State"), KeyPath(kProductLocalStateFileKey));
}

TEST_F(ReporterPathProviderTest, UserDataSwitchEvenWhenEmpty) {
  {
    ScopedSwitch user_data(switches::kUserDataDir, L"D:\\profiles\\mine");
    // The switch value comes back exactly as given, for both the browser and product keys.
    EXPECT_EQ(base::FilePath(L"D:\\profiles\\mine"), Answer(kUserDataDirKey));
    EXPECT_EQ(base::FilePath(L"D:\\profiles\\mine"),
              Answer(kProductUserDataDirKey));
  }
  {
    // Present but empty: answered as empty, which fails the key.
    ScopedSwitch user_data(switches::kUserDataDir, L"");
    // Seeded with a non-empty value to prove the provider clears it.
    base::FilePath path(L"unchanged");
    EXPECT_TRUE(ReporterPathProvider(kUserDataDirKey, &path));
    EXPECT_TRUE(path.empty());
  }
  ScopedSwitch none(switches::kUserDataDir, nullptr);
  // With no switch, the key falls back to the overridden default user-data folder.
  EXPECT_EQ(profile_, Answer(kUserDataDirKey));
}

TEST_F(ReporterPathProviderTest, ProgramFolderKeys) {
  const base::FilePath module_dir = KeyPath(base::DIR_MODULE);
  ASSERT_FALSE(module_dir.empty());
  const base::FilePath resources = module_dir.Append(L"resources");
  EXPECT_EQ(resources, Answer(kResourcesDirKey));
  EXPECT_EQ(resources, Answer(kProductResourcesDirKey));
  EXPECT_EQ(resources.Append(L"inspector"), Answer(kInspectorDirKey));
  EXPECT_EQ(resources.Append(L"extension"), Answer(kExtensionResourcesDirKey));
  EXPECT_EQ(resources.Append(L"standard_themes"),
            Answer(kStandardThemesDirKey));
  EXPECT_EQ(module_dir.Append(L"widevinecdmadapter.dll"),
            Answer(kWidevineCdmAdapterFileKey));
  // The branding's "file_name_base" is "brivo".
  EXPECT_EQ(module_dir.Append(L"brivo.pak"), Answer(kResourcesPackFileKey));
  // The program folder is the executable's folder, taken from base::DIR_EXE.
  EXPECT_EQ(KeyPath(base::DIR_EXE), Answer(kProgramDirKey));

  // Test data must exist.
  const base::FilePath test_data = module_dir.Append(L"test_data");
  // Removes any folder a previous run left beside the module, recursively, so the missing case is
  // really tested.
  base::DeleteFile(test_data, true);
  EXPECT_TRUE(Answer(kTestDataDirKey).empty());
  ASSERT_TRUE(base::CreateDirectory(test_data));
  EXPECT_EQ(test_data, Answer(kTestDataDirKey));
  // The nested folder is still missing at this point, so this key fails.
  EXPECT_TRUE(Answer(kDesktopTestDataDirKey).empty());
  ASSERT_TRUE(base::CreateDirectory(test_data.Append(L"test_data_desktop")));
  EXPECT_EQ(test_data.Append(L"test_data_desktop"),
            Answer(kDesktopTestDataDirKey));
  // The folder lies beside the module, outside the temporary folder, so it must be removed by
  // hand.
  EXPECT_TRUE(base::DeleteFile(test_data, true));
}

TEST_F(ReporterPathProviderTest, OtherProfileRoots) {
  // Both roots are built from the system's application-data folders plus fixed names.
  EXPECT_EQ(KeyPath(base::DIR_LOCAL_APP_DATA)
                .Append(L"Google")
                .Append(L"Chrome")
                .Append(L"User Data"),
            Answer(kChromeUserDataDirKey));
  EXPECT_EQ(KeyPath(base::DIR_APP_DATA)
                .Append(L"Brivo Software")
                .Append(L"Brivo Stable"),
            Answer(kBrivoStableUserDataDirKey));
}

TEST_F(ReporterPathProviderTest, MorvanSwitchesReplaceTheSearch) {
  {
    ScopedSwitch small(kMorvanSmallPrefsDirSwitch, L"E:\\small");
    EXPECT_EQ(base::FilePath(L"E:\\small"), Answer(kMorvanSmallPrefsDirKey));
  }
  {
    ScopedSwitch large(kMorvanLargePrefsDirSwitch, L"E:\\large");
    EXPECT_EQ(base::FilePath(L"E:\\large"), Answer(kMorvanLargePrefsDirKey));
  }
  // Given without a value: the key fails, whatever the search would find.
  for (const char* name :
       {kMorvanSmallPrefsDirSwitch, kMorvanLargePrefsDirSwitch}) {
    ScopedSwitch empty(name, L"");
    base::FilePath path;
    EXPECT_FALSE(ReporterPathProvider(name == kMorvanSmallPrefsDirSwitch
                                          ? kMorvanSmallPrefsDirKey
                                          : kMorvanLargePrefsDirKey,
                                      &path));
  }
}

TEST_F(ReporterPathProviderTest, FlashPlayerNeedsItsFileAndVersion) {
  // The key's values are written step by step: path only gives nothing, adding Version gives the
  // path, a missing file gives nothing, and deleting the key gives nothing.
  const wchar_t kKey[] = L"SOFTWARE\\Macromedia\\FlashPlayerPepper";
  const base::FilePath player = temp_dir_.GetPath().Append(L"pepflash.dll");
  // WriteFile returns the number of bytes written, here one.
  ASSERT_EQ(1, base::WriteFile(player, "x", 1));
  base::win::RegKey key(HKEY_LOCAL_MACHINE, kKey, KEY_READ | KEY_WRITE);
  ASSERT_TRUE(key.Valid());

  ASSERT_EQ(ERROR_SUCCESS,
            key.WriteValue(L"PlayerPath", player.value().c_str()));
  EXPECT_TRUE(Answer(kFlashPlayerFileKey).empty()) << "no Version";
  ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(L"Version", L"32.0.0.465"));
  EXPECT_EQ(player, Answer(kFlashPlayerFileKey));
  ASSERT_EQ(
      ERROR_SUCCESS,
      key.WriteValue(L"PlayerPath",
                     temp_dir_.GetPath().Append(L"gone.dll").value().c_str()));
  EXPECT_TRUE(Answer(kFlashPlayerFileKey).empty()) << "missing file";

  // The open handle is closed before the key is deleted.
  key.Close();
  ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey));
  EXPECT_TRUE(Answer(kFlashPlayerFileKey).empty()) << "no registry key";
}

TEST_F(ReporterPathProviderTest, SandboxProfileOfTheCurrentUser) {
  // Expected shape is a fixed prefix, the user's SID (beginning "S-1-"), then a fixed suffix.
  const std::wstring path = Answer(kSandboxProfileDirKey).value();
  const std::wstring prefix = L"C:\\pelko! sandbox\\S-1-";
  const std::wstring suffix = L"\\drvmoor\\C\\drvmoor_profile\\Default";
  // Strictly greater, so at least one character lies between the prefix and the suffix.
  ASSERT_GT(path.size(), prefix.size() + suffix.size());
  EXPECT_EQ(0u, path.find(prefix)) << path;
  EXPECT_EQ(path.size() - suffix.size(), path.rfind(suffix)) << path;
  // The placeholder must have been replaced by the actual SID.
  EXPECT_EQ(std::wstring::npos, path.find(L"<USERSID>"));
  // Answered whether the folder exists or not.
  EXPECT_FALSE(base::PathExists(base::FilePath(path)));
}

TEST_F(ReporterPathProviderTest, DocumentFolders) {
  const base::FilePath documents = Answer(kDocumentsDirKey);
  // Asserted first, because DirectoryExists on an empty path would prove nothing.
  ASSERT_FALSE(documents.empty());
  EXPECT_TRUE(base::DirectoryExists(documents));
  EXPECT_EQ(documents, Answer(kProductDocumentsDirKey));
  EXPECT_EQ(documents, Answer(kDefaultDownloadsSafeDirKey));
  // Only non-emptiness is checked here, since these folders need not exist on every machine.
  for (int key :
       {kMusicDirKey, kPicturesDirKey, kVideosDirKey, kDownloadsDirKey,
        kProductMusicDirKey, kProductDownloadsDirKey}) {
    EXPECT_FALSE(Answer(key).empty()) << key;
  }
}

TEST_F(ReporterPathProviderTest, OtherKeysAreNotAnswered) {
  // Includes 2000 and 2033, the ends of the registered range, which are themselves not answered.
  for (int key : {0, 4, 1000, 1004, 1014, 1031, 2000, 2033, 3001, 9999}) {
    base::FilePath path;
    EXPECT_FALSE(ReporterPathProvider(key, &path)) << key;
  }
}

}  // namespace
}  // namespace crash_reporter
