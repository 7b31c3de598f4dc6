/*
 * Tests the installer window in a host that has its dialogs, images and strings in English, German
 * and French. Each test builds settings, opens the window with a FakeController and drives it with
 * messages or clicks. It then checks the visible page, control texts, the dispatcher's selected
 * dialog, the settings and the counts the delegates saw. It covers navigation, progress and phase
 * lines, the error page, uninstalling, options, the folder browser, language switching, the mode
 * tooltip, cancel confirmation, a delegate that destroys the window, ignored commands, text widths
 * and UI statistics.
 */
#include "desktop/launcher/installer/ui/installer_window.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "base/features/feature_list.h"
#include "base/files/file_path.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/ui/dialog_util.h"
#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "desktop/launcher/installer/ui/installer_window_test_util.h"
#include "desktop/launcher/installer/ui/win32_dialog_dispatcher.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"
#include "base/at_exit.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace test {
namespace {

TEST_F(InstallerWindowTest, OpensOnTheWelcomePage) {
  MakeSettings(L"--language=en");
  OpenWindow();
  EXPECT_TRUE(::IsWindowVisible(main()));
  EXPECT_EQ(InstallerWindow::PAGE_WELCOME, window_->current_page());
  EXPECT_EQ(L"Brivo Setup", GetControlText(main()));
  EXPECT_EQ(L"Welcome to Brivo", Text(main(), IDC_WELCOME_HEADING));
  // The user is an administrator: an all-users installation.
  EXPECT_EQ(L"Install for all", Text(main(), IDC_ACCEPT_BUTTON));
  for (int id : {IDC_ACCEPT_BUTTON, IDC_OPTIONS_BUTTON, IDC_CANCEL_BUTTON,
                 IDC_AGREEMENT_LINE, IDC_HELP_LINE}) {
    EXPECT_TRUE(IsShown(main(), id)) << id;
  }
  for (int id : {IDC_BACK_BUTTON, IDC_RETRY_BUTTON, IDC_UNINSTALL_BUTTON,
                 IDC_FULL_PACKAGE_BUTTON, IDC_PROGRESS_BAR, IDC_TOS_TEXT,
                 IDC_DELETE_PROFILE}) {
    EXPECT_FALSE(IsShown(main(), id)) << id;
  }
  EXPECT_FALSE(::IsWindowVisible(options()));
  // While the welcome page shows, keyboard messages go to the main dialog; on the options page
  // they go to the child dialog.
  EXPECT_EQ(main(), Win32DialogDispatcher::GetInstance()->selected_dialog());
  // A nonzero handle means the host's icon was set on the window.
  EXPECT_TRUE(::SendMessageW(main(), WM_GETICON, ICON_BIG, 0));
  SaveScreenshot("welcome");
}

TEST_F(InstallerWindowTest, PagesChangeOnClicks) {
  MakeSettings(L"--language=en");
  OpenWindow();

  // The path runs Options, Back, the terms via a link and Back, then Accept to progress, error,
  // full package and Retry.
  Click(main(), IDC_OPTIONS_BUTTON);
  EXPECT_EQ(InstallerWindow::PAGE_OPTIONS, window_->current_page());
  EXPECT_TRUE(::IsWindowVisible(options()));
  EXPECT_TRUE(IsShown(main(), IDC_BACK_BUTTON));
  EXPECT_TRUE(IsShown(main(), IDC_ACCEPT_BUTTON));
  EXPECT_FALSE(IsShown(main(), IDC_OPTIONS_BUTTON));
  EXPECT_EQ(options(), Win32DialogDispatcher::GetInstance()->selected_dialog());
  SaveScreenshot("options");

  Click(main(), IDC_BACK_BUTTON);
  EXPECT_EQ(InstallerWindow::PAGE_WELCOME, window_->current_page());
  EXPECT_FALSE(::IsWindowVisible(options()));
  EXPECT_EQ(main(), Win32DialogDispatcher::GetInstance()->selected_dialog());

  // The agreement's first link leads to the terms, Back returns.
  ClickLink(IDC_AGREEMENT_LINE, 0);
  EXPECT_EQ(InstallerWindow::PAGE_TOS, window_->current_page());
  EXPECT_TRUE(IsShown(main(), IDC_TOS_TEXT));
  SaveScreenshot("tos");
  Click(main(), IDC_BACK_BUTTON);
  EXPECT_EQ(InstallerWindow::PAGE_WELCOME, window_->current_page());
  // Nothing further back.
  EXPECT_FALSE(IsShown(main(), IDC_BACK_BUTTON));

  // Accept reaches the FakeController through a posted task that Click's loop runs. The controller
  // then shows the progress page at phase 5.
  Click(main(), IDC_ACCEPT_BUTTON);
  EXPECT_EQ(1, controller_->accepts);
  EXPECT_EQ(InstallerWindow::PAGE_PROGRESS, window_->current_page());
  EXPECT_EQ(L"Installing Brivo...", Text(main(), IDC_PHASE_LINE));
  window_->ShowProgress(100, 40);
  // A position of 40 out of 100 gives "40%".
  EXPECT_EQ(L"40%", Text(main(), IDC_PROGRESS_PERCENT));
  SaveScreenshot("progress");

  window_->ShowError(L"The installation package could not be downloaded.",
                     "Fetcher error", true);
  EXPECT_EQ(InstallerWindow::PAGE_ERROR, window_->current_page());
  EXPECT_EQ(L"Fetcher error", Text(main(), IDC_ERROR_DETAIL));
  EXPECT_TRUE(IsShown(main(), IDC_FULL_PACKAGE_BUTTON));
  // The full-package button sits left of Retry, wide enough for its text.
  RECT full = {}, retry = {};
  ::GetWindowRect(::GetDlgItem(main(), IDC_FULL_PACKAGE_BUTTON), &full);
  ::GetWindowRect(::GetDlgItem(main(), IDC_RETRY_BUTTON), &retry);
  // The button sits strictly left of Retry, in the same row.
  EXPECT_LT(full.right, retry.left);
  EXPECT_EQ(full.top, retry.top);
  SaveScreenshot("error");

  Click(main(), IDC_FULL_PACKAGE_BUTTON);
  EXPECT_EQ(1, controller_->full_package_requests);
  // Retry is reported as OnAccept, so the count goes from 1 to 2.
  Click(main(), IDC_RETRY_BUTTON);
  EXPECT_EQ(2, controller_->accepts);
  EXPECT_EQ(0, controller_->cancels);
}

TEST_F(InstallerWindowTest, ErrorPageWithoutFullPackage) {
  MakeSettings(L"--language=en");
  OpenWindow();
  brivo::ScopedLogCaptureForTesting log;
  // The log capture starts before ShowError so that the info line is caught.
  window_->ShowError(L"Broken", "Detail", false);
  EXPECT_TRUE(log.Contains(
      logging::LOG_INFO, "Displaying error: \"Broken\" and don't offer full package"));
  EXPECT_FALSE(IsShown(main(), IDC_FULL_PACKAGE_BUTTON));
  EXPECT_TRUE(IsShown(main(), IDC_RETRY_BUTTON));
  // The help text: six parts, each pair a line and an indented line.
  const LinkedRichEdit* help = window_->linked_text(IDC_ERROR_HELP);
  // The help text carries exactly one link, to the help site.
  ASSERT_EQ(1u, help->links().size());
  EXPECT_EQ(L"https://help.brivo.example/install", help->links()[0].target);
}

TEST_F(InstallerWindowTest, RunImmediatelyOpensOnTheProgressPage) {
  MakeSettings(L"--language=en");
  OpenWindow(true);
  EXPECT_EQ(InstallerWindow::PAGE_PROGRESS, window_->current_page());
  // Opening immediately means phase 0, whose line is the download line.
  EXPECT_EQ(L"Downloading Brivo...", Text(main(), IDC_PHASE_LINE));
}

TEST_F(InstallerWindowTest, ProgressAndPhases) {
  MakeSettings(L"--language=en");
  OpenWindow();
  window_->ShowProgress(1303, 0);
  HWND bar = ::GetDlgItem(main(), IDC_PROGRESS_BAR);
  EXPECT_EQ(InstallerWindow::PAGE_PROGRESS, window_->current_page());
  // With FALSE, PBM_GETRANGE returns the upper limit, which equals |total|.
  EXPECT_EQ(1303, ::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  EXPECT_EQ(0, ::SendMessageW(bar, PBM_GETPOS, 0, 0));
  window_->ShowProgress(1303, 1001);
  EXPECT_EQ(1001, ::SendMessageW(bar, PBM_GETPOS, 0, 0));
  // 1001 / 1303 is 76.8%, shown as "76%", so the percentage is truncated and not rounded.
  EXPECT_EQ(L"76%", Text(main(), IDC_PROGRESS_PERCENT));
  // Beyond the range and an empty range.
  window_->ShowProgress(10, 30);
  // A position past the range is capped at 100%. An empty range shows 0% instead of dividing by
  // zero.
  EXPECT_EQ(L"100%", Text(main(), IDC_PROGRESS_PERCENT));
  window_->ShowProgress(0, 0);
  EXPECT_EQ(L"0%", Text(main(), IDC_PROGRESS_PERCENT));

  // Phases 0 and 1 download, phase 2 unpacks and every later phase installs.
  const struct {
    int phase;
    const wchar_t* line;
  } kPhases[] = {
      {0, L"Downloading Brivo..."}, {1, L"Downloading Brivo..."},
      {2, L"Unpacking Brivo..."},   {3, L"Installing Brivo..."},
      {4, L"Installing Brivo..."},  {5, L"Installing Brivo..."},
  };
  for (const auto& phase : kPhases) {
    window_->SetPhase(phase.phase);
    EXPECT_EQ(phase.line, Text(main(), IDC_PHASE_LINE)) << phase.phase;
  }
}

TEST_F(InstallerWindowTest, UninstallPage) {
  // The second argument makes the settings describe an uninstallation, so the window opens on the
  // uninstall page.
  MakeSettings(L"--language=en", true);
  OpenWindow();
  EXPECT_EQ(InstallerWindow::PAGE_UNINSTALL, window_->current_page());
  EXPECT_TRUE(IsShown(main(), IDC_UNINSTALL_BUTTON));
  EXPECT_FALSE(IsShown(main(), IDC_ACCEPT_BUTTON));
  EXPECT_FALSE(IsShown(main(), IDC_OPTIONS_BUTTON));
  SaveScreenshot("uninstall");

  EXPECT_FALSE(settings_->delete_profile());
  // The check box writes straight to the settings.
  Click(main(), IDC_DELETE_PROFILE);
  EXPECT_TRUE(settings_->delete_profile());
  EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(main(), IDC_DELETE_PROFILE));

  Click(main(), IDC_UNINSTALL_BUTTON);
  EXPECT_EQ(1, controller_->accepts);
  window_->SetPhase(4);
  EXPECT_EQ(L"Uninstalling Brivo...", Text(main(), IDC_PHASE_LINE));
  // An uninstallation is not a new installation, so it has no mode to switch.
  EXPECT_FALSE(window_->OfferSwitchToCurrentUser());
}

TEST_F(InstallerWindowTest, OptionsChangeTheSettings) {
  // --allusers=1 makes the all-users mode the starting choice.
  MakeSettings(L"--language=en --allusers=1");
  OpenWindow();
  Click(main(), IDC_OPTIONS_BUTTON);
  ASSERT_EQ(Settings::OPERATION_INSTALL, settings_->operation());

  // Check boxes: each click reaches its setter.
  const struct {
    int control_id;
    bool (Settings::*value)() const;
  } kBoxes[] = {
      {IDC_DEFAULT_BROWSER, &Settings::default_browser},
      {IDC_IMPORT_DATA, &Settings::import_browser_data},
      {IDC_ENABLE_STATS, &Settings::enable_brivo_stats},
  };
  for (const auto& box : kBoxes) {
    // Each box is clicked twice and must end where it began.
    const bool before = (settings_.get()->*box.value)();
    EXPECT_EQ(before, ::IsDlgButtonChecked(options(), box.control_id) ==
                          BST_CHECKED)
        << box.control_id;
    Click(options(), box.control_id);
    EXPECT_EQ(!before, (settings_.get()->*box.value)()) << box.control_id;
    Click(options(), box.control_id);
    EXPECT_EQ(before, (settings_.get()->*box.value)()) << box.control_id;
  }
  // One more click leaves the statistics box flipped; the installer's own statistics setting must
  // then be off.
  Click(options(), IDC_ENABLE_STATS);
  EXPECT_FALSE(settings_->enable_installer_stats());

  // Modes: current user, standalone, all users. Standalone rules out the
  // default browser.
  HWND mode_list = ::GetDlgItem(options(), IDC_MODE_LIST);
  // The list index equals the Settings mode value, and item 0 is the all-users mode chosen by the
  // switch.
  ASSERT_EQ(3, ::SendMessageW(mode_list, CB_GETCOUNT, 0, 0));
  EXPECT_EQ(0, ::SendMessageW(mode_list, CB_GETCURSEL, 0, 0));
  SelectItem(options(), IDC_MODE_LIST, Settings::MODE_CURRENT_USER);
  EXPECT_FALSE(settings_->all_users());
  // The Accept label follows the mode: "Install for all" for all users, this text for the current
  // user.
  EXPECT_EQ(L"Accept and install", Text(main(), IDC_ACCEPT_BUTTON));
  SelectItem(options(), IDC_MODE_LIST, Settings::MODE_STANDALONE);
  EXPECT_TRUE(settings_->copy_only());
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(options(), IDC_DEFAULT_BROWSER)));
  SelectItem(options(), IDC_MODE_LIST, Settings::MODE_ALL_USERS);
  EXPECT_TRUE(settings_->all_users());
  EXPECT_FALSE(settings_->copy_only());

  // A typed folder becomes the settings' folder once its status is read.
  const base::FilePath other = temp_dir_.GetPath().Append(L"Elsewhere");
  ::SetDlgItemTextW(options(), IDC_INSTALL_PATH, other.value().c_str());
  PathWaiter().Wait(settings_.get());
  EXPECT_EQ(other, settings_->install_folder());
  EXPECT_EQ(other.value(), Text(options(), IDC_INSTALL_PATH));
}

