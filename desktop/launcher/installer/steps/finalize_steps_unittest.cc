/*
 * Tests the finalize steps in two ways. The pure helpers are called directly with tables of cases:
 * the default-browser decision, reinstall-command splitting, the survey address and command line,
 * and autoupdate task ids. FinalizeTest runs the whole installer through InstallerTest and checks
 * what it leaves in the registry, in the profile files and in command lines recorded by a stub
 * program. The stub is copied in place of the launcher, Internet Explorer or its reinstall
 * program, and writes its command line to "command_line.txt" beside itself as two-byte characters.
 * The Windows version a run sees is chosen by setting the fixture's windows_version_ before it.
 */
#include "desktop/launcher/installer/steps/finalize_steps.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "desktop/launcher/installer/installer_test_fixture.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/steps/autoupdate_task.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// On Windows 7 the row with second installer, silent and handles_http all set still expects true,
// because those three only count from Windows 10; the Windows 8.1 row shows the same for a second
// installer. On Windows 10 any one of them alone gives false, while not asked or copy-only gives
// false already on Windows 7.
TEST(FinalizeStepsTest, DefaultBrowserOnWindows10OnlyForAFirstRun) {
  using base::win::Version;
  const struct {
    Version version;
    bool asked, copy_only, second_installer, silent, handles_http;
    bool expected;
  } kCases[] = {
      {base::win::VERSION_WIN7, true, false, false, false, false, true},
      {base::win::VERSION_WIN7, false, false, false, false, false, false},
      {base::win::VERSION_WIN7, true, true, false, false, false, false},
      // Only Windows 10 and later skip it for these runs.
      {base::win::VERSION_WIN7, true, false, true, true, true, true},
      {base::win::VERSION_WIN8_1, true, false, true, false, false, true},
      {base::win::VERSION_WIN10, true, false, false, false, false, true},
      {base::win::VERSION_WIN10, true, false, true, false, false, false},
      {base::win::VERSION_WIN10, true, false, false, true, false, false},
      {base::win::VERSION_WIN10, true, false, false, false, true, false},
  };
  for (const auto& c : kCases) {
    // Streaming every input names the failing row, since the table rows carry no names.
    EXPECT_EQ(c.expected,
              ShouldMakeDefaultBrowser(c.version, c.asked, c.copy_only,
                                       c.second_installer, c.silent,
                                       c.handles_http))
        << c.version << c.asked << c.copy_only << c.second_installer
        << c.silent << c.handles_http;
  }
}

// The first row shows a quoted program ending at its closing quote, with the blank after it
// dropped so the parameters start at "-r"; the third splits "C:\ie.exe /show" at its first blank
// into "C:\ie.exe" and "/show".
TEST(FinalizeStepsTest, ReinstallCommandSplitsAtItsProgram) {
  const struct {
    const wchar_t* command;
    bool ok;
    const wchar_t* program;
    const wchar_t* parameters;
  } kCases[] = {
      {L"\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -r -x",
       true, L"C:\\Program Files\\Internet Explorer\\iexplore.exe", L"-r -x"},
      {L"\"C:\\a b\\ie.exe\"", true, L"C:\\a b\\ie.exe", L""},
      {L"C:\\ie.exe /show", true, L"C:\\ie.exe", L"/show"},
      {L"C:\\ie.exe", true, L"C:\\ie.exe", L""},
      {L"\"C:\\never closed", false, L"", L""},
  };
  for (const auto& c : kCases) {
    base::string16 program;
    base::string16 parameters;
    EXPECT_EQ(c.ok, SplitReinstallCommand(c.command, &program, &parameters))
        << c.command;
    // Outputs are compared only on success, so for the unclosed quote only the false result is
    // checked.
    if (c.ok) {
      EXPECT_EQ(c.program, program);
      EXPECT_EQ(c.parameters, parameters);
    }
  }
}

