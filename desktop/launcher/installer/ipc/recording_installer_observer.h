// Test helper: an installer observer that writes down every call as a line
// such as "OnTotalSteps(8)".

#ifndef DESKTOP_LAUNCHER_INSTALLER_IPC_RECORDING_INSTALLER_OBSERVER_H_
#define DESKTOP_LAUNCHER_INSTALLER_IPC_RECORDING_INSTALLER_OBSERVER_H_

#include <string>
#include <vector>

#include "base/callback.h"
#include "base/strings/string16.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/installer_observer.h"

namespace brivo {
namespace installer {

class RecordingInstallerObserver : public InstallerObserver {
 public:
  const std::vector<std::string>& calls() const { return calls_; }
  // Run after OnSuccess has been written down.
  void set_on_success(const base::Closure& closure) { on_success_ = closure; }

  void OnUnnamedNotification() override {
    calls_.push_back("OnUnnamedNotification");
  }
  void OnStartingNewMainProcess(bool value) override {
    calls_.push_back(std::string("OnStartingNewMainProcess(") +
                     (value ? "true" : "false") + ")");
  }
  void OnReturnedToPreviousMainProcess() override {
    calls_.push_back("OnReturnedToPreviousMainProcess");
  }
  void OnTotalSteps(int total_steps) override {
    calls_.push_back("OnTotalSteps(" + std::to_string(total_steps) + ")");
  }
  void OnStep() override { calls_.push_back("OnStep"); }
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override {
    calls_.push_back("OnError(" + std::to_string(code) + ", " +
                     base::UTF16ToUTF8(user_text) + ", " + detail + ")");
  }
  void OnSuccess() override {
    calls_.push_back("OnSuccess");
    if (!on_success_.is_null())
      on_success_.Run();
  }
  void OnInstallerTerminated(bool success) override {
    calls_.push_back(std::string("OnInstallerTerminated(") +
                     (success ? "true" : "false") + ")");
  }

 private:
  std::vector<std::string> calls_;
  base::Closure on_success_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_IPC_RECORDING_INSTALLER_OBSERVER_H_
