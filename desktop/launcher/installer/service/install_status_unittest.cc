/*
 * Exercises the install log's save and load paths and the registry helpers. The cases are: a full
 * status round-trip, a log spanning several thousand characters, a minimal log that leaves out
 * optional elements, replacing an existing file, lenient reading of another writer's layout,
 * refusal of broken documents and unusable paths, and merging and encoding of registry values.
 * Each fixture test initialises COM and writes its log to a fresh temporary folder.
 * ExpectStatusEqual compares every field, keys and values in order.
 */
#include "desktop/launcher/installer/service/install_status.h"

#include <objbase.h>
#include <stdint.h>

#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

class InstallStatusTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    // The log uses the standard file name inside a folder that ScopedTempDir deletes with the
    // fixture.
    log_path_ = temp_dir_.GetPath().Append(kInstallStatusFileName).value();
  }
  void TearDown() override { ::CoUninitialize(); }

  // Writes raw text, so tests can give Load documents that Save never produces.
  void WriteLog(const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(base::FilePath(log_path_), text.data(),
                              static_cast<int>(text.size())));
  }

  std::string ReadLog() {
    std::string text;
    EXPECT_TRUE(base::ReadFileToString(base::FilePath(log_path_), &text));
    return text;
  }

  // Every field differs from its default. app_id holds XML special characters, the path has
  // non-ASCII letters, both hives get a key, and one REG_SZ value has empty data.
  static InstallStatus FullStatus() {
    InstallStatus status;
    status.copy_only = true;
    status.all_users = false;
    status.pinned = true;
    status.app_id = "Brivo.App<&>\"";
    status.path = L"C:\\Users\\J\xF6rg\\Brivo \x65E5\x672C";
    status.subfolder = L"2220.62";
    status.version = "38.0.2220.62";
    status.shortcut_desktop = L"C:\\Users\\J\\Desktop\\Brivo.lnk";
    status.shortcut_menu = L"C:\\Users\\J\\Start Menu\\Brivo.lnk";
    status.shortcut_quick_launch = L"C:\\Users\\J\\Quick Launch\\Brivo.lnk";
    status.files = {base::FilePath(L"launcher.exe"),
                    base::FilePath(L"2220.62\\brivo.dll")};
    status.root_files = {base::FilePath(L"installer_prefs.json")};
    RegistryKeyRecord key;
    key.clean_level = 2;
    key.path = "Software\\Classes\\Brivo";
    key.values.push_back({"REG_SZ", "URL Protocol", ""});
    key.values.push_back({"REG_DWORD", "IconsVisible", "00000001"});
    status.hkcu_keys.push_back(key);
    // The record is reused, so clean_level, path and values are all reassigned; the HKLM key
    // carries nothing over from the HKCU one.
    key.clean_level = 0;
    key.path = "Software\\RegisteredApplications";
    key.values = {{"REG_SZ", "Brivo", "Software\\Clients\\Brivo"}};
    status.hklm_keys.push_back(key);
    return status;
  }

  static void ExpectKeysEqual(const RegistryKeyList& expected,
                              const RegistryKeyList& actual) {
    // Sizes are asserted before indexing, so a length mismatch stops the check before any
    // out-of-range access.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].clean_level, actual[i].clean_level);
      EXPECT_EQ(expected[i].path, actual[i].path);
      ASSERT_EQ(expected[i].values.size(), actual[i].values.size());
      for (size_t j = 0; j < expected[i].values.size(); ++j) {
        EXPECT_EQ(expected[i].values[j].type, actual[i].values[j].type);
        EXPECT_EQ(expected[i].values[j].name, actual[i].values[j].name);
        EXPECT_EQ(expected[i].values[j].data, actual[i].values[j].data);
      }
    }
  }

  static void ExpectStatusEqual(const InstallStatus& expected,
                                const InstallStatus& actual) {
    EXPECT_EQ(expected.copy_only, actual.copy_only);
    EXPECT_EQ(expected.all_users, actual.all_users);
    EXPECT_EQ(expected.pinned, actual.pinned);
    EXPECT_EQ(expected.app_id, actual.app_id);
    EXPECT_EQ(expected.path, actual.path);
    EXPECT_EQ(expected.subfolder, actual.subfolder);
    EXPECT_EQ(expected.version, actual.version);
    EXPECT_EQ(expected.shortcut_desktop, actual.shortcut_desktop);
    EXPECT_EQ(expected.shortcut_menu, actual.shortcut_menu);
    EXPECT_EQ(expected.shortcut_quick_launch, actual.shortcut_quick_launch);
    EXPECT_EQ(expected.files, actual.files);
    EXPECT_EQ(expected.root_files, actual.root_files);
    ExpectKeysEqual(expected.hklm_keys, actual.hklm_keys);
    ExpectKeysEqual(expected.hkcu_keys, actual.hkcu_keys);
  }

  base::ScopedTempDir temp_dir_;
  base::string16 log_path_;
};

