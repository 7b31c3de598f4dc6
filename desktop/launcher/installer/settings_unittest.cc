/*
 * Tests the installer settings on the test's message loop. Each fixture case builds a command
 * line, constructs Settings from it and, through MakeSettings, waits for the first folder status
 * before checking flags, operation and the switches ToCommandLine hands the backend. The state the
 * settings read is laid down first: an installation status file and prefs in a temporary folder, a
 * last-path value in the registry, and fake drives for the standalone default. The Observer counts
 * notifications and is how the fixture waits for an asynchronous status read. ParseBoolSwitch is
 * checked on its own from a table of values.
 */
#include "desktop/launcher/installer/settings.h"

#include <objbase.h>
#include <shlwapi.h>

#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/features/feature_list.h"
#include "base/json/json_writer.h"
#include "base/synchronization/lock.h"
#include "base/values.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/drives.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/stats_sender/stats.h"
#include "desktop/product/feature_table.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// Counts notifications and ends the run loop at the next OnPathChanged.
class Observer : public SettingsObserver {
 public:
  // Counts only; these never end a wait, so a test that waits must expect an OnPathChanged.
  void OnSettingsChanged() override { ++settings_changed; }
  void OnLanguageChanged() override { ++language_changed; }
  void OnPathChanged() override {
    ++path_changed;
    // A null run_loop means no wait is under way, so a notification outside WaitForPath is only
    // counted.
    if (run_loop)
      run_loop->Quit();
  }

  // Runs until the next OnPathChanged.
  void WaitForPath() {
    base::RunLoop loop;
    // Published before Run so the OnPathChanged delivered from inside the loop can quit it; the
    // loop lives on this call's stack.
    run_loop = &loop;
    loop.Run();
    // Cleared after Run returns, because the loop dies with this frame and a later notification
    // must not reach it.
    run_loop = nullptr;
  }

  int settings_changed = 0;
  int language_changed = 0;
  int path_changed = 0;
  base::RunLoop* run_loop = nullptr;
};

// Worked cases for the header's rule: " 3" and "-1" count as numbers, "1abc" reads its leading 1,
// and a number too long for any integer still reads as nonzero. "0x1" counts as 0, and "yes "
// fails the word match because of its trailing space.
TEST(ParseBoolSwitchTest, Values) {
  const struct {
    const wchar_t* value;
    bool expected;
  } kCases[] = {
      {L"yes", true},   {L"YES", true},   {L"True", true},  {L"1", true},
      {L"2", true},     {L"007", true},   {L"-1", true},    {L" 3", true},
      {L"1abc", true},  {L"99999999999999999999", true},    {L"", false},
      {L"0", false},    {L"000", false},  {L"no", false},   {L"off", false},
      {L"false", false}, {L"y", false},   {L"yes ", false}, {L"0x1", false},
      {L"abc1", false}, {L"-", false},    {L"\x4e00", false},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.value);
    EXPECT_EQ(test_case.expected, ParseBoolSwitch(test_case.value));
  }
}

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // COM is initialized apartment-threaded on the test thread for each test and released in
    // TearDown, so the settings code runs inside an apartment.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    // Only a path here; tests that need it on disk create it, so by default it names a folder that
    // does not exist yet.
    folder_ = temp_dir_.GetPath().Append(L"Brivo");
  }

  void TearDown() override { ::CoUninitialize(); }

  // Settings for |switches| (a command line without program) installing
  // into the folder its "installfolder" names, once that folder's status
  // arrived.
  std::unique_ptr<Settings> MakeSettings(const base::string16& switches,
                                         bool uninstall = false,
                                         bool silent = false,
                                         bool autoupdate = false) {
    // Kept in a member because Settings holds a reference to the command line rather than its own
    // copy.
    command_line_.reset(new base::CommandLine(base::CommandLine::NO_PROGRAM));
    // ParseFromString takes its first token as the program, hence the placeholder before the
    // switches.
    command_line_->ParseFromString(L"installer.exe " + switches);
    std::unique_ptr<Settings> settings(new Settings(
        uninstall, silent, autoupdate,
        command_line_->GetSwitchValuePath("installfolder"),
        command_line_->HasSwitch("replacemorvaninstallation"),
        *command_line_));
    // Added after construction, so the observer sees the OnPathChanged of the fetch the
    // constructor started; waiting only while a fetch is in flight keeps settings that start none
    // from blocking.
    settings->AddObserver(&observer_);
    if (settings->fetching_status())
      observer_.WaitForPath();
    return settings;
  }

  static std::wstring BackendSwitches(const Settings& settings,
                                      bool suppress_launch = false) {
    // No program, so GetArgumentsString returns the switches alone, in the order ToCommandLine
    // appended them.
    base::CommandLine out(base::CommandLine::NO_PROGRAM);
    settings.ToCommandLine(&out, suppress_launch);
    return out.GetArgumentsString();
  }

  void WriteInstallation(const InstallStatus& log) {
    ASSERT_TRUE(base::CreateDirectory(folder_));
    // A status file in the folder is what makes the following tests read it as an existing
    // installation.
    ASSERT_TRUE(
        InstallLog::Save(log, folder_.Append(L"installation_status.xml").value()));
  }

  base::AtExitManager exit_manager_;
  base::MessageLoop message_loop_;
  base::ScopedTempDir temp_dir_;
  base::FilePath folder_;
  std::unique_ptr<base::CommandLine> command_line_;
  Observer observer_;
};

