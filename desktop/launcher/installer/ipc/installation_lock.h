// The installation's machine-wide mutex, which every process of a run holds:
// the front end takes it when it starts a run (InstallerRunner), and each
// backend queues for it, so that it passes to a backend when the front end
// ends, killed or not, and is free only once the last process of the run
// has ended. A second installer for the folder is refused meanwhile.
//
//   InstallationLock lock;
//   lock.Start(install_folder);   // Queues; returns at once.
//   ...                           // The run.
//   // Destroyed: lets go of the mutex, or stops queueing.
//
// An ended process's mutex passes straight to a queued thread: no other
// installer can take it in between.

#ifndef DESKTOP_LAUNCHER_INSTALLER_IPC_INSTALLATION_LOCK_H_
#define DESKTOP_LAUNCHER_INSTALLER_IPC_INSTALLATION_LOCK_H_

#include <memory>

#include "base/strings/string16.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

// "Global\Brivo/Installer/" + the normalised id with slashes.
base::string16 GetInstallerMutexName(const base::string16& installation_id);

class InstallationLock {
 public:
  InstallationLock();
  // Lets go of the mutex when it holds it.
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  // Starts a thread that takes the mutex of |installation_id| as soon as
  // its holder lets go of it or ends, and keeps it until this lock is
  // destroyed or the process ends. False (logged) when the mutex cannot be
  // opened or the thread not started.
  bool Start(const base::string16& installation_id);

 private:
  class Holder;

  std::unique_ptr<Holder> holder_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_IPC_INSTALLATION_LOCK_H_
