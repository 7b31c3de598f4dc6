#include "desktop/windows/crash_reporter/paths/profile_location.h"

#include <windows.h>

#include <string>

#include "base/base_paths_win.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/windows/crash_reporter/paths/profile_folders.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

std::wstring UserName() {
  wchar_t name[258] = {};
  DWORD size = 258;
  return ::GetUserNameW(name, &size) ? name : L"";
}

void WriteText(const base::FilePath& path, const std::string& text) {
  ASSERT_TRUE(base::CreateDirectory(path.DirName()));
  ASSERT_EQ(static_cast<int>(text.size()),
            base::WriteFile(path, text.data(), static_cast<int>(text.size())));
}

void MarkPreferencesFolder(const base::FilePath& folder) {
  WriteText(folder.Append(kMorvanPreferencesFile), "[prefs]");
}

// An installation folder with its installer preferences, and the user's
// application-data folders, all in a temporary folder.
class ProfileLocationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    installation_ = temp_dir_.GetPath().Append(L"Brivo Next");
    app_data_ = temp_dir_.GetPath().Append(L"Roaming");
    local_app_data_ = temp_dir_.GetPath().Append(L"Local");
    ASSERT_TRUE(base::CreateDirectory(installation_));
    ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data_));
    ASSERT_TRUE(
        base::PathService::Override(base::DIR_LOCAL_APP_DATA, local_app_data_));
  }

  // The installation's "installer_prefs.json" holds |prefs| (JSON).
  void WritePrefs(const std::string& prefs) {
    WriteText(installation_.Append(L"installer_prefs.json"), prefs);
  }

  // What the search finds for |installation|: the default profile, and the
  // small and large preferences folders (empty where it fails).
  struct Found {
    base::FilePath profile;
    base::FilePath small;
    base::FilePath large;
  };
  Found Find(const base::FilePath& installation) {
    brivo::installer::ShellIntegration shell(installation);
    ProfileLocation location(&shell);
    Found found;
    if (!location.GetDefaultProfileFolder(&found.profile))
      found.profile = base::FilePath();
    if (!location.GetMorvanSmallPrefsFolder(&found.small))
      found.small = base::FilePath();
    if (!location.GetMorvanLargePrefsFolder(&found.large))
      found.large = base::FilePath();
    return found;
  }
  Found Find() { return Find(installation_); }

  base::ScopedTempDir temp_dir_;
  base::FilePath installation_;
  base::FilePath app_data_;
  base::FilePath local_app_data_;
};

TEST_F(ProfileLocationTest, DefaultProfileFolder) {
  // The branding's template under the roaming application data.
  EXPECT_EQ(app_data_.Append(L"Brivo Software").Append(L"Brivo Stable"),
            Find().profile);

  // A template in the installer's preferences, with the user's name.
  WritePrefs("{\"profile_path\": \"D:\\\\Profiles\\\\<USERNAME>\\\\Brivo\"}");
  EXPECT_EQ(L"D:\\Profiles\\" + UserName() + L"\\Brivo",
            Find().profile.value());
  WritePrefs("{\"profile_path\": \"D:\\\\Shared\\\\Brivo\"}");
  EXPECT_EQ(base::FilePath(L"D:\\Shared\\Brivo"), Find().profile);

  // A single profile ignores the template.
  WritePrefs(
      "{\"single_profile\": true, \"profile_path\": "
      "\"D:\\\\Shared\\\\Brivo\"}");
  EXPECT_EQ(installation_.Append(L"profile").Append(L"data"), Find().profile);

  // No installation folder, no profile.
  EXPECT_TRUE(Find(base::FilePath()).profile.empty());

  // Installer preferences that are not a JSON object change nothing.
  WritePrefs("{\"single_profile\": tru");
  EXPECT_EQ(app_data_.Append(L"Brivo Software").Append(L"Brivo Stable"),
            Find().profile);
}

TEST_F(ProfileLocationTest, InstallationPreferencesByFolderName) {
  // The installation's own: "Brivo\<installation folder name>".
  MarkPreferencesFolder(app_data_.Append(L"Brivo").Append(L"Brivo Next"));
  MarkPreferencesFolder(app_data_.Append(L"Brivo").Append(L"Brivo"));
  Found found = Find();
  EXPECT_EQ(app_data_.Append(L"Brivo").Append(L"Brivo Next"), found.small);
  EXPECT_EQ(local_app_data_.Append(L"Brivo").Append(L"Brivo Next"),
            found.large);

  // A drive root has no name: "Brivo\Brivo", found as the installation's.
  found = Find(base::FilePath(L"C:\\"));
  EXPECT_EQ(app_data_.Append(L"Brivo").Append(L"Brivo"), found.small);
  EXPECT_EQ(local_app_data_.Append(L"Brivo").Append(L"Brivo"), found.large);
}

TEST_F(ProfileLocationTest, OlderInstallationsWhenTheOwnHasNone) {
  EXPECT_TRUE(Find().small.empty());
  EXPECT_TRUE(Find().large.empty());

  MarkPreferencesFolder(app_data_.Append(L"Brivo").Append(L"Brivo x64"));
  Found found = Find();
  EXPECT_EQ(app_data_.Append(L"Brivo").Append(L"Brivo x64"), found.small);
  EXPECT_EQ(local_app_data_.Append(L"Brivo").Append(L"Brivo x64"), found.large);

  // A template keeps the large folder where the small one is.
  WritePrefs("{\"profile_path\": \"D:\\\\Shared\\\\Brivo\"}");
  found = Find();
  EXPECT_EQ(app_data_.Append(L"Brivo").Append(L"Brivo x64"), found.small);
  EXPECT_EQ(found.small, found.large);
}

TEST_F(ProfileLocationTest, SingleProfileLooksOnlyAtItsOwnFolder) {
  WritePrefs("{\"single_profile\": true}");
  // Older installations are not looked at.
  MarkPreferencesFolder(app_data_.Append(L"Brivo").Append(L"Brivo"));
  EXPECT_TRUE(Find().small.empty());
  EXPECT_TRUE(Find().large.empty());

  MarkPreferencesFolder(installation_.Append(L"profile"));
  const Found found = Find();
  EXPECT_EQ(installation_.Append(L"profile"), found.small);
  // Not under the roaming application data: the same folder.
  EXPECT_EQ(found.small, found.large);
}

TEST_F(ProfileLocationTest, InstallationFolder) {
  brivo::installer::ShellIntegration shell(installation_);
  base::FilePath folder;
  EXPECT_TRUE(ProfileLocation(&shell).GetInstallationFolder(&folder));
  EXPECT_EQ(installation_, folder);
  brivo::installer::ShellIntegration none((base::FilePath()));
  EXPECT_FALSE(ProfileLocation(&none).GetInstallationFolder(&folder));
}

}  // namespace
}  // namespace crash_reporter
