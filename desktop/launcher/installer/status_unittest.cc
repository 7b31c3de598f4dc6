/*
 * Tests Status::Init against real folders in a temporary directory. Each test writes install logs,
 * shortcuts, prefs files and INI files, runs Init, and checks the accessors and the verbose log
 * lines. The fixture initialises COM in SetUp, as the shortcut APIs need, and turns on verbose
 * logging so the VLOG(1) lines can be captured. CdRomDrives stands in for the drive lookup to
 * reach the CD-ROM branch. The cases cover path rejection, install-state derivation, and which
 * prefs source wins for current and legacy installations.
 */
#include "desktop/launcher/installer/status.h"

#include <objbase.h>
#include <shlwapi.h>

#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "base/win/shortcut.h"
#include "desktop/launcher/installer/service/drives.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// Every drive is a CD-ROM.
class CdRomDrives : public Drives {
 public:
  // Records every root it is asked about, so a test can check that the lookup happened exactly
  // once and with which root.
  UINT GetDriveType(const base::string16& root) override {
    roots.push_back(root);
    return DRIVE_CDROM;
  }
  std::vector<base::string16> roots;
};

class StatusTest : public testing::Test {
 protected:
  void SetUp() override {
    // Apartment-threaded COM is needed by the shell shortcut calls that Init and the tests make.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    folder_ = temp_dir_.GetPath().Append(L"Brivo");
    ASSERT_TRUE(base::CreateDirectory(folder_));
    // A minimum level of -1 lets VLOG(1) messages through, which the tests match on; TearDown
    // restores level 0.
    logging::SetMinLogLevel(-1);
  }

  void TearDown() override {
    logging::SetMinLogLevel(0);
    ::CoUninitialize();
  }

  void Write(const base::FilePath& path, const std::string& text) {
    // Creates the parent first, so callers can write into subfolders such as the profile
    // directory, and fails the test on a short write.
    ASSERT_TRUE(base::CreateDirectory(path.DirName()));
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())));
  }

  // The verbose lines of Init(path) that follow "Initializing status".
  std::string InitAndLog(Status* status, const base::FilePath& path) {
    ScopedLogCaptureForTesting capture;
    status->Init(path);
    std::string log;
    for (const auto& line : capture.lines())
      log += line.message + "\n";
    return log;
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath folder_;
};

// Each case hits a different early exit of Init. Only the last two are valid: a missing subpath
// resolves to its nearest existing ancestor, and an empty existing folder is valid but not an
// installation.
TEST_F(StatusTest, PathsThatHoldNoInstallation) {
  Write(folder_.Append(L"file.txt"), "x");
  const struct {
    base::string16 path;
    const char* line;
    bool valid;
    base::string16 folder;
  } kCases[] = {
      {L"", "Path is empty", false, L""},
      {L"C:\\a\\nul", "Path is not a valid Win32 path", false, L""},
      {L"C:\\a\\b.", "Path is not a valid Win32 path", false, L""},
      {L"C:\\" + base::string16(250, L'a'), "Path is not a valid Win32 path",
       false, L""},
      {L"relative\\Brivo", "Path is relative", false, L""},
      {folder_.Append(L"file.txt").value(), "Path is a file path", false, L""},
      {folder_.Append(L"file.txt\\x").value(),
       "Path is child of a file (invalid)", false, L""},
      {L"Q:\\nowhere\\Brivo",
       "Path is a root folder that's not valid(probably invalid drive letter)",
       false, L""},
      {folder_.Append(L"new\\sub").value(), "Path is valid", true,
       folder_.value()},
      {folder_.value(), "Path is not an existing installation", true,
       folder_.value()},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.path);
    Status status(false);
    std::string log = InitAndLog(&status, base::FilePath(test_case.path));
    EXPECT_NE(std::string::npos, log.find(test_case.line)) << log;
    EXPECT_EQ(test_case.valid, status.path_valid());
    EXPECT_EQ(test_case.folder, status.folder().value());
    EXPECT_FALSE(status.is_existing_installation());
    // Only valid paths have their write access checked (we run as an
    // administrator, so it is granted).
    EXPECT_EQ(test_case.valid, status.folder_access_ok());
    // No prefs are read in any of these cases, so the tri-state keeps its -1 default.
    EXPECT_EQ(-1, status.single_profile());
  }
}