TEST(FinalizeStepsTest, SurveyAddressCarriesTheWelcomeQuery) {
  const struct {
    const char* welcome;
    const char* expected;
  } kCases[] = {
      {"", "https://s/?version=1.2&uuid=U-1"},
      {"https://w/welcome", "https://s/?version=1.2&uuid=U-1"},
      {"https://w/welcome?partner=x&y=1",
       "https://s/?version=1.2&uuid=U-1&partner=x&y=1"},
      // Not exactly one query part: nothing added.
      {"https://w/?a?b", "https://s/?version=1.2&uuid=U-1"},
      {"https://w/?", "https://s/?version=1.2&uuid=U-1"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected,
              MakeUninstallSurveyUrl("https://s/", "1.2", "U-1", c.welcome))
        << c.welcome;
  }
}

// The program is quoted: Internet Explorer lives under "Program Files".
TEST(FinalizeStepsTest, SurveyCommandLineIsQuoted) {
  // The same kind of address is passed bare on Windows 7 because it has no blank, while on Windows
  // 8 -private is added and the address holding a blank is quoted.
  const base::FilePath program_files(L"C:\\Program Files");
  EXPECT_EQ(
      L"\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" "
      L"https://s/?version=1&uuid=&a=b",
      MakeSurveyCommandLine(program_files, base::win::VERSION_WIN7,
                            "https://s/?version=1&uuid=&a=b"));
  EXPECT_EQ(
      L"\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -private "
      L"\"https://s/?q=a b\"",
      MakeSurveyCommandLine(program_files, base::win::VERSION_WIN8,
                            "https://s/?q=a b"));
}

