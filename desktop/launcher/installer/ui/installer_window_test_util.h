// Test helpers of the installer window: a fixture with a UI message loop,
// settings for a temporary install folder and a statistics document; a
// fake controller; clicks sent as messages; screenshots.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_TEST_UTIL_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_TEST_UTIL_H_

#include <windows.h>

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/strings/string16.h"
#include "base/synchronization/lock.h"
#include "base/values.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/ui/installer_window.h"
#include "desktop/launcher/installer/ui/installer_window_delegate.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace test {

// Stands in for the interactive controller: counts what the window tells
// it and, on Accept, moves the window on to the progress page as the
// controller does.
class FakeController : public InstallerWindowDelegate {
 public:
  explicit FakeController(InstallerWindow* window) : window_(window) {}

  void OnAccept() override;
  void OnCancel() override { ++cancels; }
  void OnFullPackageRequested() override { ++full_package_requests; }

  int accepts = 0;
  int cancels = 0;
  int full_package_requests = 0;

 private:
  InstallerWindow* const window_;
};

// Answers the message boxes that the thread shows while it lives, after
// noting their texts and button labels (the box's own hooks, installed
// later, run first). A box activated again (another program's window of
// the display took the focus meanwhile) is counted and answered once.
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(int answer);
  MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
  MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
  ~MessageBoxAnswerer();

  int boxes = 0;
  base::string16 caption;
  base::string16 text;
  base::string16 yes_label;
  base::string16 no_label;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam);

  const int answer_;
  HHOOK hook_;
  // The box answered last, until it is destroyed.
  HWND answered_box_ = nullptr;
};

// Ends a run loop at the next OnPathChanged.
class PathWaiter : public SettingsObserver {
 public:
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override;

  // Runs the loop until the settings' status arrived (at once when none is
  // being read).
  void Wait(Settings* settings);

 private:
  base::RunLoop* run_loop_ = nullptr;
};

// Writes |window| as it is on screen to <build>/screenshots/<folder>/
// <name>.png.
void SaveWindowScreenshot(HWND window,
                          const std::string& folder,
                          const std::string& name);

class InstallerWindowTest : public testing::Test {
 protected:
  InstallerWindowTest();
  ~InstallerWindowTest() override;

  void SetUp() override;
  void TearDown() override;

  // Settings from |switches| (installing into the temporary folder unless
  // they name one), with their folder's status read.
  void MakeSettings(const base::string16& switches, bool uninstall = false);
  // Creates the window for the settings, and the fake controller.
  void OpenWindow(bool run_immediately = false);

  // Lets the feature "installer-ui-stats" decide as |enabled|.
  void EnableUiStats(bool enabled);

  // Runs what the loop has to do now, messages through the dialog
  // dispatcher.
  void RunUntilIdle();

  // BM_CLICK on a visible, enabled button of |dialog|, then the loop.
  void Click(HWND dialog, int control_id);
  // A left click on the middle of link |index| of rich-edit |control_id|.
  void ClickLink(int control_id, size_t index);

  // Chooses |item| of a combo box as the user does.
  void SelectItem(HWND dialog, int control_id, int item);

  bool IsShown(HWND dialog, int control_id) const;
  base::string16 Text(HWND dialog, int control_id) const;

  // The statistics document as JSON.
  std::string StatsJson() const;
  // The "ui.page_sequence" entries as "PAGE:action" texts joined by ",".
  std::string PageSequence() const;

  // Writes the window as it is on screen to <build>/screenshots/
  // installer_window/<name>.png.
  void SaveScreenshot(const std::string& name);

  HWND main() const { return window_->hwnd(); }
  HWND options() const { return window_->options_dialog(); }

  base::AtExitManager exit_manager_;
  base::MessageLoop message_loop_{base::MessageLoop::TYPE_UI};
  base::ScopedTempDir temp_dir_;
  base::FilePath folder_;
  std::unique_ptr<base::CommandLine> command_line_;
  base::DictionaryValue document_;
  base::Lock lock_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<InstallerWindow> window_;
  std::unique_ptr<FakeController> controller_;
};

}  // namespace test
}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_TEST_UTIL_H_