TEST_F(InstallStatusTest, SaveThenLoadKeepsEverything) {
  InstallStatus saved = FullStatus();
  ASSERT_TRUE(InstallLog::Save(saved, log_path_));

  std::string text = ReadLog();
  // One declaration line of our own, no byte-order mark, UTF-8 text.
  ASSERT_EQ(0u, text.find("<?xml version=\"1.0\"?>\n<install_log ")) << text;
  // Searching from position 1 catches a second declaration added after the first.
  EXPECT_EQ(std::string::npos, text.find("<?xml", 1));
  // The UTF-8 form of the path's non-ASCII letter must appear as is, not as a character reference.
  EXPECT_NE(std::string::npos, text.find("J\xC3\xB6rg")) << text;
  // Element order and the all-users dependent shortcut types.
  size_t root_files = text.find("<root_files>");
  size_t hklm = text.find("<registry hive=\"HKLM\">");
  size_t hkcu = text.find("<registry hive=\"HKCU\">");
  // FullStatus sets all_users to false, so the per-user shortcut types are expected here.
  // MinimalLogOmitsOptionalElements covers the SC_DEST_COMMON_ forms.
  size_t desktop = text.find("<shortcut type=\"SC_DEST_DESKTOP\">");
  size_t menu = text.find("<shortcut type=\"SC_DEST_MENU\">");
  size_t quick = text.find("<shortcut type=\"SC_DEST_QUICK_LAUNCH\">");
  EXPECT_LT(text.find("<files>"), root_files);
  EXPECT_LT(root_files, hklm);
  EXPECT_LT(hklm, hkcu);
  EXPECT_LT(hkcu, desktop);
  EXPECT_LT(desktop, menu);
  EXPECT_LT(menu, quick);
  // Without this, a missing quick-launch element (npos) would still pass EXPECT_LT(menu, quick).
  EXPECT_NE(std::string::npos, quick) << text;

  InstallStatus loaded;
  // A stale entry checks that Load empties the lists before reading.
  loaded.files.push_back(base::FilePath(L"stale"));
  ASSERT_TRUE(InstallLog::Load(&loaded, log_path_));
  ExpectStatusEqual(saved, loaded);
}

// Logs of real installations run to several thousand characters; every
// character of them must come back (the platform's SAX writer under Wine
// corrupted one at each 2048-character boundary), white space in attribute
// values too.
TEST_F(InstallStatusTest, LargeLogKeepsEveryCharacter) {
  InstallStatus saved = FullStatus();
  for (int i = 0; i < 200; ++i) {
    RegistryKeyRecord key;
    key.clean_level = i % 5;
    key.path = "Software\\Classes\\.ext" + std::to_string(i) +
               "\\OpenWithProgIDs";
    key.values = {{"REG_SZ", "Name <" + std::to_string(i) + "> & \"q\"",
                   "C:\\Program Files\\Brivo\\" + std::to_string(i)}};
    saved.hkcu_keys.push_back(key);
  }
  // Names of white space alone keep it.
  saved.hkcu_keys[0].values.push_back({"REG_NONE", "\n", ""});
  // Names made only of white space, CR LF included, would be lost by a reader that trims or
  // normalizes attribute values.
  saved.hkcu_keys[1].values.push_back({"REG_NONE", " \t \r\n", ""});
  ASSERT_TRUE(InstallLog::Save(saved, log_path_));
  // Keeps the test meaningful: a shorter log would cross no boundary.
  ASSERT_GT(ReadLog().size(), 3 * 2048u);

  InstallStatus loaded;
  ASSERT_TRUE(InstallLog::Load(&loaded, log_path_));
  ExpectStatusEqual(saved, loaded);
}

