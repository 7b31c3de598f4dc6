#include "desktop/launcher/installer/steps/finalize_steps.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/steps/autoupdate_task.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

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
    EXPECT_EQ(c.expected,
              ShouldMakeDefaultBrowser(c.version, c.asked, c.copy_only,
                                       c.second_installer, c.silent,
                                       c.handles_http))
        << c.version << c.asked << c.copy_only << c.second_installer
        << c.silent << c.handles_http;
  }
}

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

  NotifyBrowserRegistrationChanged();
  EXPECT_EQ(std::vector<base::string16>{L"Software\\Clients\\StartMenuInternet"},
            received);

  received.clear();
  EXPECT_FALSE(::SendNotifyMessageW(
      HWND_BROADCAST, WM_SETTINGCHANGE, 0,
      reinterpret_cast<LPARAM>(L"Software\\Clients\\StartMenuInternet")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY), ::GetLastError());
  EXPECT_TRUE(received.empty());

  ::DestroyWindow(window);
  ::UnregisterClassW(window_class.lpszClassName, window_class.hInstance);
}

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

}  // namespace
}  // namespace installer
}  // namespace brivo
