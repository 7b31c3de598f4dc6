// The backend installer process's driver: watches the front end that
// started it, runs the step engine with the settings of its command line
// and forwards every call the engine makes to its observers to the front
// end as a mailslot message.
//
//   InstallerRunnerBackend backend;
//   bool succeeded = backend.Run(&settings);   // Until the run ended.
//
// The run ends with the front end: when the front-end process ends first,
// the installation is cancelled and rolled back (unless it had already
// succeeded), at the latest at the next step. The backend holds the
// installation's lock from when its front end let go of it, or ended, until
// it has rolled back.
//
// Used on one thread, which runs a message loop and has COM.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_RUNNER_BACKEND_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_RUNNER_BACKEND_H_

#include <windows.h>

#include <memory>
#include <string>

#include "base/memory/scoped_refptr.h"
#include "base/run_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/strings/string16.h"
#include "base/win/object_watcher.h"
#include "desktop/launcher/installer/installer.h"
#include "desktop/launcher/installer/installer_observer.h"
#include "desktop/launcher/installer/ipc/installation_lock.h"
#include "desktop/launcher/installer/ipc/ipc_sender.h"
#include "desktop/launcher/installer/settings_observer.h"

namespace base {
class CommandLine;
class Pickle;
}

namespace brivo {
namespace installer {

class Settings;

// The front end's process handle in "initial-proc-handle": the handle
// value's four bytes in memory order as hexadecimal digits, two a byte.
// False for anything else.
bool ParseInitialProcessHandle(const std::string& value, HANDLE* handle);

class InstallerRunnerBackend : public SettingsObserver,
                               public InstallerObserver,
                               public base::win::ObjectWatcher::Delegate {
 public:
  // Reads the process command line.
  InstallerRunnerBackend();
  // Reads |command_line|, which must outlive the backend.
  explicit InstallerRunnerBackend(const base::CommandLine& command_line);
  // Stops watching the front end; a run still in progress is cancelled.
  ~InstallerRunnerBackend() override;
  InstallerRunnerBackend(const InstallerRunnerBackend&) = delete;
  InstallerRunnerBackend& operator=(const InstallerRunnerBackend&) = delete;

  // Installs with |settings| (not owned) until the run ended or the front
  // end did. True when the installation succeeded; false at once when the
  // front end cannot be found or watched.
  bool Run(Settings* settings);

  // SettingsObserver: the settings got their installation status.
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override;

  // InstallerObserver: each sends one message to the front end.
  void OnUnnamedNotification() override;
  void OnStartingNewMainProcess(bool value) override;
  void OnReturnedToPreviousMainProcess() override;
  void OnTotalSteps(int total_steps) override;
  void OnStep() override;
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override;
  void OnSuccess() override;
  void OnInstallerTerminated(bool success) override;

  // base::win::ObjectWatcher::Delegate: the front-end process ended.
  void OnObjectSignaled(HANDLE object) override;

 private:
  // Finds and watches the front end. False (logged) when it cannot.
  bool WatchFrontEnd();
  void StartInstallation();
  void Send(std::unique_ptr<base::Pickle> message);
  // Whether the front-end process has ended.
  bool FrontEndEnded() const;

  const base::CommandLine& command_line_;
  // Let go of after the installer (and its rollback) is gone.
  InstallationLock installation_lock_;
  base::RunLoop run_loop_;
  // SYNCHRONIZE access to the front-end process.
  HANDLE initial_process_ = nullptr;
  base::win::ObjectWatcher initial_process_watcher_;
  IPCSenderProxy sender_;
  const scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
  Installer installer_;
  Settings* settings_ = nullptr;
};

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// Test seam of the test build only: an observer that every backend adds to its installer after
// itself, so that it hears each call once the front end has been sent it.
// Null (the default) adds none.
void SetBackendObserverForTesting(InstallerObserver* observer);

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_RUNNER_BACKEND_H_