TEST_F(InstallStatusTest, MinimalLogOmitsOptionalElements) {
  InstallStatus saved;
  saved.version = "1.0";
  saved.path = L"C:\\Brivo";
  saved.files = {base::FilePath(L"launcher.exe")};
  saved.shortcut_desktop = L"C:\\Desktop\\Brivo.lnk";
  ASSERT_TRUE(InstallLog::Save(saved, log_path_));

  std::string text = ReadLog();
  EXPECT_EQ(std::string::npos, text.find("root_files")) << text;
  EXPECT_EQ(std::string::npos, text.find("registry")) << text;
  // With all_users true, the desktop shortcut is written as SC_DEST_COMMON_DESKTOP. No menu
  // element is written, because that shortcut is empty.
  EXPECT_EQ(std::string::npos, text.find("SC_DEST_COMMON_MENU")) << text;
  EXPECT_NE(std::string::npos, text.find("SC_DEST_COMMON_DESKTOP")) << text;
  EXPECT_NE(std::string::npos,
            text.find("<install_log version=\"1.0\" copy_only=\"False\" "
                      "all_users=\"True\" pinned=\"False\" app_id=\"\">"))
      << text;

  InstallStatus loaded;
  ASSERT_TRUE(InstallLog::Load(&loaded, log_path_));
  ExpectStatusEqual(saved, loaded);
}

TEST_F(InstallStatusTest, SaveReplacesOldLogAndFailsOnMissingFolder) {
  WriteLog("old contents");
  InstallStatus status = FullStatus();
  ASSERT_TRUE(InstallLog::Save(status, log_path_));
  // The declaration at index 0 shows the new log replaced the old contents instead of appending to
  // them.
  EXPECT_EQ(0u, ReadLog().find("<?xml"));

  base::string16 missing =
      temp_dir_.GetPath().Append(L"missing\\" + base::string16(
                                                    kInstallStatusFileName))
          .value();
  // Save creates no folders, so a path in a missing subfolder fails.
  EXPECT_FALSE(InstallLog::Save(status, missing));
}

TEST_F(InstallStatusTest, LoadReadsHandWrittenLogs) {
  // Another writer's layout: whitespace, a comment, lower-case "true".
  WriteLog(
      "<?xml version=\"1.0\"?>\r\n<!-- log -->\r\n"
      "<install_log version=\"2.0\" copy_only=\"true\" all_users=\"False\""
      " pinned=\"True\">\r\n"
      "  <path>D:\\B</path>\r\n"
      "  <files><file>a.exe</file></files>\r\n"
      "  <registry hive=\"HKCU\"><key path=\"S\\B\" clean=\"-1\">"
      "<value name=\"\" type=\"REG_NONE\"></value></key></registry>\r\n"
      "  <shortcut type=\"SC_DEST_COMMON_MENU\">m.lnk</shortcut>\r\n"
      "</install_log>\r\n");
  InstallStatus loaded;
  ASSERT_TRUE(InstallLog::Load(&loaded, log_path_));
  // Only "True" counts as true: the lower-case "true" loads as false. app_id and subfolder are
  // absent and load as empty, and a clean level of -1 is accepted.
  EXPECT_FALSE(loaded.copy_only);
  EXPECT_FALSE(loaded.all_users);
  EXPECT_TRUE(loaded.pinned);
  EXPECT_EQ("", loaded.app_id);
  EXPECT_EQ(L"", loaded.subfolder);
  EXPECT_EQ(L"D:\\B", loaded.path);
  EXPECT_EQ(L"m.lnk", loaded.shortcut_menu);
  ASSERT_EQ(1u, loaded.hkcu_keys.size());
  EXPECT_EQ(-1, loaded.hkcu_keys[0].clean_level);
  ASSERT_EQ(1u, loaded.hkcu_keys[0].values.size());
  EXPECT_EQ("REG_NONE", loaded.hkcu_keys[0].values[0].type);
}