TEST_F(SettingsTest, FromCommandLine) {
  // Quoted so a path with spaces stays one switch value.
  const base::string16 folder = L" --installfolder=\"" + folder_.value() + L"\"";
  // The flags in the order: all users, copy only, single profile, default
  // browser, desktop, start menu, quick launch, pinned, import, brivo stats,
  // installer stats, launch.
  const struct {
    const wchar_t* switches;
    const char* flags;
  } kCases[] = {
      // Defaults: the user is an administrator, the build is Stable, the
      // system Windows 7 (no quick launch) where pinning works.
      {L"", "100111011111"},
      {L"--allusers=0 --setdefaultbrowser=no", "000011011111"},
      {L"--allusers=1 --copyonly=1", "011000001111"},
      {L"--copyonly=YES --singleprofile=0", "010000001111"},
      {L"--enable-stats=0", "100111011001"},
      {L"--enable-stats=0 --enable-installer-stats=1", "100111011011"},
      {L"--enable-installer-stats=0 --enable-stats=1", "100111011101"},
      {L"--desktopshortcut --startmenushortcut=off --quicklaunchshortcut=2 "
       L"--pintotaskbar=false",
       "100100101111"},
      {L"--import-browser-data=0 --launchbrowser=0", "100111010110"},
      {L"--launchbrivo=1 --launchbrowser=0", "100111011111"},
      {L"--singleprofile=true --allusers=garbage", "001111011111"},
      {L"--copyonly=0 --unknown-switch=1 -x /y=z", "100111011111"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.switches);
    std::unique_ptr<Settings> settings =
        MakeSettings(test_case.switches + folder);
    const Settings& s = *settings;
    std::string flags;
    // One character per flag, in the order the table comment gives.
    for (bool flag : {s.all_users(), s.copy_only(), s.single_profile(),
                      s.default_browser(), s.desktop_shortcut(),
                      s.start_menu_shortcut(), s.quick_launch_shortcut(),
                      s.pinned_shortcut(), s.import_browser_data(),
                      s.enable_brivo_stats(), s.enable_installer_stats(),
                      s.launch_brivo()}) {
      flags += flag ? '1' : '0';
    }
    // Examples: "--allusers=1 --copyonly=1" gives 011000001111, with copy-only clearing all-users,
    // default browser and every shortcut, and single profile on unless --singleprofile says
    // otherwise. A bare --desktopshortcut reads as the empty value and turns the shortcut off.
    // --enable-stats=0 also turns installer stats off unless --enable-installer-stats is given, in
    // either order. --launchbrivo wins over --launchbrowser.
    EXPECT_EQ(test_case.flags, flags);
    // No case here has an installation in the folder, so each run is a fresh install.
    EXPECT_EQ(Settings::OPERATION_INSTALL, s.operation());
  }
}