// Appends the text of each WM_SETTINGCHANGE that carries a string to the vector whose address the
// test stores in the window's user data. The null check skips messages arriving before that
// pointer is set, and every message still goes on to the default procedure.
LRESULT CALLBACK RecordSettingChange(HWND window,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam) {
  if (message == WM_SETTINGCHANGE && lparam) {
    std::vector<base::string16>* received =
        reinterpret_cast<std::vector<base::string16>*>(
            ::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (received)
      received->push_back(reinterpret_cast<const wchar_t*>(lparam));
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The change reaches a top-level window with its text. A notification
// message cannot carry a string (the system refuses it), so the broadcast is
// sent with a time-out.
TEST(FinalizeStepsTest, RegistrationChangeReachesWindows) {
  // A one-pixel pop-up window of its own class is a top-level window, so a broadcast to
  // HWND_BROADCAST reaches it.
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = RecordSettingChange;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"BrivoSettingChangeRecorder";
  ASSERT_NE(0, ::RegisterClassW(&window_class));
  HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"", WS_POPUP,
                                  0, 0, 1, 1, nullptr, nullptr,
                                  window_class.hInstance, nullptr);
  ASSERT_TRUE(window);
  std::vector<base::string16> received;
  ::SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(&received));

  // The window belongs to this thread, so a sent message runs its procedure during the call and
  // the text is already recorded when the call returns.
  NotifyBrowserRegistrationChanged();
  EXPECT_EQ(std::vector<base::string16>{L"Software\\Clients\\StartMenuInternet"},
            received);

  received.clear();
  // As a counter-check, posting the same broadcast as a notification fails with
  // ERROR_MESSAGE_SYNC_ONLY and nothing arrives, so a string parameter needs a sent message.
  EXPECT_FALSE(::SendNotifyMessageW(
      HWND_BROADCAST, WM_SETTINGCHANGE, 0,
      reinterpret_cast<LPARAM>(L"Software\\Clients\\StartMenuInternet")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY), ::GetLastError());
  EXPECT_TRUE(received.empty());

  ::DestroyWindow(window);
  ::UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}

// The survey opens whatever the global storage holds: a UUID, a damaged
// fallback file, a value of another type, a mutex another process holds.
TEST(UninstallSurveyTest, OpensWithWhatTheStorageGives) {
  // OpenUninstallSurvey needs COM initialised on the calling thread; it is undone at the end of
  // the test.
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // A fake Program Files holding the stub as Internet Explorer is made current by overriding
  // DIR_PROGRAM_FILES, so the test can read the command line the survey was opened with. The
  // original path is saved first and restored at the end.
  const base::FilePath program_files = temp.GetPath().Append(L"Program Files");
  const base::FilePath ie = program_files.Append(L"Internet Explorer");
  ASSERT_TRUE(base::CreateDirectory(ie));
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH),
      ie.Append(L"iexplore.exe")));
  base::FilePath original;
  ASSERT_TRUE(base::PathService::Get(base::DIR_PROGRAM_FILES, &original));
  ASSERT_TRUE(base::PathService::Override(base::DIR_PROGRAM_FILES,
                                          program_files));
  const base::FilePath profile = temp.GetPath().Append(L"Profile");
  // The profile's storage file holds text that is not valid JSON, so every case also runs against
  // a damaged file.
  WriteText(profile.Append(L"au_global_storage"), "{damaged");
  const wchar_t kKey[] = L"Software\\Brivo Software";

  // Each expected string starts with a blank because the check prepends the quoted program. When
  // no UUID is readable, from a value of another type or a held mutex, the address keeps "uuid="
  // empty; the Windows 8 row adds -private.
  const struct {
    const char* name;
    const char* uuid;  // Null: a value of another type.
    bool mutex_held;
    base::win::Version version;
    std::string expected;
  } kCases[] = {
      {"UUID", "U-1", false, base::win::VERSION_WIN7,
       " https://survey.brivo.com/?version=38.0.2220.62&uuid=U-1&p=7"},
      {"value of another type", nullptr, false, base::win::VERSION_WIN7,
       " https://survey.brivo.com/?version=38.0.2220.62&uuid=&p=7"},
      {"mutex held", "U-1", true, base::win::VERSION_WIN8,
       " -private https://survey.brivo.com/?version=38.0.2220.62&uuid=&p=7"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    base::win::RegKey key(HKEY_CURRENT_USER, kKey, KEY_WRITE);
    if (test_case.uuid) {
      ASSERT_EQ(ERROR_SUCCESS,
                ::RegSetValueExA(key.Handle(), "UUID", 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(test_case.uuid),
                                 static_cast<DWORD>(strlen(test_case.uuid))));
    } else {
      // A REG_DWORD under the same name makes the UUID value unreadable as text.
      const DWORD number = 5;
      ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(L"UUID", &number, sizeof(number),
                                              REG_DWORD));
    }
    key.Close();
    // Another process's hold: a thread of this one owns it.
    base::win::ScopedHandle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    base::win::ScopedHandle release(
        ::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder;
    // The test waits until the thread holds the mutex, so the survey is opened only while the
    // mutex is already taken.
    if (test_case.mutex_held) {
      holder = std::thread([&] {
        // Initial ownership is not given for a mutex that exists already.
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"tvrk_registry_mutex");
        ::WaitForSingleObject(mutex, INFINITE);
        ::SetEvent(held.Get());
        ::WaitForSingleObject(release.Get(), INFINITE);
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
      });
      ::WaitForSingleObject(held.Get(), INFINITE);
    }
    ::DeleteFileW(ie.Append(L"command_line.txt").value().c_str());
    // The previous case's record was deleted just before, so the file read below can only come
    // from this call.
    DWORD pid = 0;
    const bool opened = OpenUninstallSurvey(
        "https://survey.brivo.com/", profile,
        "https://welcome.brivo.com/?p=7", test_case.version, &pid);
    // The mutex is released and the thread joined before the result is asserted. Otherwise a
    // failed ASSERT returning early would destroy a joinable std::thread, which terminates the
    // program.
    if (holder.joinable()) {
      ::SetEvent(release.Get());
      holder.join();
    }
    ASSERT_TRUE(opened);
    // Ended already when it cannot be opened.
    base::win::ScopedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    // Started through WMI, the process is no child of the test, so its id is the only way to reach
    // it. Waiting up to 60 seconds makes sure the stub has written its record before it is read.
    if (process.IsValid()) {
      ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.Get(), 60000));
    }
    const std::string text = ReadText(ie.Append(L"command_line.txt"));
    // The stub writes two-byte characters, so the byte count is halved to get the character count.
    const base::string16 command_line(
        reinterpret_cast<const wchar_t*>(text.data()),
        text.size() / sizeof(wchar_t));
    EXPECT_EQ(L"\"" + ie.Append(L"iexplore.exe").value() + L"\"" +
                  base::UTF8ToUTF16(test_case.expected),
              command_line);
  }
  ::RegDeleteValueW(base::win::RegKey(HKEY_CURRENT_USER, kKey, KEY_WRITE)
                        .Handle(),
                    L"UUID");
  base::PathService::Override(base::DIR_PROGRAM_FILES, original);
  ::CoUninitialize();
}