TEST_F(StatusTest, NonWritableCdRom) {
  CdRomDrives drives;
  ScopedDrivesForTesting scoped_drives(&drives);
  Status status(false);
  // Q:\Brivo does not exist, so it cannot be written and the stub drive list is asked about "Q:\".
  std::string log = InitAndLog(&status, base::FilePath(L"Q:\\Brivo"));
  EXPECT_NE(std::string::npos, log.find("Path is to a non-writable CD-ROM"))
      << log;
  EXPECT_EQ(std::vector<base::string16>{L"Q:\\"}, drives.roots);
  EXPECT_FALSE(status.path_valid());

  // A writable folder is never taken for a CD-ROM.
  Status writable(false);
  // The CD-ROM stub is still in place, yet the writable temporary folder passes because the drive
  // is only asked about paths that cannot be written.
  writable.Init(folder_);
  EXPECT_TRUE(writable.path_valid());
}

TEST_F(StatusTest, ExistingInstallation) {
  const base::FilePath profile = temp_dir_.GetPath().Append(L"profile");
  InstallStatus log;
  log.path = folder_.value();
  log.version = "38.0.2220.62";
  log.all_users = false;
  log.shortcut_desktop = temp_dir_.GetPath().Append(L"Brivo.lnk").value();
  log.shortcut_menu = temp_dir_.GetPath().Append(L"menu\\Brivo.lnk").value();
  log.files.push_back(base::FilePath(L"brivo.exe"));
  // A machine key in a log marked for the current user is what makes the derived state all-users.
  RecordRegistryValue(&log.hklm_keys, L"Software\\Clients\\StartMenuInternet",
                      L"", L"BrivoStable", REG_SZ, 24, 1);
  ASSERT_TRUE(InstallLog::Save(
      log, folder_.Append(L"installation_status.xml").value()));
  Write(folder_.Append(L"brivo.exe"), "exe");
  Write(folder_.Append(L"launcher.exe"), "launcher");
  ASSERT_TRUE(base::CreateDirectory(temp_dir_.GetPath().Append(L"menu")));
  base::win::ShortcutProperties properties;
  properties.set_target(folder_.Append(L"brivo.exe"));
  // The desktop shortcut targets the main executable and the menu shortcut targets the launcher,
  // so only the desktop slot counts for the main executable.
  ASSERT_TRUE(base::win::CreateOrUpdateShortcutLink(
      base::FilePath(log.shortcut_desktop), properties,
      base::win::SHORTCUT_CREATE_ALWAYS));
  properties.set_target(folder_.Append(L"launcher.exe"));
  ASSERT_TRUE(base::win::CreateOrUpdateShortcutLink(
      base::FilePath(log.shortcut_menu), properties,
      base::win::SHORTCUT_CREATE_ALWAYS));
  // The embedded NUL checks that the tracking data is read as raw bytes, not cut at the first
  // zero.
  Write(folder_.Append(kTrackingDataFileName), std::string("t\0r", 3));
  std::string profile_path_json;
  // Doubles each backslash so the profile path is valid inside a JSON string.
  for (char c : base::WideToUTF8(profile.value())) {
    profile_path_json += c;
    if (c == '\\')
      profile_path_json += c;
  }
  // The "enable_stats" value is a string, so it reads as -1; the language "nb" is later replaced
  // by "de" from the profile's Local State.
  Write(folder_.Append(L"installer_prefs.json"),
        R"({"single_profile": false, "import_browser_data": true,
            "enable_stats": "yes", "language": "nb", "welcome-url": "w",
            "all-installer-experiments": ["installer-experiment-test@1"],
            "profile_path": ")" +
            profile_path_json + "\"}");
  Write(profile.Append(L"Local State"), R"({"intl": {"app_locale": "de"}})");
  // An old prefs file is not read when the new one is.
  Write(folder_.Append(L"brivoprefs_default.ini"),
        "[System]\r\nBrivo Product=2\r\nMulti User=0\r\n");

  Status status(false);
  ScopedLogCaptureForTesting capture;
  status.Init(folder_);
  EXPECT_TRUE(capture.Contains(logging::LOG_INFO,
                               "Test experiment was enabled in install folder."));
  EXPECT_TRUE(status.path_valid());
  EXPECT_TRUE(status.is_existing_installation());
  EXPECT_FALSE(status.has_legacy_log());
  // It wrote machine keys, so the installation is for all users.
  EXPECT_TRUE(status.install_status().all_users);
  EXPECT_FALSE(status.install_status().copy_only);
  EXPECT_TRUE(status.shortcut_found(Status::SHORTCUT_DESKTOP));
  EXPECT_TRUE(status.shortcut_found_for_main_executable(Status::SHORTCUT_DESKTOP));
  EXPECT_TRUE(status.shortcut_found(Status::SHORTCUT_START_MENU));
  EXPECT_FALSE(
      status.shortcut_found_for_main_executable(Status::SHORTCUT_START_MENU));
  EXPECT_FALSE(status.shortcut_found(Status::SHORTCUT_QUICK_LAUNCH));
  EXPECT_TRUE(status.folder_access_ok());
  EXPECT_FALSE(status.handles_http());
  // Compared with an explicit length so the NUL byte takes part in the comparison.
  EXPECT_EQ(std::string("t\0r", 3), status.tracking_data());
  EXPECT_EQ(0, status.single_profile());
  EXPECT_EQ(1, status.import_browser_data());
  EXPECT_EQ(-1, status.enable_stats());
  EXPECT_EQ(L"de", status.language());
  EXPECT_EQ("w", status.welcome_url());
  EXPECT_TRUE(status.experiments().IsEnabled("installer-experiment-test"));
  EXPECT_EQ(profile, status.profile_path());
  // The INI holds "Brivo Product=2", but it is skipped because the JSON prefs were read.
  EXPECT_EQ(-1, status.product_type());
}

