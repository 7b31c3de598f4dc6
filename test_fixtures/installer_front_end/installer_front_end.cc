// A test front end: plays the user's installer process around the real
// InstallerRunner. It reads its settings from its own command line (as the
// installer does), starts the installation, writes every observer call it
// receives as one line to a file, and acts at the moments a test names:
//
//   --calls-file=<file>       where the calls go, one line each, written at
//                             once ("StartInstallation failed" when the
//                             start fails)
//   --package-folder=<dir>    the runner's package folder
//   --package-ready=before|on-unnamed|never
//                             when to tell the runner the package is there
//                             (default before)
//   --own-program=<file>      the program started while the package is not
//                             there (in place of this one)
//   --stop-at-step=<k>        Stop the runner at the k-th OnStep
//   --stop-on-unnamed         Stop it at OnUnnamedNotification
//   --die-at-step=<k>         end this process abruptly at the k-th OnStep
//   --die-on-unnamed          ... at OnUnnamedNotification
//   --uninstall               uninstall the installation in the folder
//
// Exit codes: 0 when the backend ended successfully, 1 when it did not, 3
// when the start failed, 4 on bad switches.

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/settings_observer.h"

namespace {

using brivo::installer::InstallerRunner;
using brivo::installer::RecordingInstallerObserver;
using brivo::installer::Settings;

const int kExitFailed = 1;
const int kExitStartFailed = 3;
const int kExitBadSwitches = 4;

class PathWaiter : public brivo::installer::SettingsObserver {
 public:
  explicit PathWaiter(base::RunLoop* run_loop) : run_loop_(run_loop) {}
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override { run_loop_->Quit(); }

 private:
  base::RunLoop* const run_loop_;
};

// Writes each call down and acts where the switches say.
class FrontEnd : public RecordingInstallerObserver {
 public:
  FrontEnd(const base::CommandLine& command_line, InstallerRunner* runner)
      : runner_(runner),
        calls_file_(command_line.GetSwitchValuePath("calls-file")),
        package_ready_on_unnamed_(
            command_line.GetSwitchValueASCII("package-ready") == "on-unnamed"),
        stop_on_unnamed_(command_line.HasSwitch("stop-on-unnamed")),
        die_on_unnamed_(command_line.HasSwitch("die-on-unnamed")) {
    base::StringToInt(command_line.GetSwitchValueASCII("stop-at-step"),
                      &stop_at_step_);
    base::StringToInt(command_line.GetSwitchValueASCII("die-at-step"),
                      &die_at_step_);
    base::WriteFile(calls_file_, "", 0);
    set_on_call([this](const std::string& call) { OnCall(call); });
  }

  // Runs until the backend ended; whether it succeeded.
  bool RunUntilTerminated() {
    run_loop_.Run();
    return succeeded_;
  }

  void Note(const std::string& line) {
    const std::string text = line + "\n";
    base::AppendToFile(calls_file_, text.data(),
                       static_cast<int>(text.size()));
  }

 private:
  void OnCall(const std::string& call) {
    Note(call);
    if (call == "OnUnnamedNotification") {
      if (package_ready_on_unnamed_)
        runner_->OnPackageReady();
      Act(stop_on_unnamed_, die_on_unnamed_);
    } else if (call == "OnStep") {
      ++steps_;
      Act(steps_ == stop_at_step_, steps_ == die_at_step_);
    } else if (call == "OnInstallerTerminated(true)" ||
               call == "OnInstallerTerminated(false)") {
      succeeded_ = call == "OnInstallerTerminated(true)";
      run_loop_.Quit();
    }
  }

  void Act(bool stop, bool die) {
    if (stop)
      runner_->Stop();
    if (die)
      ::TerminateProcess(::GetCurrentProcess(), 9);
  }

  InstallerRunner* const runner_;
  const base::FilePath calls_file_;
  const bool package_ready_on_unnamed_;
  const bool stop_on_unnamed_;
  const bool die_on_unnamed_;
  int stop_at_step_ = 0;
  int die_at_step_ = 0;
  int steps_ = 0;
  bool succeeded_ = false;
  base::RunLoop run_loop_;
};

// Runs until |settings| have the status of their folder.
void WaitForStatus(Settings* settings) {
  if (!settings->fetching_status())
    return;
  base::RunLoop run_loop;
  PathWaiter waiter(&run_loop);
  settings->AddObserver(&waiter);
  run_loop.Run();
  settings->RemoveObserver(&waiter);
}

int RunFrontEnd(const base::CommandLine& command_line) {
  if (!command_line.HasSwitch("calls-file") ||
      !command_line.HasSwitch("package-folder")) {
    return kExitBadSwitches;
  }
  const base::FilePath own_program =
      command_line.GetSwitchValuePath("own-program");
  if (!own_program.empty() &&
      !base::PathService::Override(base::FILE_EXE, own_program)) {
    return kExitBadSwitches;
  }

  Settings settings(command_line.HasSwitch("uninstall"), false, false,
                    command_line.GetSwitchValuePath("installfolder"), false);
  WaitForStatus(&settings);
  // An uninstall reads its folder from the shell's registration: the test
  // names it.
  if (command_line.HasSwitch("uninstall")) {
    settings.SetInstallFolder(command_line.GetSwitchValuePath("installfolder"));
    WaitForStatus(&settings);
  }

  InstallerRunner runner(command_line.GetSwitchValuePath("package-folder"));
  FrontEnd front_end(command_line, &runner);
  runner.AddObserver(&front_end);
  const std::string package_ready =
      command_line.GetSwitchValueASCII("package-ready");
  if (package_ready.empty() || package_ready == "before")
    runner.OnPackageReady();
  if (!runner.StartInstallation(&settings)) {
    front_end.Note("StartInstallation failed");
    runner.Stop();
    return kExitStartFailed;
  }
  const bool succeeded = front_end.RunUntilTerminated();
  runner.Stop();
  return succeeded ? 0 : kExitFailed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  base::CommandLine::Init(0, nullptr);
  base::AtExitManager exit_manager;
  base::MessageLoopForUI message_loop;
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int result = RunFrontEnd(*base::CommandLine::ForCurrentProcess());
  if (SUCCEEDED(com))
    ::CoUninitialize();
  return result;
}
