// Linked into gated_installer_lib, a test build of the installer library
// (the shipped library's sources plus this file). When the environment
// variable BRIVO_TEST_STEP_GATE holds a number k, the backend of each
// process that loads it stops once it has sent its front end the k-th STEP
// message and waits until the front end has interrupted the installation or
// has ended (at most 60 s). A test front end that acts on the k-th STEP
// message therefore acts before step k + 1, whatever the timing.
//
// With BRIVO_TEST_STEP_GATE_EVENTS=<name> the test holds the gate itself:
// the gate sets the event "<name>/held" when it starts holding and waits
// for "<name>/release" (at most 60 s) instead, whatever else happens; the
// test creates both events.

#include <windows.h>

#include <string>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/strings/string16.h"
#include "base/strings/string_number_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/installer_runner_backend.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"

namespace brivo {
namespace installer {
namespace {

const DWORD kGateTimeoutMs = 60000;

class StepGate : public RecordingInstallerObserver {
 public:
  StepGate() {
    wchar_t value[16] = {};
    if (::GetEnvironmentVariableW(L"BRIVO_TEST_STEP_GATE", value, 16) &&
        base::StringToInt(base::StringPiece16(value), &gate_at_) &&
        gate_at_ > 0) {
      internal::SetBackendObserverForTesting(this);
    }
  }

  void OnStep() override {
    RecordingInstallerObserver::OnStep();
    if (++steps_ != gate_at_)
      return;
    wchar_t events[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"BRIVO_TEST_STEP_GATE_EVENTS", events,
                                  MAX_PATH)) {
      HoldForTheTest(events);
      return;
    }
    // The backend's command line: the settings' install folder names the
    // event, the front end's pid its process.
    const base::CommandLine& command_line =
        *base::CommandLine::ForCurrentProcess();
    base::win::ScopedHandle interrupted(::OpenEventW(
        SYNCHRONIZE, FALSE,
        GetInstallationInterruptedEventName(
            command_line.GetSwitchValueNative(switches::kInstallFolder))
            .c_str()));
    unsigned pid = 0;
    base::StringToUint(command_line.GetSwitchValueASCII(switches::kInitialPid),
                       &pid);
    base::win::ScopedHandle front_end(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    HANDLE handles[2];
    DWORD count = 0;
    for (HANDLE handle : {interrupted.Get(), front_end.Get()}) {
      if (handle)
        handles[count++] = handle;
    }
    LOG(INFO) << "Step gate: holding after step " << steps_;
    const DWORD wait =
        count ? ::WaitForMultipleObjects(count, handles, FALSE, kGateTimeoutMs)
              : WAIT_FAILED;
    LOG(INFO) << "Step gate: released (" << wait << ")";
  }

 private:
  void HoldForTheTest(const base::string16& name) {
    base::win::ScopedHandle held(
        ::OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"/held").c_str()));
    base::win::ScopedHandle release(
        ::OpenEventW(SYNCHRONIZE, FALSE, (name + L"/release").c_str()));
    LOG(INFO) << "Step gate: holding after step " << steps_
              << " until the test releases it";
    ::SetEvent(held.Get());
    const DWORD wait =
        release.IsValid() ? ::WaitForSingleObject(release.Get(), kGateTimeoutMs)
                          : WAIT_FAILED;
    LOG(INFO) << "Step gate: released (" << wait << ")";
  }

  int gate_at_ = 0;
  int steps_ = 0;
};

StepGate g_step_gate;

}  // namespace
}  // namespace installer
}  // namespace brivo