// Each row gives the log's copy-only and all-users flags and what it registered, then the state
// Init derives; for example, copy-only with a machine key becomes not copy-only but all-users.
TEST_F(StatusTest, InstallStateFromTheLog) {
  const struct {
    bool copy_only;
    bool all_users;
    bool shortcut;
    bool user_key;
    bool machine_key;
    bool expected_copy_only;
    bool expected_all_users;
  } kCases[] = {
      {true, false, false, false, false, true, false},
      {true, true, false, false, false, true, false},
      {true, false, true, false, false, false, false},
      {true, false, false, false, true, false, true},
      {false, false, false, true, false, false, false},
      {false, false, false, false, true, false, true},
      {false, true, false, false, false, false, true},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(testing::Message()
                 << test_case.copy_only << test_case.all_users
                 << test_case.shortcut << test_case.user_key
                 << test_case.machine_key);
    InstallStatus log;
    log.path = folder_.value();
    log.copy_only = test_case.copy_only;
    log.all_users = test_case.all_users;
    log.files.push_back(base::FilePath(L"brivo.exe"));
    if (test_case.shortcut)
      log.shortcut_desktop = L"C:\\Brivo.lnk";
    if (test_case.user_key)
      RecordRegistryValue(&log.hkcu_keys, L"Software\\x", L"v", L"d", REG_SZ,
                          4, 0);
    if (test_case.machine_key)
      RecordRegistryValue(&log.hklm_keys, L"Software\\x", L"v", L"d", REG_SZ,
                          4, 0);
    ASSERT_TRUE(InstallLog::Save(
        log, folder_.Append(L"installation_status.xml").value()));
    Status status(false);
    status.Init(folder_);
    ASSERT_TRUE(status.is_existing_installation());
    EXPECT_EQ(test_case.expected_copy_only, status.install_status().copy_only);
    EXPECT_EQ(test_case.expected_all_users, status.install_status().all_users);
  }
}

