// The controller in a host whose window cannot be made (it lacks the
// options dialog): the run ends at once with failure, without a crash and
// without fetching.
#include "desktop/launcher/installer/ui/installer_ui_controller.h"

#include <windows.h>

#include "base/files/file_util.h"
#include "desktop/launcher/installer/ui/installer_window_test_util.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace test {
namespace {

TEST_F(InstallerWindowTest, ControllerEndsWithoutItsWindow) {
  MakeSettings(L"--enable-installer-stats=0");
  const base::FilePath working = temp_dir_.GetPath().Append(L"work");
  ASSERT_TRUE(base::CreateDirectory(working));
  ScopedLogCaptureForTesting log;
  {
    InstallerUIController controller;
    EXPECT_FALSE(controller.RunUI(settings_.get(), false, working, false));
    EXPECT_FALSE(controller.window_for_testing());
  }
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Window creation failed."));
  // The log names the cause with the code.
  EXPECT_TRUE(log.Contains(
      logging::LOG_ERROR,
      "Reporting error 37050: Could not initialize installer window"));
  EXPECT_FALSE(log.Contains(logging::LOG_INFO, "Starting the package fetcher"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "Not sending stats"));
  // The lock went with the run.
  EXPECT_FALSE(base::PathExists(working.Append(L"installer.lck")));
}

}  // namespace
}  // namespace test
}  // namespace installer
}  // namespace brivo
