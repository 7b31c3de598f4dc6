#include "desktop/launcher/installer/ui/installer_ui_controller.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlwapi.h>
#include <stdio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"
#include "base/timer/timer.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installation_test_environment.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/ui/dialog_util.h"
#include "desktop/launcher/installer/ui/installation_progress.h"
#include "desktop/launcher/installer/ui/installer_ui_lock.h"
#include "desktop/launcher/installer/ui/installer_window.h"
#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "desktop/launcher/installer/ui/installer_window_test_util.h"
#include "gtest/gtest.h"
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"
#include "testing/build_tree_path.h"
#include "testing/child_process_job.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {
namespace {

using brivo::test::AutoupdateServerClient;

const char kScreenshots[] = "installer_ui_controller";

// The installers the tests start end with the program.
const testing::Environment* const kChildProcessJob =
    testing::AddGlobalTestEnvironment(new brivo::test::ChildProcessJob);

// A per-user installation that touches no shortcut, association or pin, and
// sends no statistics.
const wchar_t kSettingsSwitches[] =
    L"--language=en --allusers=0 --setdefaultbrowser=0 --launchbrivo=0 "
    L"--desktopshortcut=0 --startmenushortcut=0 --quicklaunchshortcut=0 "
    L"--pintotaskbar=0 --enable-installer-stats=0";

TEST(InstallationProgressTest, WeightsOfThePhases) {
  const struct {
    int phase;
    int current;
    int total;
    int position;
  } kCases[] = {
      {PHASE_BEFORE_DOWNLOAD, 0, 0, 0},
      {PHASE_DOWNLOADING, 0, 0, 1},
      {PHASE_DOWNLOADING, 500, 1000, 501},
      {PHASE_DOWNLOADING, 3, 3, 1001},
      {PHASE_EXTRACTING, 1, 4, 1051},
      {PHASE_PARTNER_CONTENT, 0, 0, 1201},
      {PHASE_PACKAGE_READY, 7, 0, 1202},  // No total: nothing of the phase.
      {PHASE_INSTALLING, 0, 10, 1203},
      {PHASE_INSTALLING, 5, 10, 1253},
      {PHASE_INSTALLING, 10, 10, 1303},
      {PHASE_INSTALLING, 12, 10, 1303},  // Clamped.
      {PHASE_INSTALLING, -2, 10, 1203},
      {9, 1, 1, 1303},
      {-1, 0, 0, 0},
  };
  EXPECT_EQ(1303, InstallationProgressRange());
  for (const auto& test_case : kCases) {
    EXPECT_EQ(test_case.position,
              InstallationProgressPosition(test_case.phase, test_case.current,
                                           test_case.total))
        << test_case.phase << " " << test_case.current << "/"
        << test_case.total;
  }
}

TEST(InstallerUILockTest, OneHolderPerFolder) {
  base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  const base::FilePath file = folder.GetPath().Append(kInstallerUILockFileName);
  EXPECT_EQ(L"Local\\Brivo/Installer/UI_lock",
            InstallerUILock::GetMutexName(L"Brivo"));

  InstallerUILock first;
  ASSERT_TRUE(first.Acquire(folder.GetPath(), L"Brivo"));
  EXPECT_TRUE(first.held());
  // It holds this thread's id.
  base::win::ScopedHandle reader(::CreateFileW(
      file.value().c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader.IsValid());
  DWORD written_id = 0;
  DWORD read = 0;
  EXPECT_TRUE(::ReadFile(reader.Get(), &written_id, 4, &read, nullptr));
  EXPECT_EQ(4u, read);
  reader.Close();
  const DWORD own_thread = ::GetCurrentThreadId();
  EXPECT_EQ(own_thread, written_id);

  // Another thread (as another process) finds the holder's thread.
  bool acquired = true;
  DWORD other = 0;
  std::thread([&] {
    InstallerUILock second;
    acquired = second.Acquire(folder.GetPath(), L"Brivo");
    other = second.other_thread_id();
  }).join();
  EXPECT_FALSE(acquired);
  EXPECT_EQ(own_thread, other);

  // Released, the file is gone and the next one takes it.
  first.Release();
  EXPECT_FALSE(base::PathExists(file));
  std::thread([&] {
    InstallerUILock second;
    acquired = second.Acquire(folder.GetPath(), L"Brivo");
  }).join();
  EXPECT_TRUE(acquired);
}

TEST(InstallerUILockTest, UnreadableLockLetsTheInstallerRun) {
  base::ScopedTempDir folder;
  ASSERT_TRUE(folder.CreateUniqueTempDir());
  // A folder in the lock file's place: neither taken nor read.
  ASSERT_TRUE(base::CreateDirectory(
      folder.GetPath().Append(kInstallerUILockFileName)));
  InstallerUILock lock;
  EXPECT_TRUE(lock.Acquire(folder.GetPath(), L"Brivo"));
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(0u, lock.other_thread_id());
  // A working folder that does not exist.
  EXPECT_TRUE(lock.Acquire(folder.GetPath().Append(L"missing"), L"Brivo"));
  EXPECT_FALSE(lock.held());
}

TEST(InstallerUIControllerUrlTest, FullPackageUrlOfTheStableStream) {
  EXPECT_EQ("https://get.brivo.com/windows/full",
            InstallerUIController::GetFullPackageUrl());
}

// Log lines of every thread, and a hook on the lines of the test's thread.
class LogWatch {
 public:
  LogWatch() {
    instance_ = this;
    logging::SetLogMessageHandler(&OnLogMessage);
  }
  ~LogWatch() {
    logging::SetLogMessageHandler(nullptr);
    instance_ = nullptr;
  }

  bool Contains(const std::string& text) {
    base::AutoLock hold(lock_);
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  // Runs |hook| on this thread whenever a line of it contains |text|.
  void SetHook(const std::string& text, const std::function<void()>& hook) {
    hook_text_ = text;
    hook_ = hook;
  }

 private:
  static bool OnLogMessage(int severity,
                           const char* file,
                           int line,
                           size_t message_start,
                           const std::string& str) {
    LogWatch* watch = instance_;
    if (!watch)
      return false;
    const std::string message = str.substr(message_start);
    {
      base::AutoLock hold(watch->lock_);
      watch->lines_.push_back(message);
    }
    if (watch->hook_ && ::GetCurrentThreadId() == watch->thread_ &&
        message.find(watch->hook_text_) != std::string::npos) {
      watch->hook_();
    }
    return false;
  }

  static LogWatch* instance_;
  const DWORD thread_ = ::GetCurrentThreadId();
  base::Lock lock_;
  std::vector<std::string> lines_;
  std::string hook_text_;
  std::function<void()> hook_;
};

LogWatch* LogWatch::instance_ = nullptr;

// The steps a test takes while the controller runs: each waits for its
// condition (checked every 10 ms on the UI thread), then acts. A step that
// is not reached in time fails the test and cancels the run.
class UiScript {
 public:
  explicit UiScript(InstallerUIController* controller)
      : controller_(controller) {}

  void Then(const std::string& what,
            const std::function<bool()>& condition,
            const std::function<void()>& action) {
    steps_.push_back({what, condition, action});
  }

  void Start() {
    deadline_ = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(90);
    timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(10),
                 base::Bind(&UiScript::Poll, this));
  }

  bool finished() const { return next_ == steps_.size(); }

 private:
  struct Step {
    std::string what;
    std::function<bool()> condition;
    std::function<void()> action;
  };

  void Poll() {
    while (next_ < steps_.size() && steps_[next_].condition()) {
      const Step& step = steps_[next_++];
      if (step.action)
        step.action();
    }
    if (finished()) {
      timer_.Stop();
    } else if (base::TimeTicks::Now() > deadline_) {
      ADD_FAILURE() << "Not reached: " << steps_[next_].what;
      timer_.Stop();
      controller_->OnCancel();
    }
  }

  InstallerUIController* const controller_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  base::TimeTicks deadline_;
  base::RepeatingTimer timer_;
};

// A window in the foreground, made and served by a thread of its own.
class WindowOnAnotherThread {
 public:
  WindowOnAnotherThread()
      : ready_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        thread_([this] { Run(); }) {
    ::WaitForSingleObject(ready_.Get(), 30000);
  }
  ~WindowOnAnotherThread() {
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }

  HWND window() const { return window_; }

 private:
  void Run() {
    thread_id_ = ::GetCurrentThreadId();
    window_ = ::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE,
                                0, 0, 50, 50, nullptr, nullptr, nullptr,
                                nullptr);
    ::SetForegroundWindow(window_);
    ::SetEvent(ready_.Get());
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
      ::DispatchMessageW(&message);
    ::DestroyWindow(window_);
  }

  base::win::ScopedHandle ready_;
  DWORD thread_id_ = 0;
  HWND window_ = nullptr;
  std::thread thread_;
};

// The controller with its window on this thread, the package fetched from
// the local autoupdate server and installed by the real backend (the
// installer library built for tests) into a temporary folder and the
// user's registry.
class InstallerUIControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(environment_.Init());
    ASSERT_TRUE(environment_.FollowInstallerProcesses());
    root_ = environment_.root();
    apps_ = environment_.apps();
    install_ = environment_.install();
    working_ = root_.Append(L"work\\Brivo Installer");
    ASSERT_TRUE(base::CreateDirectory(working_));