TEST_F(InstallerWindowTest, BrowseForTheFolder) {
  // The feature is enabled before the window exists, so the window records the path change.
  EnableUiStats(true);
  MakeSettings(L"--language=en");
  OpenWindow();
  Click(main(), IDC_OPTIONS_BUTTON);
  const base::FilePath before = settings_->install_folder();
  {
    // Cancelling the browser leaves the path and the statistics untouched.
    MessageBoxAnswerer answerer(IDCANCEL);
    Click(options(), IDC_BROWSE_BUTTON);
    EXPECT_EQ(1, answerer.boxes);
  }
  EXPECT_EQ(before.value(), Text(options(), IDC_INSTALL_PATH));
  EXPECT_EQ(std::string::npos, StatsJson().find("install_path"));

  // The browser starts on the desktop.
  wchar_t desktop[MAX_PATH] = {};
  ASSERT_EQ(S_OK, ::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr,
                                     0, desktop));
  {
    // Confirming at once takes the folder the browser started in, the desktop.
    MessageBoxAnswerer answerer(IDOK);
    Click(options(), IDC_BROWSE_BUTTON);
    EXPECT_EQ(1, answerer.boxes);
  }
  EXPECT_EQ(desktop, Text(options(), IDC_INSTALL_PATH));
  PathWaiter().Wait(settings_.get());
  EXPECT_EQ(base::FilePath(desktop), settings_->install_folder());
  // A browsed folder is recorded as changed_install_path; a typed one is recorded as
  // edited_install_path.
  EXPECT_NE(std::string::npos,
            StatsJson().find("\"changed_install_path\":true"));
}