TEST_F(SettingsTest, ToCommandLineOrder) {
  std::unique_ptr<Settings> settings = MakeSettings(
      L"--v=1 --temp-folder=C:\\t --initial-pid=12 --language=de "
      L"--profile-folder=D:\\p --server-tracking-data=C:\\t\\data "
      L"--import-session=1 --allusers=0 --installfolder=\"" +
      folder_.value() + L"\"");
  // The output order is set by ToCommandLine, not the input: --initial-pid, --temp-folder and --v
  // come right after --backend, and --server-tracking-data and --import-session come last. Paths
  // come back quoted, and suppress_launch forces --launchbrivo=0.
  EXPECT_EQ(L"--backend --initial-pid=12 --temp-folder=\"C:\\t\" --v=1 "
            L"--install --import-browser-data=1 --enable-stats=1 "
            L"--enable-installer-stats=1 --launchbrivo=0 --installfolder=\"" +
                folder_.value() +
                L"\" --profile-folder=\"D:\\p\" --language=de --singleprofile=0 "
                L"--copyonly=0 --allusers=0 --setdefaultbrowser=1 "
                L"--startmenushortcut=1 --desktopshortcut=1 "
                L"--quicklaunchshortcut=0 --pintotaskbar=1 "
                L"--server-tracking-data=\"C:\\t\\data\" --import-session=1",
            BackendSwitches(*settings, true));

  // Copy-only leaves out the mode and shortcut switches.
  settings = MakeSettings(L"--silent --copyonly=1 --installfolder=\"" +
                              folder_.value() + L"\"",
                          false, true, true);
  // --silent and --autoupdate come from the constructor arguments passed as true. An empty profile
  // folder still yields a bare --profile-folder, and with no --language the language is en.
  EXPECT_EQ(L"--backend --silent --install --autoupdate "
            L"--import-browser-data=1 --enable-stats=1 "
            L"--enable-installer-stats=1 --launchbrivo=1 --installfolder=\"" +
                folder_.value() +
                L"\" --profile-folder --language=en --singleprofile=1 "
                L"--copyonly=1",
            BackendSwitches(*settings));
}

// Feeding the backend's switches back in must reproduce them exactly, so no setting is lost or
// altered on its way to the backend process.
TEST_F(SettingsTest, RoundTripThroughTheBackendCommandLine) {
  const wchar_t* const kSwitches[] = {
      L"",
      L"--allusers=0 --desktopshortcut=0 --enable-stats=0",
      L"--copyonly=1 --launchbrowser=0",
      L"--singleprofile=1 --setdefaultbrowser=0 --pintotaskbar=0 "
      L"--quicklaunchshortcut=1 --import-browser-data=no",
      L"--enable-stats=0 --enable-installer-stats=1 --language=fr",
      L"--initial-pid=7 --temp-folder=\"C:\\a b\" --v=2",
  };
  for (const wchar_t* switches : kSwitches) {
    SCOPED_TRACE(switches);
    std::unique_ptr<Settings> front = MakeSettings(
        base::string16(switches) + L" --installfolder=\"" + folder_.value() +
        L"\"");
    const std::wstring backend_switches = BackendSwitches(*front);
    // The backend switches already carry --installfolder, so the second settings fetch the same
    // folder's status.
    std::unique_ptr<Settings> backend = MakeSettings(backend_switches);
    EXPECT_EQ(backend_switches, BackendSwitches(*backend));
    EXPECT_EQ(front->install_folder(), backend->install_folder());
  }
}

