// The front end's side of an installation: starts the backend installer
// process that changes the machine, guards the installation with its
// machine-wide mutex, tells the backend through named events that the
// package is ready or that the installation was interrupted, and turns the
// backend's mailslot messages and its end into InstallerObserver calls on
// the front end's thread. The backend runs in a job with the installer
// processes it starts (the package's installer among them; the browser
// leaves the job): when it ends without success, they are interrupted, and
// the end is reported, and the installation let go, once the last of them
// has ended. The end is a success when a process of the run sent a success
// message; an exit code alone never makes one.
//
//   InstallerRunner runner(package_folder);
//   runner.AddObserver(this);
//   runner.OnPackageReady();            // Before or after the start.
//   if (!runner.StartInstallation(&settings))
//     ...;                              // OnError told why.
//   ...                                 // OnTotalSteps, OnStep, ...,
//                                       // OnInstallerTerminated.
//   runner.Stop();
//
// Constructed, used and destroyed on one thread, which runs a message loop
// (the front end's UI thread).

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_RUNNER_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_RUNNER_H_

#include <windows.h>

#include <memory>

#include "base/files/file_path.h"
#include "base/memory/weak_ptr.h"
#include "base/observer_list.h"
#include "base/pickle.h"
#include "base/process/process.h"
#include "base/strings/string16.h"
#include "base/win/object_watcher.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installer_observer.h"
#include "desktop/launcher/installer/ipc/installation_lock.h"
#include "desktop/launcher/installer/ipc/ipc_receiver.h"
#include "desktop/launcher/installer/process_tree_job.h"

namespace brivo {
namespace installer {

class Settings;

// Error codes of a failed start, given to OnError with an empty user text
// and an English detail.
constexpr int kInstallerErrorGeneral = 37050;
constexpr int kInstallerErrorMutexHeld = 37052;
constexpr int kInstallerErrorInvalidSettings = 37053;

// The names of the installation's two events (its mutex's is in
// installation_lock.h).
base::string16 GetInstallationInterruptedEventName(
    const base::string16& installation_id);
base::string16 GetPackageReadyEventName(const base::string16& installation_id);

class InstallerRunner : public base::win::ObjectWatcher::Delegate,
                        public IPCReceiverProxy::Delegate {
 public:
  // |package_folder| is where the front end's package is or will be
  // unpacked; its "installer.exe" becomes the backend once it is there.
  explicit InstallerRunner(const base::FilePath& package_folder);
  // Stops.
  ~InstallerRunner() override;
  InstallerRunner(const InstallerRunner&) = delete;
  InstallerRunner& operator=(const InstallerRunner&) = delete;

  // Adding an observer that is there already does nothing.
  void AddObserver(InstallerObserver* observer);
  void RemoveObserver(InstallerObserver* observer);

  // Starts the backend for |settings|, which must have their installation
  // status and outlive the installation (until Stop). False, after one
  // OnError, when it cannot; what was set up by then stays until Stop.
  // False without OnError while another installation is current or a
  // backend still runs.
  bool StartInstallation(Settings* settings);

  // Interrupts a running backend and stops receiving; lets go of the mutex
  // and the events at once, or, while the backend or a process it started
  // runs, once they all ended. A running backend still ends with
  // OnInstallerTerminated. Harmless at any time.
  void Stop();

  // The package is unpacked: a backend started later is the package's own
  // installer; a running one is told through the package-ready event.
  void OnPackageReady();

  // base::win::ObjectWatcher::Delegate: the backend process ended; unless
  // it exited with 0 after a success message, what it started is waited
  // for, and interrupted when no success message came.
  void OnObjectSignaled(HANDLE object) override;

  // IPCReceiverProxy::Delegate: a message from the mailslot.
  void OnMessageReceived(const base::Pickle& message) override;

 private:
  // Tells every observer, logs it and returns false.
  bool FailStart(int code, const char* detail);
  // Releases and closes the mutex, closes the events.
  void LetGoOfInstallation();
  // The backend process ended and the messages it sent were passed on.
  void OnBackendEnded(bool exited_cleanly, DWORD exit_code);
  // The backend and every process it started have ended.
  void OnBackendTreeEnded();
  // Reports the end once the last messages were passed on.
  void OnBackendMessagesFlushed();

  IPCReceiverProxy receiver_;
  const base::FilePath package_folder_;
  base::Process backend_process_;
  // The backend and the processes it starts; null when the backend runs
  // outside a job of its own.
  std::unique_ptr<ProcessTreeJob> backend_tree_;
  HANDLE installer_mutex_ = nullptr;
  base::win::ObjectWatcher backend_watcher_;
  base::win::ScopedHandle package_ready_event_;
  base::win::ScopedHandle interrupted_event_;
  Settings* settings_ = nullptr;
  bool have_package_ = false;
  bool backend_running_ = false;
  // Messages are passed on from the backend's launch until its end was
  // reported; anything else in the mailslot is not this backend's.
  bool receiving_ = false;
  // A process of the run sent a success message: the installation is
  // complete, whatever happened to the backend afterwards.
  bool success_reported_ = false;
  base::ObserverList<InstallerObserver> observers_;
  base::WeakPtrFactory<InstallerRunner> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_RUNNER_H_