// Accepted ids are digits, a braced GUID, and letters with an underscore, hyphen and dot. Rejected
// ones include the empty id, ids with "\" or "/", a leading dot, a blank, a newline, a percent
// sign and a 65-character id. A valid id becomes the task name after "Autoupdate ".
TEST(AutoupdateTaskTest, ApplicationIdsThatNameATask) {
  for (const char* id : {"1466582400", "{8A69D345-D564-463C-AFF1-A69D9E530F96}",
                         "legacy_id-2.x"}) {
    EXPECT_TRUE(IsValidAppId(id)) << id;
  }
  for (const char* id : {"", "..\\..\\Windows\\x", "a/b", ".hidden", "a b",
                         "a\nb", "1466582400%PATH%",
                         "12345678901234567890123456789012345678901234567890"
                         "123456789012345"}) {
    EXPECT_FALSE(IsValidAppId(id)) << id;
  }
  EXPECT_EQ(L"Autoupdate 1466582400", GetAutoupdateTaskName("1466582400"));
}

class FinalizeTest : public InstallerTest {
 protected:
  // The per-user class and client keys are deleted before the base tear-down, so state from a
  // default-browser run cannot carry into the next test.
  void TearDown() override {
    // What making the browser the default writes for the user.
    for (const wchar_t* key :
         {L"Software\\Classes\\http", L"Software\\Classes\\https",
          L"Software\\Classes\\ftp", L"Software\\Classes\\.crx",
          L"Software\\Classes\\.htm", L"Software\\Classes\\.html",
          L"Software\\Classes\\.nex", L"Software\\Classes\\.bvdownload",
          L"Software\\Classes\\.shtml", L"Software\\Classes\\.xht",
          L"Software\\Classes\\.xhtml",
          L"Software\\Clients\\StartMenuInternet"}) {
      ::SHDeleteKeyW(HKEY_CURRENT_USER, key);
    }
    InstallerTest::TearDown();
  }

  // The package's launcher is the stub that writes its command line to
  // "command_line.txt" beside itself.
  void UseRecordingLauncher() {
    // The stub replaces launcher.exe in the package, so the launcher started after installation is
    // the recording stub.
    ASSERT_TRUE(base::CopyFile(
        base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH),
        package_.Append(L"launcher.exe")));
  }

  // Reads the record from the installation folder, where the installed stub runs; the byte count
  // is halved because the text is two-byte characters.
  base::string16 LauncherCommandLine() {
    const std::string text = ReadText(install_.Append(L"command_line.txt"));
    return base::string16(reinterpret_cast<const wchar_t*>(text.data()),
                          text.size() / sizeof(wchar_t));
  }

  // Sets the default value of the per-user http open command, standing for whichever browser
  // currently handles http.
  static void SetHttpCommand(const base::string16& command) {
    base::win::RegKey key(HKEY_CURRENT_USER,
                          L"Software\\Classes\\http\\shell\\open\\command",
                          KEY_WRITE);
    ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(nullptr, command.c_str()));
  }

  static base::string16 HttpCommand() {
    base::win::RegKey key(HKEY_CURRENT_USER,
                          L"Software\\Classes\\http\\shell\\open\\command",
                          KEY_READ);
    std::wstring command;
    key.ReadValue(nullptr, &command);
    return command;
  }

  // Reads the command the installation saved under kCompanyKey as the earlier default browser; the
  // tests expect "" when nothing was saved.
  static base::string16 PreviousDefaultBrowser() {
    base::win::RegKey key(HKEY_CURRENT_USER, kCompanyKey, KEY_READ);
    std::wstring command;
    key.ReadValue(kPreviousDefaultBrowserValue, &command);
    return command;
  }

  // The value at |path| of the JSON file, as JSON text; "" when missing.
  static std::string JsonValue(const base::FilePath& file, const char* path) {
    // base::DictionaryValue::Get splits the path at dots, so "intl.app_locale" reaches a nested
    // key. Text that is not JSON, a root that is not a dictionary or a missing path all give "".
    std::unique_ptr<base::Value> root =
        base::JSONReader::Read(ReadText(file));
    const base::DictionaryValue* dictionary = nullptr;
    const base::Value* value = nullptr;
    std::string json;
    if (root && root->GetAsDictionary(&dictionary) &&
        dictionary->Get(path, &value)) {
      base::JSONWriter::Write(*value, &json);
    }
    return json;
  }
};