TEST_F(SettingsTest, ExistingInstallationOverridesDefaults) {
  // all_users false plus a listed brivo.exe, and prefs below turning stats off, make folder_ an
  // existing current-user installation.
  InstallStatus log;
  log.path = folder_.value();
  log.all_users = false;
  log.files.push_back(base::FilePath(L"brivo.exe"));
  WriteInstallation(log);
  const std::string prefs = "{\"enable_stats\": false}";
  // WriteFile returns the byte count written, compared against the whole JSON string.
  ASSERT_EQ(static_cast<int>(prefs.size()),
            base::WriteFile(folder_.Append(L"installer_prefs.json"),
                            prefs.data(), static_cast<int>(prefs.size())));

  // No desktop shortcut in the installation and no switch: it stays off;
  // the switch given for the start menu wins.
  std::unique_ptr<Settings> settings = MakeSettings(
      L"--startmenushortcut=1 --installfolder=\"" + folder_.value() + L"\"");
  // A status file present turns the run into an upgrade. The prefs' enable_stats false turns off
  // both kinds of statistics, while import_browser_data keeps its default.
  EXPECT_EQ(Settings::OPERATION_UPGRADE, settings->operation());
  EXPECT_FALSE(settings->all_users());
  EXPECT_FALSE(settings->desktop_shortcut());
  EXPECT_TRUE(settings->start_menu_shortcut());
  EXPECT_FALSE(settings->enable_brivo_stats());
  EXPECT_FALSE(settings->enable_installer_stats());
  EXPECT_TRUE(settings->import_browser_data());
  // An upgrade keeps its mode.
  EXPECT_FALSE(settings->SetAllUsers(true));
  EXPECT_FALSE(settings->SetCopyOnly(true));
  // As an upgrade, the backend gets no --singleprofile, --copyonly or --allusers. Quick launch and
  // pinning are off, like the desktop shortcut the installation lacks.
  EXPECT_EQ(L"--backend --install --import-browser-data=1 --enable-stats=0 "
            L"--enable-installer-stats=0 --launchbrivo=1 --installfolder=\"" +
                folder_.value() +
                L"\" --profile-folder --language=en --setdefaultbrowser=1 "
                L"--startmenushortcut=1 --desktopshortcut=0 "
                L"--quicklaunchshortcut=0 --pintotaskbar=0",
            BackendSwitches(*settings));
}

TEST_F(SettingsTest, UninstallCommandLine) {
  InstallStatus log;
  log.path = folder_.value();
  log.files.push_back(base::FilePath(L"brivo.exe"));
  WriteInstallation(log);
  base::FilePath real_exe_folder;
  // With no --installfolder, the uninstall's folder comes out as DIR_EXE. DIR_EXE therefore points
  // at the fake installation while the settings are made, and is restored before any check can
  // fail.
  ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &real_exe_folder));
  ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, folder_));
  std::unique_ptr<Settings> settings = MakeSettings(
      L"--uninstall --deleteuserprofile=yes --initial-pid=3 --v=1 "
      L"--allusers=1 --import-session=1",
      true, true);
  ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, real_exe_folder));
  EXPECT_EQ(Settings::OPERATION_UNINSTALL, settings->operation());
  EXPECT_EQ(folder_, settings->install_folder());
  // An uninstall hands the backend only the run switches, --uninstall and the profile choice;
  // --allusers and --import-session are dropped, and yes becomes 1.
  EXPECT_EQ(L"--backend --silent --initial-pid=3 --v=1 --uninstall "
            L"--deleteuserprofile=1",
            BackendSwitches(*settings));
}

TEST_F(SettingsTest, InvalidFoldersReportTheirPathAndStayIdle) {
  // Relative, longer than MAX_PATH, reserved device names with and without an extension, a drive
  // and a share expected to be absent, and a character Windows forbids in names.
  const base::string16 kFolders[] = {
      L"relative\\Brivo",
      L"C:\\" + base::string16(260, L'a'),
      L"C:\\Brivo\\nul",
      L"C:\\Brivo\\COM1.txt",
      L"Q:\\Brivo",
      L"\\\\nowhere-server\\share\\Brivo",
      L"C:\\Bri<vo",
  };
  std::unique_ptr<Settings> settings =
      MakeSettings(L"--installfolder=\"" + folder_.value() + L"\"");
  ASSERT_EQ(Settings::OPERATION_INSTALL, settings->operation());
  for (const base::string16& folder : kFolders) {
    SCOPED_TRACE(folder);
    ScopedLogCaptureForTesting capture;
    // Level -1 messages reach the capture only while the minimum level is lowered; it is put back
    // right after the wait.
    logging::SetMinLogLevel(-1);
    settings->SetInstallFolder(folder);
    observer_.WaitForPath();
    logging::SetMinLogLevel(0);
    // The status keeps the path as given even though the operation drops to NONE.
    EXPECT_EQ(Settings::OPERATION_NONE, settings->operation());
    EXPECT_EQ(folder, settings->install_folder().value());
    EXPECT_TRUE(capture.Contains(-1, "Invalid install folder"));
    // No backend is told to install anywhere.
    EXPECT_EQ(L"--backend", BackendSwitches(*settings));
  }
}

