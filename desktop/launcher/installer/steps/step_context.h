// What the installer's steps share with the engine that runs them: the
// run's settings, transaction and install log, the package folder, and how
// a step ends.
//
//   StepResult FileSteps::InstallLauncher() {
//     if (!context_->transaction->Execute(...))
//       return StepResult::Error(kErrorFileCopy, destination, "Failed ...");
//     return StepResult::Next();
//   }

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_STEP_CONTEXT_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_STEP_CONTEXT_H_

#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace base {
class CommandLine;
}

namespace brivo {
namespace installer {

class RegistryTemplateResolver;
class Settings;
class Status;
class TaskbarPinner;
class Transaction;
struct InstallStatus;

struct StepContext {
  StepContext();
  StepContext(const StepContext&) = delete;
  StepContext& operator=(const StepContext&) = delete;
  ~StepContext();

  // The status of the chosen folder: what an existing installation holds.
  const Status& status() const;
  // The folder installed into.
  const base::FilePath& install_path() const;
  // The install path + the run's installation subfolder.
  base::FilePath InstallationFolder() const;

  const base::CommandLine* command_line = nullptr;
  const Settings* settings = nullptr;
  // Every change of the run goes through it.
  Transaction* transaction = nullptr;
  // What this run installed; saved as the new installation's log.
  InstallStatus* install_log = nullptr;
  // The backend's own folder: the unpacked package.
  base::FilePath own_folder;
  // Expands the registry templates' placeholders (the engine).
  RegistryTemplateResolver* resolver = nullptr;
  TaskbarPinner* taskbar_pinner = nullptr;

  // Set by the write-registry step; the resolver answers "Uninstall" with
  // it.
  base::string16 uninstall_key_path;
  // While set, the resolver records the values written into the install
  // log.
  bool record_registry_keys = false;
};

// How a step ended: the run goes on with the next step, or fails with an
// error code, a text for the user (often empty) and the log message.
class StepResult {
 public:
  static StepResult Next();
  static StepResult Error(int code,
                          const base::string16& user_text,
                          const std::string& detail);

  bool failed() const { return failed_; }
  int code() const { return code_; }
  const base::string16& user_text() const { return user_text_; }
  const std::string& detail() const { return detail_; }

 private:
  StepResult() = default;

  bool failed_ = false;
  int code_ = 0;
  base::string16 user_text_;
  std::string detail_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_STEP_CONTEXT_H_