TEST_F(InstallerWindowTest, LanguageChangeRelabelsTheWindow) {
  MakeSettings(L"--language=en");
  OpenWindow();
  Click(main(), IDC_OPTIONS_BUTTON);
  HWND list = ::GetDlgItem(options(), IDC_LANGUAGE_LIST);
  ASSERT_EQ(3, ::SendMessageW(list, CB_GETCOUNT, 0, 0));
  // Each language named in its own language; the current one chosen.
  std::vector<std::wstring> names;
  for (int item = 0; item < 3; ++item) {
    wchar_t name[64] = {};
    ::SendMessageW(list, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(name));
    names.push_back(name);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"English", L"Deutsch",
                                       L"Fran\x00e7"
                                       L"ais"}),
            names);
  // Item 0 is English, the language given on the command line.
  EXPECT_EQ(0, ::SendMessageW(list, CB_GETCURSEL, 0, 0));

  // Choosing German relabels both dialogs at once: the caption, Back and the options' labels.
  SelectItem(options(), IDC_LANGUAGE_LIST, 1);
  EXPECT_EQ(L"de", settings_->install_language());
  EXPECT_EQ(L"Brivo-Installation", GetControlText(main()));
  EXPECT_EQ(L"Zur\x00fc"
            L"ck",
            Text(main(), IDC_BACK_BUTTON));
  EXPECT_EQ(L"Sprache:", Text(options(), IDC_LANGUAGE_LABEL));
  // Refilled, still on the chosen language.
  EXPECT_EQ(3, ::SendMessageW(list, CB_GETCOUNT, 0, 0));
  EXPECT_EQ(1, ::SendMessageW(list, CB_GETCURSEL, 0, 0));
  HWND mode_list = ::GetDlgItem(options(), IDC_MODE_LIST);
  wchar_t mode[64] = {};
  ::SendMessageW(mode_list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(mode));
  // The mode list is refilled in the new language.
  EXPECT_EQ(L"Alle Benutzer", std::wstring(mode));
  ::SendMessageW(mode_list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(mode));
  EXPECT_EQ(0u, std::wstring(mode).find(L"Aktueller Benutzer ("));
  SaveScreenshot("options_de");

  // On the welcome page the agreement line must quote the current Accept label after a German
  // opening quotation mark, so it is rebuilt with the language.
  Click(main(), IDC_BACK_BUTTON);
  // The agreement line names the Accept button's label.
  const LinkedRichEdit* agreement = window_->linked_text(IDC_AGREEMENT_LINE);
  ASSERT_EQ(2u, agreement->links().size());
  GETTEXTLENGTHEX length = {GTL_DEFAULT, 1200};
  // One more character gives room for the terminator that GetWindowTextW writes.
  std::wstring text(
      ::SendMessageW(agreement->control(), EM_GETTEXTLENGTHEX,
                     reinterpret_cast<WPARAM>(&length), 0) + 1,
      L'\0');
  ::GetWindowTextW(agreement->control(), &text[0],
                   static_cast<int>(text.size()));
  EXPECT_NE(std::wstring::npos,
            text.find(L"\x201e" + Text(main(), IDC_ACCEPT_BUTTON)))
      << text;
}