// The language asked for is the one chosen when it is there; only one that
// is missing is reported, under its own code.
TEST_F(SettingsTest, ReportsOnlyAMissingLanguageAskedFor) {
  const struct {
    const wchar_t* switches;
    const wchar_t* chosen;  // Null: the user's language.
    const char* reported;   // Null: nothing reported.
  } kCases[] = {
      {L"", nullptr, nullptr},
      {L"--language=en ", L"en", nullptr},
      {L"--language=de ", L"de", nullptr},
      {L"--language=xx ", nullptr, "xx"},
  };
  const std::string kMissing = "Language not in the available languages list";
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.switches);
    ScopedLogCaptureForTesting capture;
    std::unique_ptr<Settings> settings = MakeSettings(
        base::string16(test_case.switches) + L"--installfolder=\"" +
        folder_.value() + L"\"");
    if (test_case.chosen) {
      EXPECT_EQ(test_case.chosen, settings->install_language());
    }
    std::vector<std::string> reported;
    for (const auto& line : capture.lines()) {
      if (line.message.find(kMissing) != std::string::npos)
        reported.push_back(line.message);
    }
    if (test_case.reported) {
      ASSERT_EQ(1u, reported.size());
      // The code follows a colon and a space, so --language=xx yields one line whose message part,
      // after substr drops the log prefix, ends in ": xx".
      EXPECT_EQ(kMissing + ": " + test_case.reported,
                reported[0].substr(reported[0].find(kMissing)));
    } else {
      // reported[0] is streamed only when the expectation fails, that is, when the vector is not
      // empty.
      EXPECT_TRUE(reported.empty()) << reported[0];
    }
  }
}

TEST_F(SettingsTest, OnlyTheLastChosenFolderCounts) {
  std::unique_ptr<Settings> settings =
      MakeSettings(L"--installfolder=\"" + folder_.value() + L"\"");
  // Taken after the first status arrived, so only later deliveries are compared.
  const int changes = observer_.path_changed;
  // The same folder again starts nothing.
  settings->SetInstallFolder(folder_);
  // A folder equal to the current one returns without fetching.
  EXPECT_FALSE(settings->fetching_status());

  // Two folders in a row: only the second status arrives.
  const base::FilePath first = temp_dir_.GetPath().Append(L"first");
  const base::FilePath second = temp_dir_.GetPath().Append(L"second");
  settings->SetInstallFolder(first);
  // Choosing first again drops the first read and starts another; choosing second drops that one
  // too, leaving only the read for second in flight.
  settings->SetInstallFolder(first);
  settings->SetInstallFolder(second);
  observer_.WaitForPath();
  EXPECT_EQ(second, settings->install_folder());
  EXPECT_FALSE(settings->fetching_status());
  // Had the first fetch's reply been taken, the wait would have ended there.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(second, settings->install_folder());
  EXPECT_EQ(changes + 1, observer_.path_changed);
}

