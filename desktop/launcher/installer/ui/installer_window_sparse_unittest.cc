// The window in a host with few of its resources: no images or icons, most
// strings missing, a listed language without any strings.
#include "desktop/launcher/installer/ui/installer_window.h"

#include <windows.h>

#include "desktop/launcher/installer/ui/dialog_util.h"
#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "desktop/launcher/installer/ui/installer_window_test_util.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace test {
namespace {

TEST_F(InstallerWindowTest, MissingImagesAndStrings) {
  MakeSettings(L"--language=en");
  OpenWindow();
  EXPECT_TRUE(::IsWindowVisible(main()));
  EXPECT_EQ(L"Brivo Setup", GetControlText(main()));
  EXPECT_EQ(L"Welcome to Brivo", Text(main(), IDC_WELCOME_HEADING));
  // Missing strings leave the controls empty.
  EXPECT_EQ(L"", Text(main(), IDC_ACCEPT_BUTTON));
  EXPECT_EQ(L"", Text(main(), IDC_PHASE_LINE));
  EXPECT_TRUE(window_->linked_text(IDC_AGREEMENT_LINE)->links().empty());
  EXPECT_FALSE(::SendMessageW(main(), WM_GETICON, ICON_BIG, 0));
  SaveScreenshot("sparse_welcome");

  // Every page still works.
  Click(main(), IDC_OPTIONS_BUTTON);
  Click(main(), IDC_BACK_BUTTON);
  Click(main(), IDC_ACCEPT_BUTTON);
  EXPECT_EQ(1, controller_->accepts);
  window_->ShowProgress(10, 5);
  window_->ShowError(L"", "", true);
  EXPECT_EQ(InstallerWindow::PAGE_ERROR, window_->current_page());
  {
    // The box keeps the system's labels where the host has none.
    MessageBoxAnswerer answerer(IDYES);
    Click(main(), IDC_CANCEL_BUTTON);
    EXPECT_EQ(1, answerer.boxes);
    EXPECT_FALSE(answerer.yes_label.empty());
  }
  EXPECT_EQ(1, controller_->cancels);
}

TEST_F(InstallerWindowTest, LanguageWithoutStrings) {
  MakeSettings(L"--language=en");
  OpenWindow();
  Click(main(), IDC_OPTIONS_BUTTON);
  HWND list = ::GetDlgItem(options(), IDC_LANGUAGE_LIST);
  ASSERT_EQ(2, ::SendMessageW(list, CB_GETCOUNT, 0, 0));
  wchar_t name[32] = {};
  ::SendMessageW(list, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(name));
  // Without its own name the language shows its code.
  EXPECT_EQ(L"it", std::wstring(name));

  SelectItem(options(), IDC_LANGUAGE_LIST, 1);
  EXPECT_EQ(L"it", settings_->install_language());
  EXPECT_EQ(L"", GetControlText(main()));
  EXPECT_EQ(1, ::SendMessageW(list, CB_GETCURSEL, 0, 0));
  SaveScreenshot("sparse_options_it");

  // And back.
  SelectItem(options(), IDC_LANGUAGE_LIST, 0);
  EXPECT_EQ(L"Brivo Setup", GetControlText(main()));
}

}  // namespace
}  // namespace test
}  // namespace installer
}  // namespace brivo