TEST_F(InstallerWindowTest, ModeTooltip) {
  MakeSettings(L"--language=en");
  OpenWindow();
  // The tooltip is a top-level window, so the search runs over all top-level tooltip windows and
  // keeps the one owned by the main dialog.
  HWND tooltip = ::FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
  for (; tooltip; tooltip = ::FindWindowExW(nullptr, tooltip, TOOLTIPS_CLASSW,
                                            nullptr)) {
    // A pop-up's owner is the top-level window of the child it names.
    if (::GetWindow(tooltip, GW_OWNER) == main())
      break;
  }
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(1, ::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0));
  // A max tip width of 300 pixels makes long tips wrap.
  EXPECT_EQ(300, ::SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0));
  wchar_t tip[256] = {};
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  // The tool is identified by its parent dialog and, as uId, the mode list's handle.
  tool.hwnd = options();
  tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(options(), IDC_MODE_LIST));
  tool.lpszText = tip;
  ::SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(0u, std::wstring(tip).find(L"All users: every account"));
}

TEST_F(InstallerWindowTest, CancelAsksInTheInstallersLanguage) {
  // With German chosen, the box's caption, question and Yes/No labels all come from the host's
  // German strings, not from the system.
  MakeSettings(L"--language=de");
  OpenWindow();
  {
    MessageBoxAnswerer answerer(IDNO);
    Click(main(), IDC_CANCEL_BUTTON);
    EXPECT_EQ(1, answerer.boxes);
    EXPECT_EQ(L"Brivo-Installation", answerer.caption);
    EXPECT_EQ(L"M\x00f6" L"chten Sie die Installation von Brivo abbrechen?",
              answerer.text);
    EXPECT_EQ(L"Ja", answerer.yes_label);
    EXPECT_EQ(L"Nein", answerer.no_label);
  }
  // Answering No leaves the window up and tells no delegate.
  EXPECT_EQ(0, controller_->cancels);
  EXPECT_TRUE(::IsWindowVisible(main()));

  // Escape, closing the window and the Cancel button ask alike.
  for (UINT message : {UINT{WM_COMMAND}, UINT{WM_CLOSE}, UINT{BM_CLICK}}) {
    MessageBoxAnswerer answerer(IDYES);
    const int cancels = controller_->cancels;
    // Escape reaches the dialog as WM_COMMAND with IDCANCEL; each of the three ways triggers one
    // question and one cancel.
    if (message == WM_COMMAND)
      ::SendMessageW(main(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else if (message == WM_CLOSE)
      ::SendMessageW(main(), WM_CLOSE, 0, 0);
    else
      Click(main(), IDC_CANCEL_BUTTON);
    RunUntilIdle();
    EXPECT_EQ(1, answerer.boxes) << message;
    EXPECT_EQ(cancels + 1, controller_->cancels) << message;
  }
}

// A controller that ends the window when told something, as the real one
// does on Cancel.
class DestroyingController : public InstallerWindowDelegate {
 public:
  // Holds the fixture's pointer, so reset destroys the window that is calling it.
  explicit DestroyingController(std::unique_ptr<InstallerWindow>* window)
      : window_(window) {}
  void OnAccept() override { window_->reset(); }
  void OnCancel() override { window_->reset(); }
  void OnFullPackageRequested() override {}

 private:
  std::unique_ptr<InstallerWindow>* const window_;
};

TEST_F(InstallerWindowTest, DelegateMayDestroyTheWindow) {
  MakeSettings(L"--language=en");
  // The window calls delegates from a posted task, so resetting it there must be harmless. For
  // Cancel, the answerer says yes to the question; Accept shows no box.
  for (int command : {IDC_ACCEPT_BUTTON, IDC_CANCEL_BUTTON}) {
    OpenWindow();
    DestroyingController destroyer(&window_);
    window_->AddDelegate(&destroyer);
    MessageBoxAnswerer answerer(IDYES);
    HWND dialog = main();
    Click(dialog, command);
    EXPECT_FALSE(window_) << command;
    // The dialog handle is destroyed with the window, and the dispatcher is left with no selected
    // dialog.
    EXPECT_FALSE(::IsWindow(dialog)) << command;
    EXPECT_EQ(nullptr, Win32DialogDispatcher::GetInstance()->selected_dialog());
  }
}

TEST_F(InstallerWindowTest, CommandsOfHiddenButtonsDoNothing) {
  MakeSettings(L"--language=en");
  OpenWindow();
  Click(main(), IDC_ACCEPT_BUTTON);
  ASSERT_EQ(InstallerWindow::PAGE_PROGRESS, window_->current_page());
  // Return on the progress page, and buttons of other pages.
  for (int id : {IDOK, IDC_ACCEPT_BUTTON, IDC_RETRY_BUTTON,
                 IDC_FULL_PACKAGE_BUTTON, IDC_OPTIONS_BUTTON,
                 IDC_UNINSTALL_BUTTON, IDC_BACK_BUTTON}) {
    ::SendMessageW(main(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    RunUntilIdle();
  }
  EXPECT_EQ(InstallerWindow::PAGE_PROGRESS, window_->current_page());
  EXPECT_EQ(1, controller_->accepts);
  EXPECT_EQ(0, controller_->full_package_requests);
}

// In each language of the host, the buttons and the options page's labels
// are wide enough for every text they can show (the Accept button has two),
// in the font they draw with and with room for the button's frame.
TEST_F(InstallerWindowTest, TextsFitTheirControls) {
  // For each language, the text of every message id listed for a control is measured in that
  // control's font and compared with its client width.
  MakeSettings(L"--language=en");
  OpenWindow();
  const struct {
    HWND dialog;
    int control_id;
    std::vector<int> messages;
  } kControls[] = {
      {main(), IDC_OPTIONS_BUTTON, {37006}},
      {main(), IDC_CANCEL_BUTTON, {37002}},
      {main(), IDC_ACCEPT_BUTTON, {37007, 37008}},
      {main(), IDC_RETRY_BUTTON, {37011}},
      {main(), IDC_UNINSTALL_BUTTON, {37010}},
      {main(), IDC_BACK_BUTTON, {37009}},
      {options(), IDC_BROWSE_BUTTON, {37045}},
      {options(), IDC_LANGUAGE_LABEL, {37031}},
      {options(), IDC_MODE_LABEL, {37032}},
      {options(), IDC_PATH_LABEL, {37033}},
  };
  // A button's frame and focus rectangle on each side of its text.
  RECT frame = {0, 0, 4, 0};
  ::MapDialogRect(main(), &frame);
  for (const base::string16& language :
       RcL10nHandler::GetAvailableLanguages()) {
    for (const auto& control : kControls) {
      HWND window = ::GetDlgItem(control.dialog, control.control_id);
      ASSERT_TRUE(window) << control.control_id;
      wchar_t class_name[16] = {};
      ::GetClassNameW(window, class_name, 16);
      const int padding =
          std::wstring(class_name) == L"Button" ? 2 * frame.right : 0;
      RECT client = {};
      ::GetClientRect(window, &client);
      HDC dc = ::GetDC(window);
      HGDIOBJ previous = ::SelectObject(
          dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0)));
      for (int message : control.messages) {
        const base::string16 text =
            GetL10nHandler()->GetStringForLanguage(language, message);
        SIZE extent = {};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()),
                                &extent);
        EXPECT_LE(extent.cx + padding, client.right)
            << language << " " << message << " \"" << text << "\"";
      }
      ::SelectObject(dc, previous);
      ::ReleaseDC(window, dc);
    }
  }
}