TEST_F(SettingsTest, SettersAndModes) {
  std::unique_ptr<Settings> settings =
      MakeSettings(L"--installfolder=\"" + folder_.value() + L"\"");
  Observer second;
  // Added twice; the single settings_changed below shows one delivery per change.
  settings->AddObserver(&second);
  settings->AddObserver(&second);
  EXPECT_TRUE(settings->SetImportBrowserData(false));
  EXPECT_EQ(1, second.settings_changed);
  // Deleting the profile is refused in this install run.
  EXPECT_FALSE(settings->SetDeleteProfile(true));

  // Standalone turns on copy-only and single profile and clears all-users; the setters of what
  // copy-only cleared are then refused.
  EXPECT_TRUE(settings->SetMode(Settings::MODE_STANDALONE));
  EXPECT_TRUE(settings->copy_only());
  EXPECT_TRUE(settings->single_profile());
  EXPECT_FALSE(settings->all_users());
  EXPECT_FALSE(settings->SetAllUsers(true));
  EXPECT_FALSE(settings->SetDefaultBrowser(true));
  // Leaving standalone clears copy-only and single profile but does not restore all-users; only
  // MODE_ALL_USERS sets it.
  EXPECT_TRUE(settings->SetMode(Settings::MODE_CURRENT_USER));
  EXPECT_FALSE(settings->copy_only());
  EXPECT_FALSE(settings->single_profile());
  EXPECT_FALSE(settings->all_users());
  EXPECT_TRUE(settings->SetMode(Settings::MODE_ALL_USERS));
  EXPECT_TRUE(settings->all_users());
  // 3 is past MODE_STANDALONE, so it is rejected.
  EXPECT_FALSE(settings->SetMode(3));

  settings->SetLanguage(L"de");
  EXPECT_EQ(L"de", settings->install_language());
  EXPECT_EQ(1, second.language_changed);
  settings->SetLanguage(L"xx");
  // A language that is not available falls back to en rather than keeping de.
  EXPECT_EQ(L"en", settings->install_language());

  const int second_changes = second.settings_changed;
  settings->RemoveObserver(&second);
  EXPECT_TRUE(settings->SetImportBrowserData(true));
  EXPECT_EQ(second_changes, second.settings_changed);
  // Frozen: flag setters and SetMode return false, SetInstallFolder starts no fetch, and no
  // notification is sent.
  settings->set_changeable(false);
  const int changes = observer_.settings_changed;
  EXPECT_FALSE(settings->SetImportBrowserData(true));
  EXPECT_FALSE(settings->SetMode(Settings::MODE_STANDALONE));
  settings->SetInstallFolder(temp_dir_.GetPath().value());
  EXPECT_FALSE(settings->fetching_status());
  EXPECT_EQ(changes, observer_.settings_changed);
}

TEST_F(SettingsTest, DefaultFolders) {
  const base::string16 key = GetProductRegistryKey();
  base::win::RegKey reg(HKEY_CURRENT_USER, key.c_str(), KEY_SET_VALUE);
  ASSERT_TRUE(reg.Valid());
  ASSERT_TRUE(base::CreateDirectory(folder_));
  // Written with two trailing backslashes; it is read back as folder_ without them.
  ASSERT_EQ(ERROR_SUCCESS, reg.WriteValue(L"Last Stable Install Path",
                                          (folder_.value() + L"\\\\").c_str()));
  std::unique_ptr<Settings> settings = MakeSettings(L"--allusers=1");
  EXPECT_EQ(folder_, settings->registry_install_folder());
  // With --allusers=1 and no --installfolder, the registry folder becomes the install folder.
  EXPECT_EQ(folder_, settings->install_folder());

  // A value that is not an existing absolute folder is ignored.
  for (const wchar_t* value : {L"relative", L"C:\\missing\\Brivo", L""}) {
    ASSERT_EQ(ERROR_SUCCESS,
              reg.WriteValue(L"Last Stable Install Path", value));
    settings = MakeSettings(L"--allusers=1");
    EXPECT_TRUE(settings->registry_install_folder().empty());
  }
  // Removed so later settings and runs start without a remembered path.
  ASSERT_EQ(ERROR_SUCCESS, reg.DeleteValue(L"Last Stable Install Path"));

  base::FilePath program_files;
  ASSERT_TRUE(base::PathService::Get(base::DIR_PROGRAM_FILES, &program_files));
  // With neither registry nor command line folder, the all-users default is Brivo under Program
  // Files; below, the current-user default is Brivo under the user programs folder and copy-only
  // uses the default standalone drive.
  EXPECT_EQ(program_files.Append(L"Brivo"),
            settings->GetDefaultInstallFolder(true, true));
  settings = MakeSettings(L"--allusers=0");
  base::FilePath programs;
  ASSERT_TRUE(GetUserProgramsFolder(&programs));
  EXPECT_EQ(programs.Append(L"Brivo"), settings->install_folder());
  settings = MakeSettings(L"--copyonly=1");
  EXPECT_EQ(settings->default_standalone_drive().Append(L"Brivo"),
            settings->install_folder());
}