    // The installer's own program, started as the backend while the
    // package is not there: the test host with the built library.
    ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &test_program_));
    const base::FilePath own = root_.Append(L"own");
    ASSERT_TRUE(base::CreateDirectory(own));
    const base::FilePath own_program = own.Append(L"brivo_installer.exe");
    ASSERT_TRUE(base::CopyFile(BuildFile(PACKAGE_INSTALLER_HOST_PATH),
                               own_program));
    ASSERT_TRUE(base::CopyFile(BuildFile(INSTALLER_LIBRARY_PATH),
                               own.Append(L"dravmoor_installer_lib.dll")));
    ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, own_program));

    if (!base::CommandLine::InitializedForCurrentProcess())
      base::CommandLine::Init(0, nullptr);
    base::CommandLine::ForCurrentProcess()->AppendSwitchNative(
        "internal-package-server", server_.Url("/netinstaller/"));
  }

  void TearDown() override {
    environment_.WaitForInstallerProcesses();
    if (HasFailure())
      printf("%s\n", environment_.InstallerLogs().c_str());
    base::PathService::Override(base::FILE_EXE, test_program_);
    // The controller observes the settings.
    controller_.reset();
    settings_.reset();
    ::CoUninitialize();
  }

  static base::FilePath BuildFile(const std::string& path) {
    return base::test::WinePathFromBuildPath(path);
  }

  // Settings for the test's install folder, with the folder's status read.
  void MakeSettings() {
    command_line_.reset(new base::CommandLine(base::CommandLine::NO_PROGRAM));
    command_line_->ParseFromString(L"installer.exe " +
                                   base::string16(kSettingsSwitches));
    command_line_->AppendSwitchPath("installfolder", install_);
    settings_.reset(new Settings(false, false, false, install_, false,
                                 *command_line_));
    test::PathWaiter().Wait(settings_.get());
  }

  // The served package of this test's download-URL exchanges.
  void ServePackage(const std::string& name) {
    ASSERT_TRUE(server_.SetSettings(R"({"package": ")" + name + R"("})"));
  }

  bool RunUI(bool run_immediately = false) {
    return controller_->RunUI(settings_.get(), false, working_, run_immediately);
  }

  InstallerWindow* window() const { return controller_->window_for_testing(); }
  HWND main() const { return window() ? window()->hwnd() : nullptr; }

  std::function<bool()> OnPage(int page) {
    return [this, page] { return window() && window()->current_page() == page; };
  }

  // BM_CLICK on a shown button of the main dialog.
  std::function<void()> Click(int control_id) {
    return [this, control_id] {
      HWND button = ::GetDlgItem(main(), control_id);
      ASSERT_TRUE(button && ::IsWindowVisible(button)) << control_id;
      ::SendMessageW(button, BM_CLICK, 0, 0);
    };
  }

  void Screenshot(const std::string& name) {
    test::SaveWindowScreenshot(main(), kScreenshots, name);
  }

  int ProgressPosition() const {
    return static_cast<int>(::SendDlgItemMessageW(main(), IDC_PROGRESS_BAR,
                                                  PBM_GETPOS, 0, 0));
  }

  // Follows the backend's messages after the controller (added once the
  // runner exists).
  void ObserveRunner(RecordingInstallerObserver* observer) {
    controller_->runner_for_testing()->AddObserver(observer);
  }

  base::AtExitManager exit_manager_;
  base::MessageLoop message_loop_{base::MessageLoop::TYPE_UI};
  AutoupdateServerClient server_;
  InstallationTestEnvironment environment_;
  base::FilePath root_;
  base::FilePath apps_;
  base::FilePath install_;
  base::FilePath working_;
  base::FilePath test_program_;
  std::unique_ptr<base::CommandLine> command_line_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<InstallerUIController> controller_{
      new InstallerUIController};
};

