// The window in a host that lacks the options dialog: no window at all.
#include "desktop/launcher/installer/ui/installer_window.h"

#include <windows.h>

#include "desktop/launcher/installer/ui/installer_window_test_util.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace test {
namespace {

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

TEST_F(InstallerWindowTest, NoWindowWithoutTheOptionsDialog) {
  MakeSettings(L"");
  ScopedLogCaptureForTesting log;
  std::unique_ptr<InstallerWindow> window = InstallerWindow::Create(
      settings_.get(), Stats(&document_, &lock_, base::TimeTicks::Now()),
      false);
  EXPECT_FALSE(window);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Window creation failed."));
  // Nothing is left on screen, nor behind it.
  int windows = 0;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CountWindow,
                      reinterpret_cast<LPARAM>(&windows));
  EXPECT_EQ(0, windows);
  EXPECT_EQ(nullptr, ::GetActiveWindow());
}

}  // namespace
}  // namespace test
}  // namespace installer
}  // namespace brivo