// A folder with only the legacy log. Its JSON prefs are ignored, so single_profile and language
// come from the INI: "Multi User=0" gives 1, and the directory's base name gives "de".
TEST_F(StatusTest, LegacyInstallation) {
  InstallStatus log;
  log.path = folder_.value();
  log.copy_only = true;
  log.files.push_back(base::FilePath(L"brivo.exe"));
  ASSERT_TRUE(
      InstallLog::Save(log, folder_.Append(kLegacyInstallLogFileName).value()));
  Write(folder_.Append(L"installer_prefs.json"), R"({"single_profile": true})");
  Write(folder_.Append(L"brivoprefs_default.ini"),
        "[System]\r\nBrivo Product=2\r\nMulti User=0\r\n"
        "[User Prefs]\r\nLanguage Files Directory=C:\\x\\locale\\de\r\n");

  for (bool counts : {false, true}) {
    SCOPED_TRACE(counts);
    Status status(counts);
    status.Init(folder_);
    // Shortcuts and prefs are read either way; the constructor flag decides only the final value
    // of is_existing_installation().
    EXPECT_EQ(counts, status.is_existing_installation());
    EXPECT_TRUE(status.has_legacy_log());
    // Nothing registered: still a standalone copy.
    EXPECT_TRUE(status.install_status().copy_only);
    EXPECT_FALSE(status.install_status().all_users);
    EXPECT_EQ(2, status.product_type());
    EXPECT_EQ(1, status.single_profile());
    EXPECT_EQ(L"de", status.language());
  }

  // Values of other forms; a directory that filled the buffer was cut and
  // is ignored.
  const struct {
    std::string ini;
    int product_type;
    int single_profile;
    base::string16 language;
  } kCases[] = {
      {"[System]\r\nBrivo Product=3\r\nMulti User=1\r\n", 0, 0, L""},
      {"[System]\r\nBrivo Product=1\r\n", 1, -1, L""},
      {"[User Prefs]\r\nLanguage Files Directory=C:\\" + std::string(257, 'a') +
           "\r\n",
       0, -1, L""},
      {"[User Prefs]\r\nLanguage Files Directory=C:\\" + std::string(256, 'a') +
           "\r\n",
       0, -1, base::string16(256, L'a')},
  };
  // The legacy log is still present and Status(true) counts it, so each pass reads only the
  // rewritten INI; product type falls back to 0 when the key is missing or out of range.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.ini);
    Write(folder_.Append(L"brivoprefs_default.ini"), test_case.ini);
    Status status(true);
    status.Init(folder_);
    EXPECT_EQ(test_case.product_type, status.product_type());
    EXPECT_EQ(test_case.single_profile, status.single_profile());
    EXPECT_EQ(test_case.language, status.language());
  }
}

TEST_F(StatusTest, CorruptFilesLeaveTheDefaults) {
  // A truncated log fails to load, so the folder counts as valid but not as an installation.
  Write(folder_.Append(L"installation_status.xml"), "<install_log");
  Write(folder_.Append(L"installer_prefs.json"), "{\"single_profile\": tru");
  Status not_installed(false);
  not_installed.Init(folder_);
  EXPECT_FALSE(not_installed.is_existing_installation());
  EXPECT_TRUE(not_installed.path_valid());

  InstallStatus log;
  log.path = folder_.value();
  log.files.push_back(base::FilePath(L"brivo.exe"));
  ASSERT_TRUE(InstallLog::Save(
      log, folder_.Append(L"installation_status.xml").value()));
  // With a good log, the broken JSON makes ReadPrefs fail. The legacy INI path then runs but finds
  // no INI, so every tri-state stays -1 and the language stays empty.
  Status status(false);
  status.Init(folder_);
  EXPECT_TRUE(status.is_existing_installation());
  EXPECT_EQ(-1, status.single_profile());
  EXPECT_EQ(-1, status.import_browser_data());
  EXPECT_EQ(-1, status.enable_stats());
  EXPECT_TRUE(status.language().empty());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
