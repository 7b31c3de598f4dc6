/*
 * Turns the environment variables into a fault in the backend's transaction operations. The
 * constructor reads them, installs a ScopedOperationFaultInjector and registers itself as the
 * backend observer. Every OnStep after the injected fault signals the installation-interrupted
 * event, but only once. The destructor unregisters the observer and appends the report line.
 */
#include "desktop/launcher/installer/environment_fault_injector.h"

#include "base/environment.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/installer_runner_backend.h"
#include "desktop/launcher/installer/settings.h"

namespace brivo {
namespace installer {

namespace {

const char kFailOperation[] = "BRIVO_TEST_FAIL_OPERATION";
const char kFailOperationIn[] = "BRIVO_TEST_FAIL_OPERATION_IN";
const char kOperationReport[] = "BRIVO_TEST_OPERATION_REPORT";

}  // namespace

EnvironmentFaultInjector::EnvironmentFaultInjector(
    bool waiting_for_package,
    const Settings* settings)
    : role_(waiting_for_package ? "waiting" : "package"), settings_(settings) {
  std::unique_ptr<base::Environment> environment = base::Environment::Create();
  std::string value;
  unsigned fail_at = 0;
  // When the variable is missing or not an unsigned number, no injector is made and the observer
  // is not registered, so neither OnStep nor the destructor does anything.
  if (!environment->GetVar(kFailOperation, &value) ||
      !base::StringToUint(value, &fail_at)) {
    return;
  }
  std::string only_in;
  // In a backend of the other role, 0 keeps the counting without any fault, so the report still
  // gives its operation count.
  if (environment->GetVar(kFailOperationIn, &only_in) && only_in != role_)
    fail_at = 0;
  LOG(WARNING) << "Test: operation " << fail_at << " of this " << role_
               << " backend fails";
  injector_.reset(new internal::ScopedOperationFaultInjector(fail_at));
  // Registered only here, so OnStep always finds injector_ set.
  internal::SetBackendObserverForTesting(this);
  if (environment->GetVar(kOperationReport, &value))
    report_ = base::FilePath(base::UTF8ToWide(value));
}

EnvironmentFaultInjector::~EnvironmentFaultInjector() {
  if (!injector_)
    return;
  internal::SetBackendObserverForTesting(nullptr);
  if (report_.empty())
    return;
  // For example, a waiting backend that ran 12 operations and injected one writes "waiting 12 1".
  const std::string line =
      base::StringPrintf("%s %u %d\n", role_.c_str(),
                         static_cast<unsigned>(injector_->executed()),
                         injector_->injected() ? 1 : 0);
  base::AppendToFile(report_, line.data(), static_cast<int>(line.size()));
}

void EnvironmentFaultInjector::OnStep() {
  if (interrupted_ || !injector_->injected())
    return;
  // Set before the event is opened, so a failure to open or signal it is not retried at later
  // steps.
  interrupted_ = true;
  LOG(WARNING) << "Test: interrupting the installation after its fault";
  const base::string16 name =
      GetInstallationInterruptedEventName(settings_->install_folder().value());
  base::win::ScopedHandle event(
      ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
  if (!event.IsValid() || !::SetEvent(event.Get()))
    PLOG(ERROR) << "Test: could not interrupt the installation through "
                << name;
}

}  // namespace installer
}  // namespace brivo
