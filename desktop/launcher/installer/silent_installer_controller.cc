/*
 * Drives one silent installation from start to end on the thread that calls Run, which blocks in
 * run_loop_ while everything else arrives as callbacks: settings observer, package fetcher
 * delegate and installer runner observer. Run picks where the package comes from and builds the
 * runner and the pref-default overrides fetcher on that folder. BeginInstallation then starts the
 * backend once the settings know the folder's status. When the package is ready and the
 * installation has begun, HandleTrackingData passes the tracking data on and tells the runner the
 * package is ready. Any end (failure, success or the backend exiting) goes through Terminate,
 * which sends the statistics, then OnStatsDone, which quits the loop.
 */
#include "desktop/launcher/installer/silent_installer_controller.h"

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/cpu.h"
#include "base/features/feature_list.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher.h"
#include "desktop/launcher/installer/pref_default_overrides_fetcher/pref_default_overrides_fetcher.h"
#include "desktop/launcher/installer/settings.h"

namespace brivo {
namespace installer {

namespace {

const char kUiStatsFeature[] = "installer-ui-stats";
const int kTerminateDelayMs = 1000;
// How long the end waits for a backend that is still running.
const int kBackendEndWaitMs = 30000;

}  // namespace

SilentInstallerController::SilentInstallerController()
    : stats_(this, nullptr), weak_factory_(this) {}

// The objects built on package_folder_ are destroyed before the fetcher; the tests expect the
// unpacked folder to be gone once the controller is destroyed.
SilentInstallerController::~SilentInstallerController() {
  pref_default_overrides_fetcher_.reset();
  installer_runner_.reset();
  package_fetcher_.reset();
  if (settings_)
    settings_->RemoveObserver(this);
}

bool SilentInstallerController::Run(Settings* settings,
                                    bool inside_package,
                                    const base::FilePath& working_folder) {
  // The observer is registered before any task can run, so a status read that finishes inside
  // run_loop_ reaches OnPathChanged.
  settings_ = settings;
  settings_->AddObserver(this);

  if (inside_package) {
    LOG(INFO) << "Initializing controller without fetcher.";
    // Running from an unpacked package: the program's own folder is the package, and
    // package_fetcher_ stays null.
    base::PathService::Get(base::DIR_EXE, &package_folder_);
    package_complete_ = true;
  } else {
    LOG(INFO) << "Initializing controller with fetcher.";
    package_fetcher_.reset(
        new PackageFetcher(working_folder, &stats_, this, this));
    package_fetcher_->Start();
    // The tests expect this folder to be a child of |working_folder|.
    package_folder_ = package_fetcher_->unpack_folder();
  }
  // Both objects take package_folder_, so they are built only after it is set on either branch.
  installer_runner_.reset(new InstallerRunner(package_folder_));
  pref_default_overrides_fetcher_.reset(
      new PrefDefaultOverridesFetcher(package_folder_, this, nullptr));
  installer_runner_->AddObserver(this);

  // When the status is already known, no OnPathChanged will follow, so the start is posted to run
  // inside run_loop_; the weak pointer drops it if the controller is gone.
  if (!settings_->fetching_status()) {
    LOG(INFO) << "Settings already obtained. Starting.";
    base::ThreadTaskRunnerHandle::Get()->PostTask(
        FROM_HERE_WITH_EXPLICIT_FUNCTION(
            "brivo::installer::SilentInstallerController::Run"),
        base::Bind(&SilentInstallerController::BeginInstallation,
                   weak_factory_.GetWeakPtr()));
  }

  // Returns after run_loop_ is quit by OnInstallerTerminated or OnStatsDone.
  run_loop_.Run();
  LOG(INFO) << "Controller exiting";
  installer_runner_->RemoveObserver(this);
  return success_;
}

void SilentInstallerController::OnPathChanged() {
  LOG(INFO) << "Settings obtained. Starting.";
  BeginInstallation();
}

void SilentInstallerController::BeginInstallation() {
  // Repeated path changes start nothing twice, and once a fetcher failure has terminated the run,
  // nothing starts at all.
  if (installation_begun_ || terminated_)
    return;
  installation_begun_ = true;
  settings_->WriteStats(std::string(), stats_.GetStats());
  // Each early exit terminates with success_ false and backend_running_ false, so OnStatsDone
  // quits the loop right after the statistics.
  if (base::win::GetVersion() < base::win::VERSION_WIN7) {
    LOG(ERROR) << "This version of Brivo doesn't support windows versions "
                  "prior to Windows 7";
    Terminate();
    return;
  }
  if (!base::CPU().has_sse2()) {
    LOG(ERROR) << "SSE2 not supported by the computer";
    Terminate();
    return;
  }
  // The package may have become ready while the folder's status was read:
  // it is handed on now.
  if (package_complete_ || package_fetched_) {
    LOG(INFO) << "Got tracking data from package.";
    HandleTrackingData();
  }
  LOG(INFO) << "Preparing to run the installer.";
  // backend_running_ records whether the start worked; a failed start ends the run the same way as
  // the checks above.
  backend_running_ = installer_runner_->StartInstallation(settings_);
  if (!backend_running_)
    Terminate();
}

void SilentInstallerController::NotifyStatusChanged(int status) {
  switch (status) {
    case PackageFetcher::STATUS_FETCHING_DOWNLOAD_URL:
      LOG(INFO) << "Package will be downloaded.";
      package_will_be_downloaded_ = true;
      break;
    case PackageFetcher::STATUS_PACKAGE_READY:
      LOG(INFO) << "Package fetched successfully.";
      package_fetched_ = true;
      // Until the folder's status is known, BeginInstallation hands the
      // package on.
      if (installation_begun_ && !settings_->fetching_status()) {
        LOG(INFO) << "Got tracking data from status.";
        HandleTrackingData();
      }
      break;
    case PackageFetcher::STATUS_INITIALIZATION_FAILED:
    case PackageFetcher::STATUS_DOWNLOAD_FAILED:
    case PackageFetcher::STATUS_UNPACKING_FAILED:
      LOG(ERROR) << "Package fetcher failed.";
      // The failure reason is recorded only while the installer-ui-stats feature is on.
      if (base::IsFeatureEnabled(kUiStatsFeature))
        stats_.GetStats().SetString("failure_reason", "Fetcher error");
      Terminate();
      break;
    default:
      break;
  }
}

void SilentInstallerController::NotifyTrackingDataObtained(
    const std::string& tracking_data) {
  LOG(INFO) << "Tracking data obtained.";
  tracking_data_ = tracking_data;
}

void SilentInstallerController::HandleTrackingData() {
  // Runs at most once, because both BeginInstallation and a late STATUS_PACKAGE_READY can call it.
  if (tracking_data_handled_)
    return;
  tracking_data_handled_ = true;
  // Tracking data reported by the fetcher wins. For example, if the fetcher reported none, the
  // string stored in the settings' status is used instead.
  const std::string& tracking_data = !tracking_data_.empty()
                                         ? tracking_data_
                                         : settings_->status().tracking_data();
  stats_.GetStats().SetString("tracking_data", tracking_data);
  // An uninstall skips the overrides fetch and marks the package ready at once.
  if (settings_->uninstall()) {
    OnTrackingDataDone();
    return;
  }
  pref_default_overrides_fetcher_->Fetch(
      tracking_data, base::Bind(&SilentInstallerController::OnTrackingDataDone,
                                weak_factory_.GetWeakPtr()));
}

void SilentInstallerController::OnTrackingDataDone() {
  LOG(INFO) << "Tracking data actions done: package complete.";
  // This is the readiness a backend waiting for "package-ready" gets.
  installer_runner_->OnPackageReady();
}

void SilentInstallerController::RunUICallbackAndPostReply(
    const base::Callback<int(HWND)>& ui_callback,
    const base::Callback<void(int)>& reply) {
  // The UI callback is never run; the reply always gets 0 and is posted rather than called, so it
  // arrives after this method returns.
  LOG(ERROR) << "Cannot display UI requested by fetcher when running silently";
  base::ThreadTaskRunnerHandle::Get()->PostTask(FROM_HERE,
                                                base::Bind(reply, 0));
}

void SilentInstallerController::OnError(int code,
                                        const base::string16& user_text,
                                        const std::string& detail) {
  if (base::IsFeatureEnabled(kUiStatsFeature))
    stats_.GetStats().SetString("failure_reason", detail);
  // The first error a backend reports is the cause; a middle backend that
  // started another reports that one's failure after it.
  LOG(ERROR) << "Installer error " << code << ": " << detail
             << "; terminating";
  Terminate();
}

void SilentInstallerController::OnSuccess() {
  LOG(INFO) << "Installer succeeded: terminating";
  // Set before Terminate so the statistics record installation_success 1.
  success_ = true;
  Terminate();
}

void SilentInstallerController::OnInstallerTerminated(bool success) {
  LOG(INFO) << "Installer ended. Success is " << success << ". terminating";
  // The backend's exit result replaces whatever OnSuccess or OnError left in success_.
  success_ = success;
  backend_running_ = false;
  // When the statistics were already sent, OnStatsDone is only waiting for the backend, so the
  // loop quits now.
  if (stats_done_) {
    run_loop_.Quit();
    return;
  }
  // Otherwise Terminate runs 1000 ms later. For example, a backend that exits with code 3 without
  // sending an error ends here, and the statistics carry no failure_reason. If Terminate already
  // ran, the posted call only logs.
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE,
      base::Bind(&SilentInstallerController::Terminate,
                 weak_factory_.GetWeakPtr()),
      base::TimeDelta::FromMilliseconds(kTerminateDelayMs));
}

void SilentInstallerController::Terminate() {
  if (terminated_) {
    LOG(INFO) << "Termination already done.";
    return;
  }
  terminated_ = true;
  // Records success_ as it is at this moment; a later OnInstallerTerminated result is not sent.
  stats_.GetStats().SetInteger("installation_success", success_ ? 1 : 0);
  // Nothing is sent when statistics are off, or after a successful autoupdate; a failed autoupdate
  // still sends.
  if (!settings_->enable_installer_stats() ||
      (settings_->autoupdate() && success_)) {
    LOG(INFO) << "Not sending stats";
    OnStatsDone();
    return;
  }
  LOG(INFO) << "Sending stats";
  // If the send cannot start, OnStatsDone runs directly so the loop still ends.
  if (!stats_.Send(!silent_stats_,
                   base::Bind(&SilentInstallerController::OnStatsDone,
                              weak_factory_.GetWeakPtr()))) {
    OnStatsDone();
  }
}

void SilentInstallerController::OnStatsDone() {
  // Runs at most once, whether it is reached from the send's callback or directly.
  if (stats_done_)
    return;
  stats_done_ = true;
  if (!backend_running_) {
    run_loop_.Quit();
    return;
  }
  // The package's files stay in use until the backend ended; they are
  // deleted with the fetcher.
  LOG(INFO) << "Waiting for the installer backend to end";
  // After a failure the backend is stopped; after success it is left to end on its own.
  if (!success_)
    installer_runner_->Stop();
  // OnInstallerTerminated quits sooner if the backend ends first; this delayed quit bounds the
  // wait to 30 seconds.
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE, run_loop_.QuitClosure(),
      base::TimeDelta::FromMilliseconds(kBackendEndWaitMs));
}

}  // namespace installer
}  // namespace brivo