// The browser becomes the default browser of the user, keeping the earlier
// one's command; on Windows 10 a second installer leaves the choice alone.
TEST_F(FinalizeTest, DefaultBrowserOfTheUser) {
  // http is given to another browser before installing, so the installation finds it held and must
  // keep that command as the earlier default.
  const base::string16 other = L"\"C:\\Other\\browser.exe\" \"%1\"";
  WritePackage("v1");
  SetHttpCommand(other);
  ASSERT_NE(std::string::npos,
            RunInstaller(L"--allusers=0 --launchbrivo=0 --setdefaultbrowser=1")
                .find("OnSuccess"));
  EXPECT_EQ(other, PreviousDefaultBrowser());
  // Both sides are lowercased because the written command may differ in case from install_; only
  // the launcher path inside it is checked.
  EXPECT_NE(base::string16::npos,
            base::ToLowerASCII(HttpCommand())
                .find(base::ToLowerASCII(install_.value()) +
                      L"\\launcher.exe"))
      << HttpCommand();

  // The second run starts from a clean machine. Setting Windows 10 and adding --parent-pid=1 are
  // its only differences, and together they leave both http and the saved earlier browser
  // untouched.
  CleanMachine();
  WritePackage("v1");
  SetHttpCommand(other);
  windows_version_ = base::win::VERSION_WIN10;
  ASSERT_NE(std::string::npos,
            RunInstaller(L"--allusers=0 --launchbrivo=0 --setdefaultbrowser=1 "
                         L"--parent-pid=1")
                .find("OnSuccess"));
  EXPECT_EQ(other, HttpCommand());
  EXPECT_EQ(L"", PreviousDefaultBrowser());
}

// An upgrade adjusts the user's existing profile and starts the browser;
// an autoupdate leaves the statistics choice and the partner content.
TEST_F(FinalizeTest, ProfileChangesAndLaunch) {
  const base::FilePath profile = root_.Append(L"Profile");
  const base::FilePath local_state = profile.Append(L"Local State");
  const base::FilePath preferences = profile.Append(L"Preferences");
  const base::FilePath partner = profile.Append(L"custom_partner_content.json");
  const base::string16 launch =
      base::string16(L"--allusers=0 --launchbrivo=1 --import-bookmarks=1 ") +
      L"--profile-folder=\"" + profile.value() + L"\"";

  // A fresh installation edits no profile and starts maximized.
  WritePackage("v1");
  UseRecordingLauncher();
  // Local State exists already, yet a fresh installation must leave its locale at "en" although
  // --language=fr is given.
  WriteText(local_state, "{\"intl\": {\"app_locale\": \"en\"}}");
  ASSERT_NE(std::string::npos,
            RunInstaller(launch + L" --language=fr").find("OnSuccess"));
  EXPECT_EQ("\"en\"", JsonValue(local_state, "intl.app_locale"));
  base::string16 command_line = LauncherCommandLine();
  // The first launch starts maximized and passes --import-bookmarks=1 on to the launcher.
  EXPECT_NE(base::string16::npos, command_line.find(L" --start-maximized"))
      << command_line;
  EXPECT_NE(base::string16::npos, command_line.find(L"--import-bookmarks=1"));

  // An upgrade whose package has no partner content.
  WriteText(preferences,
            "{\"statistics\": {\"collection_enabled\": true}, \"x\": 1}");
  WriteText(partner, "{}");
  WritePackage("v2");
  UseRecordingLauncher();
  // The upgrade sets the locale to de, removes the statistics choice while keeping unrelated
  // preferences, and marks partner content as updated. It deletes the partner file because the
  // package has none, and the launch is no longer maximized.
  ASSERT_NE(std::string::npos,
            RunInstaller(launch + L" --language=de").find("OnSuccess"));
  EXPECT_EQ("\"de\"", JsonValue(local_state, "intl.app_locale"));
  EXPECT_EQ("true", JsonValue(local_state, "custom_partner_content.updated"));
  EXPECT_EQ("", JsonValue(preferences, "statistics.collection_enabled"));
  EXPECT_EQ("1", JsonValue(preferences, "x"));
  EXPECT_FALSE(base::PathExists(partner));
  command_line = LauncherCommandLine();
  EXPECT_EQ(base::string16::npos, command_line.find(L"--start-maximized"))
      << command_line;

  // An autoupdate changes the language only.
  WriteText(preferences, "{\"statistics\": {\"collection_enabled\": true}}");
  WriteText(partner, "{}");
  WriteText(local_state, "{\"intl\": {\"app_locale\": \"en\"}}");
  WritePackage("v3");
  // With --autoupdate only the locale changes: statistics and the partner file stay, and no
  // updated flag is written.
  ASSERT_NE(std::string::npos,
            RunInstaller(launch + L" --language=fr --autoupdate --launchbrivo=0")
                .find("OnSuccess"));
  EXPECT_EQ("\"fr\"", JsonValue(local_state, "intl.app_locale"));
  EXPECT_EQ("true", JsonValue(preferences, "statistics.collection_enabled"));
  EXPECT_TRUE(base::PathExists(partner));
  EXPECT_EQ("", JsonValue(local_state, "custom_partner_content.updated"));

  // A package with partner content brings it into a profile without any.
  ASSERT_TRUE(base::DeleteFile(partner, false));
  // As the expected text shows, each listed package file holds its path and the package version,
  // so the copied partner file reads "resources\custom_partner_content.json v4".
  WritePackage("v4", {"brivo.exe", "resources\\custom_partner_content.json"});
  ASSERT_NE(std::string::npos,
            RunInstaller(launch + L" --launchbrivo=0").find("OnSuccess"));
  EXPECT_EQ("resources\\custom_partner_content.json v4", ReadText(partner));
  EXPECT_EQ("true", JsonValue(local_state, "custom_partner_content.updated"));
}

