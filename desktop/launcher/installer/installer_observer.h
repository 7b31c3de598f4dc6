// What an installation run reports to those who follow it: the step engine's
// observers, the backend's mailslot forwarder and the front ends.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_OBSERVER_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_OBSERVER_H_

#include <string>

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

class InstallerObserver {
 public:
  virtual ~InstallerObserver() = default;

  // The install folder exists and the rights checks passed.
  virtual void OnUnnamedNotification() = 0;
  // The package's own installer is about to be started.
  virtual void OnStartingNewMainProcess(bool value) = 0;
  // That installer has been started and waited for.
  virtual void OnReturnedToPreviousMainProcess() = 0;
  // The step list is built.
  virtual void OnTotalSteps(int total_steps) = 0;
  // A step is posted.
  virtual void OnStep() = 0;
  // A step or check failed: an error code, a text for the user and a detail.
  virtual void OnError(int code,
                       const base::string16& user_text,
                       const std::string& detail) = 0;
  // The run succeeded.
  virtual void OnSuccess() = 0;
  // The run ended; |success| is false when it was cancelled.
  virtual void OnInstallerTerminated(bool success) = 0;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_OBSERVER_H_