// The user goes through the pages and accepts; the package comes from the
// server, the backend installs it, the bar advances with every step and the
// run ends with success. Either the folder's status or the package is there
// first: whichever comes last hands the package on.
TEST_F(InstallerUIControllerTest, InstallsThePackageFromTheServer) {
  for (bool status_first : {true, false}) {
    SCOPED_TRACE(status_first ? "status first" : "package first");
    controller_.reset(new InstallerUIController);
    environment_.RemoveInstallerKeys();
    base::DeleteFile(install_, true);
    install_ = apps_.Append(L"Brivo");
    ServePackage("ui_browser_package.exe");
    MakeSettings();
    LogWatch log;
    if (!status_first) {
      // Another folder is chosen as the package becomes ready: its status
      // comes after the package.
      log.SetHook("Package fetched successfully.", [this] {
        install_ = apps_.Append(L"Other");
        settings_->SetInstallFolder(install_);
        EXPECT_TRUE(settings_->fetching_status());
      });
    }
    std::vector<int> positions;
    RecordingInstallerObserver backend;
    backend.set_on_call([&](const std::string& call) {
      if (call != "OnStep")
        return;
      positions.push_back(ProgressPosition());
      if (positions.size() == 5 && status_first)
        Screenshot("progress");
    });

    UiScript script(controller_.get());
    script.Then("the welcome page", OnPage(InstallerWindow::PAGE_WELCOME),
                [&] {
                  ObserveRunner(&backend);
                  if (status_first)
                    Screenshot("welcome");
                  Click(IDC_OPTIONS_BUTTON)();
                });
    script.Then("the options page", OnPage(InstallerWindow::PAGE_OPTIONS),
                [&] {
                  if (status_first)
                    Screenshot("options");
                  Click(IDC_BACK_BUTTON)();
                });
    // With the status first, Accept before the package: the backend waits
    // for it. Otherwise after the hand-over: the package's installer runs
    // at once.
    script.Then(
        "the package handed on",
        [&] {
          return OnPage(InstallerWindow::PAGE_WELCOME)() &&
                 (status_first ||
                  controller_->phase_for_testing() == PHASE_INSTALLING);
        },
        Click(IDC_ACCEPT_BUTTON));
    script.Then("the progress page", OnPage(InstallerWindow::PAGE_PROGRESS),
                [&] {
                  // Accepting again changes nothing.
                  controller_->OnAccept();
                });
    script.Start();
    EXPECT_TRUE(RunUI());
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(window());
    EXPECT_TRUE(log.Contains("Installation already in progress."));
    if (!status_first) {
      EXPECT_TRUE(log.Contains("Package ready before the status"));
    }

    // Every step moved the bar, within the installation's part of it.
    ASSERT_EQ(10u, positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      EXPECT_GT(positions[i], i ? positions[i - 1] : 1202) << i;
      EXPECT_LE(positions[i], InstallationProgressRange()) << i;
    }
    EXPECT_TRUE(base::PathExists(install_.Append(L"38.0.2220.62\\brivo.exe")));
    EXPECT_TRUE(base::PathExists(install_.Append(L"installation_status.xml")));
    environment_.WaitForInstallerProcesses();
  }
}