TEST_F(SettingsTest, WriteStats) {
  const std::string folder_json = base::WideToUTF8(folder_.value());
  // Each pass builds an autoupdate current-user install into folder_; only the pass with the
  // features registered adds the three extra ui entries.
  for (bool ui_stats : {false, true}) {
    SCOPED_TRACE(ui_stats);
    base::AtExitManager features_scope;
    if (ui_stats)
      FeatureFlagTable::Get().RegisterInstallerFeatures(
          base::FeatureList::GetInstance());
    std::unique_ptr<Settings> settings = MakeSettings(
        L"--allusers=0 --installfolder=\"" + folder_.value() + L"\"", false,
        false, true);
    base::DictionaryValue document;
    base::Lock lock;
    // The dotted prefix nests the keys under "ui" with initial_ before each name, while autoupdate
    // lands at the top level.
    settings->WriteStats("ui.initial_",
                         Stats(&document, &lock, base::TimeTicks::Now()));
    std::string json;
    ASSERT_TRUE(base::JSONWriter::Write(document, &json));
    EXPECT_EQ(ui_stats
                  ? "{\"autoupdate\":true,\"ui\":{\"initial_installation_mode\":"
                    "\"current_user\",\"initial_installation_operation\":"
                    "\"installing\",\"initial_make_default\":false,"
                    "\"initial_using_default_installation_folder\":false,"
                    "\"initial_using_privileged_installation_folder\":false}}"
                  : "{\"autoupdate\":true,\"ui\":{\"initial_installation_mode\":"
                    "\"current_user\",\"initial_installation_operation\":"
                    "\"installing\"}}",
              json);
  }

  // A frozen run that never received a status.
  std::unique_ptr<Settings> settings =
      MakeSettings(L"--copyonly=1 --installfolder=C:\\Brivo\\nul");
  base::DictionaryValue document;
  base::Lock lock;
  // An empty prefix writes the keys at the top level; copy-only reports standalone and the
  // rejected folder's operation reports invalid.
  settings->WriteStats("", Stats(&document, &lock, base::TimeTicks::Now()));
  std::string mode, operation;
  EXPECT_TRUE(document.GetString("installation_mode", &mode));
  EXPECT_EQ("standalone", mode);
  EXPECT_TRUE(document.GetString("installation_operation", &operation));
  EXPECT_EQ("invalid", operation);
}

// Drives A to E: A is not there, B is not ready, C is fixed, D removable,
// E a CD-ROM; |types| overrides the kinds.
class FakeDrives : public Drives {
 public:
  DWORD GetLogicalDriveMask() override { return mask; }
  UINT GetDriveType(const base::string16& root) override {
    // Indexed from A, so only roots A to E may be asked for.
    return types[root[0] - L'A'];
  }
  bool IsReady(wchar_t letter) override { return letter != L'B'; }

  // Bits 1 to 4 set, for B to E, leaving A out of the mask.
  DWORD mask = 0x1E;
  UINT types[5] = {DRIVE_NO_ROOT_DIR, DRIVE_REMOVABLE, DRIVE_FIXED,
                   DRIVE_REMOVABLE, DRIVE_CDROM};
};

TEST_F(SettingsTest, DefaultStandaloneDrive) {
  FakeDrives drives;
  ScopedDrivesForTesting scoped_drives(&drives);
  std::unique_ptr<Settings> settings = MakeSettings(L"--copyonly=1");
  // B is removable but not ready and is skipped, so removable D is chosen over fixed C.
  EXPECT_EQ(L"D:\\", settings->default_standalone_drive().value());
  drives.types[3] = DRIVE_REMOTE;
  drives.types[4] = DRIVE_REMOTE;
  settings = MakeSettings(L"--copyonly=1");
  // D stays the choice when D and E are both remote.
  EXPECT_EQ(L"D:\\", settings->default_standalone_drive().value());
  drives.types[3] = DRIVE_CDROM;
  drives.types[4] = DRIVE_CDROM;
  settings = MakeSettings(L"--copyonly=1");
  // With D and E as CD-ROMs, the fixed C is used.
  EXPECT_EQ(L"C:\\", settings->default_standalone_drive().value());
  drives.mask = 0;
  settings = MakeSettings(L"--copyonly=1");
  // An empty mask falls back to A:\.
  EXPECT_EQ(L"A:\\", settings->default_standalone_drive().value());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
