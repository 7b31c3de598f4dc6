// Linked into fault_injecting_installer_lib, a test build of the installer
// library (the shipped library's sources plus this file). End-to-end tests
// that run the whole installation in other processes choose the transaction
// operation of each backend process that fails through the environment:
//
//   BRIVO_TEST_FAIL_OPERATION=<k>      operation k of the backend fails (0
//                                      only counts; see
//                                      internal::ScopedOperationFaultInjector)
//   BRIVO_TEST_FAIL_OPERATION_IN=waiting|package
//                                      only in the backend that waits for the
//                                      package (switch wait-for-package), or
//                                      only in the others
//   BRIVO_TEST_OPERATION_REPORT=<file> an existing file; gets one line
//                                      "<role> <operations> <0|1 injected>"
//                                      when the backend process ends
//
// A fault the installation tolerates (a step that may fail) interrupts the
// installation at the next step, as its front end would: every injected
// fault then ends in a rollback. Without BRIVO_TEST_FAIL_OPERATION, and in
// processes other than backends, nothing is counted or changed.

#include <windows.h>

#include <memory>
#include <string>

#include "base/command_line.h"
#include "base/environment.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/installer_runner_backend.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {
namespace {

const char kFailOperation[] = "BRIVO_TEST_FAIL_OPERATION";
const char kFailOperationIn[] = "BRIVO_TEST_FAIL_OPERATION_IN";
const char kOperationReport[] = "BRIVO_TEST_OPERATION_REPORT";

// Armed when the library is loaded, before RunInstaller; reports when the
// process ends.
class EnvironmentFaultInjector : public RecordingInstallerObserver {
 public:
  EnvironmentFaultInjector() {
    std::unique_ptr<base::Environment> environment =
        base::Environment::Create();
    std::string value;
    unsigned fail_at = 0;
    if (!environment->GetVar(kFailOperation, &value) ||
        !base::StringToUint(value, &fail_at)) {
      return;
    }
    // The process command line, read as RunInstaller will read it.
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    command_line.ParseFromString(::GetCommandLineW());
    if (!command_line.HasSwitch(switches::kBackend))
      return;
    role_ = command_line.HasSwitch(switches::kWaitForPackage) ? "waiting"
                                                               : "package";
    install_folder_ = command_line.GetSwitchValueNative(switches::kInstallFolder);
    std::string only_in;
    if (environment->GetVar(kFailOperationIn, &only_in) && only_in != role_)
      fail_at = 0;
    injector_.reset(new internal::ScopedOperationFaultInjector(fail_at));
    internal::SetBackendObserverForTesting(this);
    if (environment->GetVar(kOperationReport, &value))
      report_ = base::FilePath(base::UTF8ToWide(value));
  }

  ~EnvironmentFaultInjector() override {
    if (!injector_)
      return;
    internal::SetBackendObserverForTesting(nullptr);
    if (report_.empty())
      return;
    const std::string line =
        base::StringPrintf("%s %u %d\n", role_.c_str(),
                           static_cast<unsigned>(injector_->executed()),
                           injector_->injected() ? 1 : 0);
    base::AppendToFile(report_, line.data(), static_cast<int>(line.size()));
  }

  EnvironmentFaultInjector(const EnvironmentFaultInjector&) = delete;
  EnvironmentFaultInjector& operator=(const EnvironmentFaultInjector&) =
      delete;

  // Interrupts at the step after a tolerated fault.
  void OnStep() override {
    RecordingInstallerObserver::OnStep();
    if (interrupted_ || !injector_->injected())
      return;
    interrupted_ = true;
    LOG(WARNING) << "Test: interrupting the " << role_
                 << " backend's installation after its fault";
    const base::string16 name =
        GetInstallationInterruptedEventName(install_folder_);
    base::win::ScopedHandle event(
        ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
    if (!event.IsValid() || !::SetEvent(event.Get())) {
      PLOG(ERROR) << "Test: could not interrupt the installation through "
                  << base::UTF16ToUTF8(name);
    }
  }

 private:
  std::string role_;
  base::string16 install_folder_;
  std::unique_ptr<internal::ScopedOperationFaultInjector> injector_;
  base::FilePath report_;
  bool interrupted_ = false;
};

EnvironmentFaultInjector g_fault_injector;

}  // namespace
}  // namespace installer
}  // namespace brivo