// The package cannot be downloaded: three restarts in the background, then
// none until the user accepts; the attempt after Accept fails too and the
// error page offers the full installer. Cancelling ends the run.
TEST_F(InstallerUIControllerTest, FailingDownloadShowsTheErrorPage) {
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "status", "status": 404, "match": "/netinstaller/",
          "count": -1})"));
  MakeSettings();
  LogWatch log;
  test::MessageBoxAnswerer answerer(IDYES);
  UiScript script(controller_.get());
  script.Then(
      "four failed fetches",
      [&] {
        return window() &&
               log.Contains("Exceeded maximum number of fetcher retries");
      },
      Click(IDC_ACCEPT_BUTTON));
  script.Then("the error page", OnPage(InstallerWindow::PAGE_ERROR), [&] {
    Screenshot("error");
    EXPECT_EQ(L"The installation package could not be downloaded.",
              GetControlText(::GetDlgItem(main(), IDC_ERROR_MESSAGE)));
    EXPECT_EQ(L"Fetcher error",
              GetControlText(::GetDlgItem(main(), IDC_ERROR_DETAIL)));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(main(), IDC_FULL_PACKAGE_BUTTON)));
    Click(IDC_CANCEL_BUTTON)();
  });
  script.Start();
  EXPECT_FALSE(RunUI());
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(1, answerer.boxes);
  for (const char* line :
       {"Restarting package fetching, 1 of 3",
        "Restarting package fetching, 2 of 3",
        "Restarting package fetching, 3 of 3",
        "Restarting fetching after background tries failed.",
        "Reporting fetcher error.", "Reporting error 37048"}) {
    EXPECT_TRUE(log.Contains(line)) << line;
  }
  EXPECT_FALSE(log.Contains("Restarting package fetching, 4 of 3"));
  std::unique_ptr<base::ListValue> requests = server_.Log();
  ASSERT_TRUE(requests);
  EXPECT_EQ(5u, requests->GetSize());
}

