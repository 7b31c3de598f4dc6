// The window in a host whose dialogs have none of their controls and which
// carries no strings, images or language list.
#include "desktop/launcher/installer/ui/installer_window.h"

#include <windows.h>

#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "desktop/launcher/installer/ui/installer_window_test_util.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace test {
namespace {

TEST_F(InstallerWindowTest, DialogsWithoutControls) {
  MakeSettings(L"");
  OpenWindow();
  EXPECT_TRUE(::IsWindowVisible(main()));
  for (int page = InstallerWindow::PAGE_WELCOME;
       page <= InstallerWindow::PAGE_ERROR; ++page) {
    window_->ShowPage(page);
    EXPECT_EQ(page, window_->current_page());
  }
  window_->ShowPage(6);
  EXPECT_EQ(InstallerWindow::PAGE_ERROR, window_->current_page());
  window_->SetPhase(2);
  window_->ShowProgress(10, 3);
  window_->ShowError(L"Message", "Detail", true);
  settings_->SetDefaultBrowser(!settings_->default_browser());
  settings_->SetLanguage(L"de");

  // Commands of controls the dialog lacks do nothing; closing still asks.
  for (int id = IDC_OPTIONS_BUTTON; id <= IDC_DELETE_PROFILE; ++id)
    ::SendMessageW(main(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  MessageBoxAnswerer answerer(IDYES);
  ::SendMessageW(main(), WM_CLOSE, 0, 0);
  RunUntilIdle();
  EXPECT_EQ(1, answerer.boxes);
  EXPECT_EQ(1, controller_->cancels);
  EXPECT_EQ(0, controller_->accepts);
}

}  // namespace
}  // namespace test
}  // namespace installer
}  // namespace brivo
