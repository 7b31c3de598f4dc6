/*
 * Implements the context's accessors, which read through the settings and install_log pointers the
 * engine sets, and the two ways a step's result is built.
 */
#include "desktop/launcher/installer/steps/step_context.h"

#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/status.h"

namespace brivo {
namespace installer {

StepContext::StepContext() = default;
StepContext::~StepContext() = default;

const Status& StepContext::status() const {
  return settings->status();
}

const base::FilePath& StepContext::install_path() const {
  return settings->install_folder();
}

base::FilePath StepContext::InstallationFolder() const {
  // With no subfolder the result is the install path itself; with subfolder "38.0" under "C:\b" it
  // is "C:\b\38.0".
  return install_log->subfolder.empty()
             ? install_path()
             : install_path().Append(install_log->subfolder);
}

// static
StepResult StepResult::Next() {
  return StepResult();
}

// static
StepResult StepResult::Error(int code,
                             const base::string16& user_text,
                             const std::string& detail) {
  StepResult result;
  // Only Error sets failed_, and the private constructor keeps every result coming from these two
  // factories.
  result.failed_ = true;
  result.code_ = code;
  result.user_text_ = user_text;
  result.detail_ = detail;
  return result;
}

}  // namespace installer
}  // namespace brivo
