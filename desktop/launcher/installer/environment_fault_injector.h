// Test seam of the backend process: end-to-end tests that run the whole
// installation in other processes choose the transaction operation that
// fails through the environment, never through a switch of the installer's
// command line:
//
//   BRIVO_TEST_FAIL_OPERATION=<k>      operation k of the process fails (0
//                                      only counts; see
//                                      internal::ScopedOperationFaultInjector)
//   BRIVO_TEST_FAIL_OPERATION_IN=waiting|package
//                                      only in the backend that waits for the
//                                      package (switch wait-for-package), or
//                                      only in the others
//   BRIVO_TEST_OPERATION_REPORT=<file> an existing file; gets one line
//                                      "<role> <operations> <0|1 injected>"
//                                      when the backend ends
//
// A fault the installation tolerates (a step that may fail) interrupts the
// installation at the next step, as its front end would: every injected
// fault then ends in a rollback. Without BRIVO_TEST_FAIL_OPERATION nothing
// is counted or changed.

#ifndef DESKTOP_LAUNCHER_INSTALLER_ENVIRONMENT_FAULT_INJECTOR_H_
#define DESKTOP_LAUNCHER_INSTALLER_ENVIRONMENT_FAULT_INJECTOR_H_

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/installer_observer.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {

class Settings;

class EnvironmentFaultInjector : public InstallerObserver {
 public:
  // |waiting_for_package|: this backend waits for the package.
  // |settings|: the run's, whose install folder names the installation's
  // events once the run has started; outlives this.
  EnvironmentFaultInjector(bool waiting_for_package, const Settings* settings);
  // Writes the report line.
  ~EnvironmentFaultInjector() override;
  EnvironmentFaultInjector(const EnvironmentFaultInjector&) = delete;
  EnvironmentFaultInjector& operator=(const EnvironmentFaultInjector&) =
      delete;

  // InstallerObserver: interrupts at the step after a tolerated fault.
  void OnUnnamedNotification() override {}
  void OnStartingNewMainProcess(bool value) override {}
  void OnReturnedToPreviousMainProcess() override {}
  void OnTotalSteps(int total_steps) override {}
  void OnStep() override;
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override {}
  void OnSuccess() override {}
  void OnInstallerTerminated(bool success) override {}

 private:
  const std::string role_;
  const Settings* const settings_;
  std::unique_ptr<internal::ScopedOperationFaultInjector> injector_;
  base::FilePath report_;
  bool interrupted_ = false;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_ENVIRONMENT_FAULT_INJECTOR_H_