TEST_F(InstallerWindowTest, UiStatistics) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    // A nested AtExitManager runs the at-exit callbacks registered in this iteration when the
    // iteration ends.
    base::AtExitManager features_scope;
    EnableUiStats(enabled);
    // Clearing the document keeps the second iteration from seeing the first one's entries.
    document_.Clear();
    MakeSettings(L"--language=en");
    OpenWindow();
    Click(main(), IDC_OPTIONS_BUTTON);
    Click(options(), IDC_IMPORT_DATA);
    SelectItem(options(), IDC_MODE_LIST, Settings::MODE_CURRENT_USER);
    SelectItem(options(), IDC_LANGUAGE_LIST, 2);  // Français.
    ::SetDlgItemTextW(options(), IDC_INSTALL_PATH,
                      temp_dir_.GetPath().Append(L"Autre").value().c_str());
    PathWaiter().Wait(settings_.get());
    Click(main(), IDC_BACK_BUTTON);
    // Showing the page on screen adds nothing.
    window_->ShowPage(InstallerWindow::PAGE_WELCOME);
    Click(main(), IDC_ACCEPT_BUTTON);
    window_->ShowProgress(100, 50);
    // A new installation may change its mode, so the offer succeeds and records
    // auto_switch_to_current_user.
    EXPECT_TRUE(window_->OfferSwitchToCurrentUser());
    window_->ShowError(L"Message", "Reason", false);
    Click(main(), IDC_RETRY_BUTTON);

    const std::string json = StatsJson();
    if (!enabled) {
      // With the feature off, nothing is written to the document.
      EXPECT_EQ("{}", json);
      window_.reset();
      continue;
    }
    // Each navigation adds "page:action". Pages shown by the controller have no action: PROGRESS
    // after Accept, and again after Retry, when FakeController shows progress.
    EXPECT_EQ(
        "WELCOME:OPTIONS,OPTIONS:BACK,WELCOME:ACCEPT,PROGRESS,ERROR:RETRY,"
        "PROGRESS",
        PageSequence());
    for (const char* key :
         {"\"changed_import_data\":false", "\"changed_install_mode\":1",
          "\"changed_language\":\"fr\"", "\"edited_install_path\":true",
          "\"failure_reason\":\"Reason\"", "\"error_displayed\":\"Message\"",
          "\"auto_switch_to_current_user\":true"}) {
      EXPECT_NE(std::string::npos, json.find(key)) << key << " in " << json;
    }
    // The window must go before MakeSettings replaces the settings it observes.
    window_.reset();
  }
}

}  // namespace
}  // namespace test
}  // namespace installer
}  // namespace brivo