TEST_F(InstallStatusTest, LoadRefusesBrokenLogs) {
  // kHead opens the root but lists no files and never closes it. Each case below breaks one rule
  // of the log.
  const std::string kHead =
      "<?xml version=\"1.0\"?>\n<install_log version=\"1\" "
      "copy_only=\"False\" all_users=\"True\" pinned=\"False\">"
      "<path>C:\\B</path>";
  // Both "empty files" and "no files" are refused, since a log must list at least one file.
  const std::string kFiles = "<files><file>a.exe</file></files>";
  const std::string kTail = "</install_log>";
  const struct {
    const char* name;
    std::string text;
  } kCases[] = {
      {"empty file", ""},
      {"truncated", kHead + kFiles},
      {"not xml", "installation_status"},
      {"wrong root", "<log version=\"1\"/>"},
      {"no version",
       "<install_log copy_only=\"False\" all_users=\"True\" pinned=\"False\">"
       "<path>C:\\B</path>" + kFiles + kTail},
      {"no pinned flag",
       "<install_log version=\"1\" copy_only=\"False\" all_users=\"True\">"
       "<path>C:\\B</path>" + kFiles + kTail},
      {"no path",
       "<install_log version=\"1\" copy_only=\"False\" all_users=\"True\" "
       "pinned=\"False\">" + kFiles + kTail},
      {"empty files", kHead + "<files/>" + kTail},
      {"no files", kHead + kTail},
      {"file without text", kHead + "<files><file/></files>" + kTail},
      {"other element in files",
       kHead + "<files><dir>a</dir></files>" + kTail},
      {"unknown hive",
       kHead + kFiles + "<registry hive=\"HKCR\"/>" + kTail},
      {"clean not a number",
       kHead + kFiles +
           "<registry hive=\"HKLM\"><key path=\"S\" clean=\"x\"/></registry>" +
           kTail},
      {"key without path",
       kHead + kFiles +
           "<registry hive=\"HKLM\"><key clean=\"1\"/></registry>" + kTail},
      {"value without type",
       kHead + kFiles +
           "<registry hive=\"HKLM\"><key path=\"S\" clean=\"1\">"
           "<value name=\"v\">1</value></key></registry>" + kTail},
      {"unknown shortcut type",
       kHead + kFiles + "<shortcut type=\"SC_DEST_X\">a</shortcut>" + kTail},
      {"registry after shortcut",
       kHead + kFiles + "<shortcut type=\"SC_DEST_MENU\">a</shortcut>"
           "<registry hive=\"HKLM\"/>" + kTail},
      {"unknown element", kHead + kFiles + "<extra/>" + kTail},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    WriteLog(test_case.text);
    InstallStatus loaded;
    EXPECT_FALSE(InstallLog::Load(&loaded, log_path_));
  }

  InstallStatus loaded;
  // A log file that does not exist also fails to load.
  EXPECT_FALSE(InstallLog::Load(
      &loaded, temp_dir_.GetPath().Append(L"missing.xml").value()));
}

TEST_F(InstallStatusTest, RefusesUnusablePaths) {
  InstallStatus status;
  status.files = {base::FilePath(L"a.exe")};
  // The saved log makes the file URL and the ".." form name an existing file. Their refusal
  // therefore comes from the form of the path, not from a missing log.
  ASSERT_TRUE(InstallLog::Save(status, log_path_));
  base::FilePath folder = temp_dir_.GetPath();
  const base::string16 kPaths[] = {
      base::string16(kInstallStatusFileName),
      folder.Append(L"sub\\..").Append(kInstallStatusFileName).value(),
      L"file:///" + log_path_,
  };
  for (const base::string16& path : kPaths) {
    SCOPED_TRACE(path);
    InstallStatus loaded;
    EXPECT_FALSE(InstallLog::Load(&loaded, path));
    EXPECT_FALSE(InstallLog::Save(status, path));
  }
}