// Closing the window while the backend installs (held by the test build of
// the library after step 4) and confirming cancels the installation; the
// backend rolls back everything it did.
TEST_F(InstallerUIControllerTest, ClosingMidInstallRollsBack) {
  ServePackage("ui_gated_browser_package.exe");
  environment_.SetVariable(L"BRIVO_TEST_STEP_GATE", L"4");
  MakeSettings();
  const brivo::test::MachineSnapshot before = environment_.Snapshot();
  test::MessageBoxAnswerer answerer(IDYES);
  int steps = 0;
  RecordingInstallerObserver backend;
  backend.set_on_call([&](const std::string& call) {
    if (call == "OnStep" && ++steps == 4) {
      Screenshot("installing");
      ::PostMessageW(main(), WM_CLOSE, 0, 0);
    }
  });
  UiScript script(controller_.get());
  script.Then("the welcome page", OnPage(InstallerWindow::PAGE_WELCOME), [&] {
    ObserveRunner(&backend);
    Click(IDC_ACCEPT_BUTTON)();
  });
  script.Start();
  EXPECT_FALSE(RunUI());
  EXPECT_EQ(4, steps);
  EXPECT_EQ(1, answerer.boxes);
  environment_.WaitForInstallerProcesses();
  const std::string logs = environment_.InstallerLogs();
  EXPECT_NE(std::string::npos, logs.find("Step gate: holding after step 4"));
  EXPECT_NE(std::string::npos, logs.find("Installation cancelled"));
  EXPECT_EQ("", environment_.Change(before));
}

// A second installer of the same user brings the first one's window to the
// front and ends.
TEST_F(InstallerUIControllerTest, SecondInstanceSwitchesToTheFirst) {
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "status", "status": 404, "count": -1})"));
  MakeSettings();
  std::unique_ptr<WindowOnAnotherThread> other;
  base::Process second;
  UiScript script(controller_.get());
  script.Then("the welcome page", OnPage(InstallerWindow::PAGE_WELCOME), [&] {
    // Another window in front.
    other.reset(new WindowOnAnotherThread);
    EXPECT_EQ(other->window(), ::GetForegroundWindow());
    base::CommandLine command_line(BuildFile(INSTALLER_HOST_PATH));
    command_line.AppendSwitchPath("host-library",
                                  BuildFile(INSTALLER_LIBRARY_PATH));
    command_line.AppendSwitchPath("temp-folder", working_.DirName());
    command_line.AppendSwitchPath("installfolder", install_);
    second = base::LaunchProcess(command_line, base::LaunchOptions());
    ASSERT_TRUE(second.IsValid());
  });
  script.Then(
      "the second installer's end",
      [&] {
        return ::WaitForSingleObject(second.Handle(), 0) == WAIT_OBJECT_0;
      },
      [&] {
        DWORD exit_code = 1;
        ::GetExitCodeProcess(second.Handle(), &exit_code);
        EXPECT_EQ(0u, exit_code);
        EXPECT_EQ(main(), ::GetForegroundWindow());
        controller_->OnCancel();
      });
  script.Start();
  EXPECT_FALSE(RunUI());
  other.reset();
  EXPECT_NE(std::string::npos,
            environment_.InstallerLogs().find(
                "Another instance of the installer UI is running. Switching "
                "to it"));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