// The install log's removal is the one failure of finalizing an uninstall:
// everything done before it comes back.
TEST_F(FinalizeTest, UninstallFailsWhenTheLogStays) {
  WritePackage("v1");
  ASSERT_NE(std::string::npos, RunInstaller(kPerUser).find("OnSuccess"));
  const test::MachineSnapshot installed = Snapshot();
  // Opening the install log with read sharing only blocks its deletion while the handle stays
  // open, so the uninstall's last step fails.
  locked_.Set(::CreateFileW(
      install_.Append(L"installation_status.xml").value().c_str(),
      GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(locked_.IsValid());
  const std::string summary = RunInstaller(L"", true);
  // The handle is closed right after the run so the fixture can clean the folder; the summary must
  // end with the error and a false termination.
  locked_.Close();
  EXPECT_TRUE(base::EndsWith(summary,
                             "OnError(37050, , Failed to remove installation "
                             "status file) OnInstallerTerminated(false)",
                             base::CompareCase::SENSITIVE))
      << summary;
  EXPECT_EQ("", DescribeChange(installed));
}

// An installation that held "http" hands it back to Internet Explorer: by
// its reinstall command for all users, then through the association
// interface, or, on Windows 8, the open-with dialog.
TEST_F(FinalizeTest, UninstallHandsTheDefaultBrowserBack) {
  // The reinstall program's path holds a blank, so handing back works only if the quoted program
  // is split off whole.
  const base::FilePath reinstall = root_.Append(L"IE\\ie reinstall.exe");
  ASSERT_TRUE(base::CreateDirectory(reinstall.DirName()));
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_STUB_PATH),
      reinstall));
  const wchar_t kIeKey[] =
      L"SOFTWARE\\Clients\\StartMenuInternet\\IEXPLORE.EXE\\InstallInfo";
  // Per-user rows differ only by version: Windows 7 and 10 call SetAppAsDefault for .htm, .html,
  // http and https, while Windows 8 shows the open-with dialog for http and reports the change. An
  // installation not holding http calls nothing. For all users a readable reinstall command is run
  // and followed by the same four calls, while an unreadable one stops before any call.
  const struct {
    const char* name;
    base::win::Version version;
    const wchar_t* switches;
    bool holds_http;
    const wchar_t* reinstall_command;  // Null: none.
    std::vector<std::string> calls;
    bool reinstalled;
  } kCases[] = {
      {"per user, Windows 7", base::win::VERSION_WIN7, kPerUser, true, nullptr,
       {"SetAppAsDefault Internet Explorer .htm",
        "SetAppAsDefault Internet Explorer .html",
        "SetAppAsDefault Internet Explorer http",
        "SetAppAsDefault Internet Explorer https"},
       false},
      {"per user, Windows 8", base::win::VERSION_WIN8, kPerUser, true, nullptr,
       {"ShowOpenWithDialog http", "NotifyAssociationsChanged"}, false},
      {"per user, Windows 10", base::win::VERSION_WIN10, kPerUser, true,
       nullptr,
       {"SetAppAsDefault Internet Explorer .htm",
        "SetAppAsDefault Internet Explorer .html",
        "SetAppAsDefault Internet Explorer http",
        "SetAppAsDefault Internet Explorer https"},
       false},
      {"not the default browser", base::win::VERSION_WIN7, kPerUser, false,
       nullptr, {}, false},
      {"all users with a reinstall command", base::win::VERSION_WIN7,
       L"--allusers=1 --launchbrivo=0", true, L"-reinstall now",
       {"SetAppAsDefault Internet Explorer .htm",
        "SetAppAsDefault Internet Explorer .html",
        "SetAppAsDefault Internet Explorer http",
        "SetAppAsDefault Internet Explorer https"},
       true},
      {"all users without a readable reinstall command",
       base::win::VERSION_WIN7, L"--allusers=1 --launchbrivo=0", true, nullptr,
       {}, false},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CleanMachine();
    ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kIeKey);
    base::DeleteFile(reinstall.DirName().Append(L"command_line.txt"), false);
    WritePackage("v1");
    // The installation itself runs under VERSION_PRE_XP, and only the uninstall runs under the
    // case's version.
    windows_version_ = base::win::VERSION_PRE_XP;
    ASSERT_NE(std::string::npos,
              RunInstaller(test_case.switches).find("OnSuccess"));
    // After installing, http is pointed either at the installed launcher or at another browser;
    // this decides whether the uninstall finds that it holds the default browser.
    SetHttpCommand(test_case.holds_http
                       ? L"\"" + install_.value() + L"\\launcher.exe\" \"%1\""
                       : L"\"C:\\Other\\browser.exe\" \"%1\"");
    base::win::RegKey ie(HKEY_LOCAL_MACHINE, kIeKey, KEY_WRITE);
    if (test_case.reinstall_command) {
      ASSERT_EQ(ERROR_SUCCESS,
                ie.WriteValue(L"ReinstallCommand",
                              (L"\"" + reinstall.value() + L"\" " +
                               test_case.reinstall_command)
                                  .c_str()));
    } else {
      // Of another type: unreadable.
      const DWORD number = 1;
      ASSERT_EQ(ERROR_SUCCESS, ie.WriteValue(L"ReinstallCommand", &number,
                                             sizeof(number), REG_DWORD));
    }
    ie.Close();
    // Calls made during installation are dropped, so only the uninstall's calls are compared.
    shell_calls_.clear();
    windows_version_ = test_case.version;
    ASSERT_NE(std::string::npos, RunInstaller(L"", true).find("OnSuccess"));
    EXPECT_EQ(test_case.calls, shell_calls_);
    const std::string recorded =
        ReadText(reinstall.DirName().Append(L"command_line.txt"));
    // The stub leaves a record only when the reinstall program ran.
    EXPECT_EQ(test_case.reinstalled, !recorded.empty());
    if (test_case.reinstalled) {
      // The explicit length 18 keeps the zero bytes inside the literal, which the plain char
      // pointer constructor would stop at, because the record is two-byte text.
      EXPECT_NE(std::string::npos,
                recorded.find(std::string("-\0r\0e\0i\0n\0s\0t\0a\0l\0l\0", 18)));
    }
  }
  ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kIeKey);
  // Restores the version so later tests start from the same setting.
  windows_version_ = base::win::VERSION_PRE_XP;
}

}  // namespace
}  // namespace installer
}  // namespace brivo
