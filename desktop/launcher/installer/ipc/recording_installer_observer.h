// Test helper: an installer observer that writes down every call as a line
// such as "OnTotalSteps(8)", and can act on each call.

#ifndef DESKTOP_LAUNCHER_INSTALLER_IPC_RECORDING_INSTALLER_OBSERVER_H_
#define DESKTOP_LAUNCHER_INSTALLER_IPC_RECORDING_INSTALLER_OBSERVER_H_

#include <functional>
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
  // Run after each call has been written down, with its line.
  void set_on_call(const std::function<void(const std::string&)>& on_call) {
    on_call_ = on_call;
  }

  void OnUnnamedNotification() override { Record("OnUnnamedNotification"); }
  void OnStartingNewMainProcess(bool value) override {
    Record(std::string("OnStartingNewMainProcess(") +
           (value ? "true" : "false") + ")");
  }
  void OnReturnedToPreviousMainProcess() override {
    Record("OnReturnedToPreviousMainProcess");
  }
  void OnTotalSteps(int total_steps) override {
    Record("OnTotalSteps(" + std::to_string(total_steps) + ")");
  }
  void OnStep() override { Record("OnStep"); }
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override {
    Record("OnError(" + std::to_string(code) + ", " +
           base::UTF16ToUTF8(user_text) + ", " + detail + ")");
  }
  void OnSuccess() override {
    Record("OnSuccess");
    if (!on_success_.is_null())
      on_success_.Run();
  }
  void OnInstallerTerminated(bool success) override {
    Record(std::string("OnInstallerTerminated(") +
           (success ? "true" : "false") + ")");
  }

 private:
  void Record(const std::string& call) {
    calls_.push_back(call);
    if (on_call_)
      on_call_(call);
  }

  std::vector<std::string> calls_;
  base::Closure on_success_;
  std::function<void(const std::string&)> on_call_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_IPC_RECORDING_INSTALLER_OBSERVER_H_
