// Linked into fault_injecting_installer_lib, a test build of the installer
// library (the shipped library's sources plus this file). End-to-end tests
// that run the whole installation in other processes choose the transaction
// operation of each backend process that fails, or the write that a full
// disk refuses, through the environment:
//
//   BRIVO_TEST_FAIL_OPERATION=<k>      operation k of the backend fails (0
//                                      only counts; see
//                                      internal::ScopedOperationFaultInjector)
//   BRIVO_TEST_FULL_DISK=<kind>:<k>    write k of <kind> (copy, entry,
//                                      commit, progress, status, batch) of
//                                      the backend fails
//                                      as on a full disk, ERROR_DISK_FULL
//                                      (0 only counts; see
//                                      internal::ScopedFullDiskForTesting)
//   BRIVO_TEST_FAIL_OPERATION_IN=waiting|package
//                                      these only in the backend that waits
//                                      for the package (switch
//                                      wait-for-package), or only in the
//                                      others
//   BRIVO_TEST_KILL_AT_STEP=<k>        the backend ends at once (exit code 9,
//                                      nothing rolled back) once it reported
//                                      step k
//   BRIVO_TEST_OPERATION_REPORT=<file> an existing file; gets one line
//                                      "<role> <operations> <0|1 injected>
//                                      <copies> <entries> <commit markers>
//                                      <progress writes> <status writes>
//                                      <batch writes> <0|1 disk full>
//                                      <steps>" when the backend process
//                                      ends; <steps> lists, for each STEP
//                                      message, the writes of the six kinds
//                                      made before it ("c.e.m.p.s.b,..."
//                                      or "-")
//
// An operation's fault that the installation tolerates (a step that may
// fail) interrupts the installation at the next step, as its front end
// would: every injected fault then ends in a rollback. A full disk does
// not: the run fails by itself. Without these variables, and in processes
// other than backends, nothing is counted or changed.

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
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {
namespace {

const char kFailOperation[] = "BRIVO_TEST_FAIL_OPERATION";
const char kFullDisk[] = "BRIVO_TEST_FULL_DISK";
const char kFailOperationIn[] = "BRIVO_TEST_FAIL_OPERATION_IN";
const char kKillAtStep[] = "BRIVO_TEST_KILL_AT_STEP";
const char kOperationReport[] = "BRIVO_TEST_OPERATION_REPORT";

const struct {
  const char* name;
  DiskWrite kind;
} kDiskWrites[] = {
    {"copy", DiskWrite::kCopy},
    {"entry", DiskWrite::kRecordEntry},
    {"commit", DiskWrite::kCommitMarker},
    {"progress", DiskWrite::kRecoveryProgress},
    {"status", DiskWrite::kStatusLog},
    {"batch", DiskWrite::kUninstallBatch},
};

// "<kind>:<k>" of BRIVO_TEST_FULL_DISK.
bool ParseFullDisk(const std::string& value, DiskWrite* kind, unsigned* k) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos ||
      !base::StringToUint(value.substr(colon + 1), k)) {
    return false;
  }
  for (const auto& write : kDiskWrites) {
    if (value.compare(0, colon, write.name) == 0) {
      *kind = write.kind;
      return true;
    }
  }
  return false;
}

// Armed when the library is loaded, before RunInstaller; reports when the
// process ends.
class EnvironmentFaultInjector : public RecordingInstallerObserver {
 public:
  EnvironmentFaultInjector() {
    std::unique_ptr<base::Environment> environment =
        base::Environment::Create();
    std::string value;
    unsigned fail_at = 0;
    DiskWrite full_disk_kind = DiskWrite::kCopy;
    unsigned full_disk_at = 0;
    const bool fails_operation = environment->GetVar(kFailOperation, &value) &&
                                 base::StringToUint(value, &fail_at);
    const bool fills_disk =
        environment->GetVar(kFullDisk, &value) &&
        ParseFullDisk(value, &full_disk_kind, &full_disk_at);
    if (environment->GetVar(kKillAtStep, &value))
      base::StringToInt(value, &kill_at_step_);
    if (!fails_operation && !fills_disk && kill_at_step_ <= 0)
      return;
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
      fail_at = full_disk_at = kill_at_step_ = 0;
    injector_.reset(new internal::ScopedOperationFaultInjector(fail_at));
    full_disk_.reset(
        new internal::ScopedFullDiskForTesting(full_disk_kind, full_disk_at));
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
    std::string line =
        base::StringPrintf("%s %u %d", role_.c_str(),
                           static_cast<unsigned>(injector_->executed()),
                           injector_->injected() ? 1 : 0);
    for (const auto& write : kDiskWrites) {
      line += base::StringPrintf(
          " %u", static_cast<unsigned>(full_disk_->writes(write.kind)));
    }
    line += full_disk_->struck() ? " 1 " : " 0 ";
    line += steps_written_.empty() ? "-" : steps_written_;
    line += "\n";
    base::AppendToFile(report_, line.data(), static_cast<int>(line.size()));
  }

  EnvironmentFaultInjector(const EnvironmentFaultInjector&) = delete;
  EnvironmentFaultInjector& operator=(const EnvironmentFaultInjector&) =
      delete;

  // Ends the process at the step asked for; interrupts at the step after a
  // tolerated fault.
  void OnStep() override {
    RecordingInstallerObserver::OnStep();
    if (!steps_written_.empty())
      steps_written_ += ",";
    for (const auto& write : kDiskWrites) {
      steps_written_ += base::StringPrintf(
          write.kind == DiskWrite::kCopy ? "%u" : ".%u",
          static_cast<unsigned>(full_disk_->writes(write.kind)));
    }
    if (++steps_ == kill_at_step_) {
      LOG(WARNING) << "Test: ending the " << role_ << " backend after step "
                   << steps_;
      ::TerminateProcess(::GetCurrentProcess(), 9);
    }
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
  std::unique_ptr<internal::ScopedFullDiskForTesting> full_disk_;
  base::FilePath report_;
  bool interrupted_ = false;
  int kill_at_step_ = 0;
  int steps_ = 0;
  std::string steps_written_;
};

EnvironmentFaultInjector g_fault_injector;

}  // namespace
}  // namespace installer
}  // namespace brivo
