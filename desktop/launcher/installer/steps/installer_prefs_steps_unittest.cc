#include "desktop/launcher/installer/steps/installer_prefs_steps.h"

#include <memory>
#include <string>

#include "base/features/feature_list.h"
#include "base/features/list_value_feature_reader.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/values.h"
#include "desktop/launcher/installer/installer_test_fixture.h"
#include "desktop/product/feature_table.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

class InstallerPrefsTest : public InstallerTest {
 protected:
  base::FilePath PrefsPath() const {
    return install_.Append(L"installer_prefs.json");
  }

  // The file as JSON text with sorted keys; "" when it is no JSON object.
  std::string Prefs() const {
    std::unique_ptr<base::Value> value =
        base::JSONReader::Read(ReadText(PrefsPath()));
    std::string json;
    if (value && value->IsType(base::Value::TYPE_DICTIONARY))
      base::JSONWriter::Write(*value, &json);
    return json;
  }
};

// Every key, beside the keys the file had; the task's error counter goes
// down with the task made.
TEST_F(InstallerPrefsTest, WritesEveryKeyAndKeepsOthers) {
  WritePackage("v1");
  WriteText(package_.Append(L"installer_prefs_include.json"),
            "{\"welcome-url\": \"https://welcome.brivo.com/?p=7\", "
            "\"other\": 1}");
  WriteText(PrefsPath(),
            "{\"au_task_error_count\": 3, \"custom\": \"kept\", "
            "\"language\": \"fr\"}");
  // One installer feature away from its default.
  size_t count = 0;
  const FeatureFlag* features =
      FeatureFlagTable::Get().GetInstallerFeatures(&count);
  ASSERT_GT(count, 0u);
  const FeatureFlag* flipped = nullptr;
  std::string all;
  for (size_t i = 0; i < count; ++i) {
    bool enabled = FeatureFlagTable::Get().IsEnabledByDefault(features[i]);
    if (!flipped && FeatureFlagTable::Get().IsOverridable(features[i])) {
      flipped = &features[i];
      enabled = !enabled;
    }
    all += std::string(all.empty() ? "" : ",") + "\"" +
           base::ListValueFeatureReader::MakeToken(features[i].name, enabled) +
           "\"";
  }
  ASSERT_TRUE(flipped);
  const std::string flipped_token = base::ListValueFeatureReader::MakeToken(
      flipped->name, !FeatureFlagTable::Get().IsEnabledByDefault(*flipped));
  base::ListValue tokens;
  tokens.AppendString(flipped_token);
  base::FeatureList::GetInstance()->ApplyReader(
      base::ListValueFeatureReader(tokens));

  ASSERT_NE(std::string::npos,
            RunInstaller(base::string16(kPerUser) +
                         L" --language=de --profile-folder=\"C:\\Profiles\\"
                         L"<USERNAME>\" --temp-folder=\"C:\\Temp\\x y\" "
                         L"--import-browser-data=0 --enable-stats=1")
                .find("OnSuccess"));
  EXPECT_EQ("{\"all-installer-experiments\":[" + all +
                "],\"au_task_error_count\":2,\"custom\":\"kept\","
                "\"enable_stats\":true,\"import_browser_data\":false,"
                "\"installer-experiments\":[\"" + flipped_token +
                "\"],\"language\":\"de\","
                // The writer escapes "<".
                "\"profile_path\":\"C:\\\\Profiles\\\\\\u003CUSERNAME>\","
                "\"single_profile\":false,"
                "\"temp_folder\":\"C:\\\\Temp\\\\x y\","
                "\"welcome-url\":\"https://welcome.brivo.com/?p=7\"}",
            Prefs());

  // An autoupdate leaves the import and statistics choices as they were.
  WritePackage("v2");
  ASSERT_NE(std::string::npos,
            RunInstaller(base::string16(kPerUser) +
                         L" --autoupdate --import-browser-data=1 "
                         L"--enable-stats=0")
                .find("OnSuccess"));
  const std::string prefs = Prefs();
  EXPECT_NE(std::string::npos, prefs.find("\"enable_stats\":true")) << prefs;
  EXPECT_NE(std::string::npos, prefs.find("\"import_browser_data\":false"));
  EXPECT_NE(std::string::npos, prefs.find("\"au_task_error_count\":1"));
  // No language, profile folder or temporary folder this time: the earlier
  // values stay.
  EXPECT_NE(std::string::npos, prefs.find("\"temp_folder\":\"C:"));
}

// With every feature at its default the changed list is empty.
TEST_F(InstallerPrefsTest, DefaultExperimentsAndCounterOfAnotherType) {
  WritePackage("v1");
  WriteText(PrefsPath(), "{\"au_task_error_count\": \"3\"}");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const std::string prefs = Prefs();
  EXPECT_NE(std::string::npos, prefs.find("\"installer-experiments\":[]"))
      << prefs;
  EXPECT_NE(std::string::npos, prefs.find("\"au_task_error_count\":\"3\""));
  EXPECT_EQ(std::string::npos, prefs.find("welcome-url"));
  EXPECT_EQ(std::string::npos, prefs.find("temp_folder"));
}

// A damaged file is set aside by the store and a new one written; a run
// that fails after the step puts both back as they were.
TEST_F(InstallerPrefsTest, DamagedFileAndAFailedRun) {
  WritePackage("v1");
  WriteContent(PrefsPath(), "{not json");
  const test::MachineSnapshot before = Snapshot();
  // The install log cannot be saved: a folder is in its place.
  ASSERT_TRUE(base::CreateDirectory(
      install_.Append(L"installation_status.xml").Append(L"x")));
  EXPECT_NE(std::string::npos,
            RunInstaller(kPerUser).find(
                "OnError(37050, , Failed saving the installation status)"));
  ASSERT_TRUE(
      base::DeleteFile(install_.Append(L"installation_status.xml"), true));
  EXPECT_EQ("", DescribeChange(before));

  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  EXPECT_EQ("{not json", ReadText(install_.Append(L"installer_prefs.bad")));
  EXPECT_NE(std::string::npos, Prefs().find("\"single_profile\":false"));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