TEST(RecordRegistryValueTest, MergesKeysIgnoringCase) {
  RegistryKeyList keys;
  // The embedded NUL cuts the REG_SZ data to "abc", even though sizeof covers every character.
  const wchar_t kText[] = L"abc\0def";
  RecordRegistryValue(&keys, L"Software\\Brivo", L"a", kText, REG_SZ,
                      sizeof(kText), 1);
  RecordRegistryValue(&keys, L"Software\\Other", L"b", nullptr, REG_NONE, 0,
                      0);
  // Both later spellings merge into the first key ignoring case. The key keeps its first spelling,
  // the clean level rises from 1 to 3, and the later level 2 does not lower it.
  RecordRegistryValue(&keys, L"SOFTWARE\\brivo", L"c", kText, REG_SZ,
                      sizeof(kText), 3);
  RecordRegistryValue(&keys, L"software\\BRIVO", L"d", kText, REG_SZ,
                      sizeof(kText), 2);
  // A deletion records nothing.
  RecordRegistryValue(&keys, L"Software\\New", L"e", nullptr, -1, 0, 5);

  // Two keys remain: the deletion added none, and the REG_NONE value with null data still created
  // its own key.
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ("Software\\Brivo", keys[0].path);
  EXPECT_EQ(3, keys[0].clean_level);
  ASSERT_EQ(3u, keys[0].values.size());
  EXPECT_EQ("a", keys[0].values[0].name);
  EXPECT_EQ("c", keys[0].values[1].name);
  EXPECT_EQ("d", keys[0].values[2].name);
  EXPECT_EQ("REG_SZ", keys[0].values[0].type);
  EXPECT_EQ("abc", keys[0].values[0].data);
  EXPECT_EQ("REG_NONE", keys[1].values[0].type);
}

TEST(RecordRegistryValueTest, EncodesDataByType) {
  const uint8_t kBinary[] = {0x01, 0x02};
  const uint8_t kBinaryWide[] = {0x0a, 0xff, 0x00};
  const DWORD kDword = 255;
  // This string has no terminating NUL, so encoding stops at |size| and yields the UTF-8 of both
  // characters.
  const wchar_t kUnterminated[] = {L'x', L'\xE9'};
  const wchar_t kExpand[] = L"%TEMP%\\b";
  const uint64_t kQword = 7;
  const struct {
    int type;
    const void* data;
    DWORD size;
    const char* expected;
  } kCases[] = {
      {REG_BINARY, kBinary, sizeof(kBinary), "01,02"},
      {REG_BINARY, kBinaryWide, sizeof(kBinaryWide), "0a,ff,00"},
      {REG_BINARY, nullptr, 0, ""},
      {REG_DWORD, &kDword, sizeof(kDword), "000000ff"},
      {REG_SZ, kUnterminated, sizeof(kUnterminated), "x\xC3\xA9"},
      {REG_EXPAND_SZ, kExpand, sizeof(kExpand), "%TEMP%\\b"},
      {REG_QWORD, &kQword, sizeof(kQword), ""},
      {REG_MULTI_SZ, kExpand, sizeof(kExpand), ""},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.expected);
    EXPECT_EQ(test_case.expected,
              EncodeRegistryData(test_case.type, test_case.data,
                                 test_case.size));
  }
  EXPECT_EQ("REG_QWORD", GetRegistryTypeName(REG_QWORD));
  EXPECT_EQ("REG_RESOURCE_REQUIREMENTS_LIST", GetRegistryTypeName(10));
  // 12 lies past REG_QWORD, so it has no name.
  EXPECT_EQ("", GetRegistryTypeName(12));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
