/*
 * Drives one interactive install run from the UI side. RunUI takes a per-folder UI lock, builds
 * the package fetcher (unless it is already running inside the package), the backend runner and
 * the pref-overrides fetcher, then blocks in run_loop_ until Quit. The package being ready and the
 * status fetched by Settings can arrive in either order; whichever comes last calls
 * HandleTrackingData, which fetches overrides and then tells the runner the package is complete.
 * Accept starts the backend. Errors are stored in pending_error_, which stops the runner, and are
 * shown later by HandlePendingError. Terminate tears down the window, sends stats and quits the
 * loop through OnStatsDone, waiting a bounded time for a backend that is still running.
 */
#include "desktop/launcher/installer/ui/installer_ui_controller.h"

#include <shellapi.h>

#include <utility>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/cpu.h"
#include "base/features/feature_list.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher.h"
#include "desktop/launcher/installer/pref_default_overrides_fetcher/pref_default_overrides_fetcher.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/ui/installation_progress.h"
#include "desktop/launcher/installer/ui/installer_window.h"
#include "desktop/launcher/installer/ui/win32_dialog_dispatcher.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace brivo {
namespace installer {

namespace {

// When this feature is on, the controller records extra stats: initial settings, run_immediately
// and failure_reason.
const char kUiStatsFeature[] = "installer-ui-stats";

// Messages of the host's string tables.
constexpr int kWindows7Message = 37044;
constexpr int kOldWindowsMessage = 37059;
constexpr int kNoSse2Message = 37060;
constexpr int kElevationFailedError = 37056;

// Silent fetch restarts allowed before Accept; after that, fetch_failed_ stays set and OnAccept
// starts the fetcher again.
constexpr int kMaxFetcherRestarts = 3;
// GetFullPackageUrl adds a product parameter to the download URL for every stream other than this
// one.
constexpr int kStableStreamId = 4;

// Between the backend's end and the error page: the backend's last
// messages are in by then.
constexpr int kPendingErrorDelayMs = 100;

// At the end, how long a backend still running (rolling back) is waited
// for: the package it runs from is deleted with the fetcher.
constexpr int kBackendEndWaitMs = 30000;

// "installation_cancelled": by the user, or for the full installer.
constexpr int kCancelledByUser = 1;
constexpr int kCancelledForFullPackage = 2;

bool UiStatsEnabled() {
  return base::IsFeatureEnabled(kUiStatsFeature);
}

bool IsBeforeWindows7() {
  return base::win::GetVersion() < base::win::VERSION_WIN7;
}

// The function name is joined to the class prefix by adjacent string literal concatenation, so
// |function| must be a string literal.
#define CONTROLLER_LOCATION(function) \
  FROM_HERE_WITH_EXPLICIT_FUNCTION(   \
      "brivo::installer::InstallerUIController::" function)

// Opens |url| in the user's browser: the "http" class, else Internet
// Explorer.
void OpenInBrowser(const base::string16& url) {
  // The brace initializer sets cbSize and zeroes every other member.
  SHELLEXECUTEINFOW info = {sizeof(info)};
  // SEE_MASK_CLASSNAME makes the shell use lpClass, so the URL opens with the handler registered
  // for "http"; SEE_MASK_FLAG_NO_UI suppresses error dialogs, so a failure falls through quietly
  // to Internet Explorer.
  info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = url.c_str();
  info.lpClass = L"http";
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) {
    LOG(INFO) << "Downloading full package with default browser";
    return;
  }
  wchar_t iexplore[MAX_PATH] = {};
  ::ExpandEnvironmentStringsW(
      L"%ProgramFiles%\\Internet Explorer\\iexplore.exe", iexplore, MAX_PATH);
  SHELLEXECUTEINFOW ie = {sizeof(ie)};
  ie.fMask = SEE_MASK_FLAG_NO_UI;
  ie.lpVerb = L"open";
  ie.lpFile = iexplore;
  // Internet Explorer is started as the program, with the URL passed as its argument.
  ie.lpParameters = url.c_str();
  ie.nShow = SW_SHOWNORMAL;
  LOG(INFO) << "Downloading full package with IE";
  if (!::ShellExecuteExW(&ie))
    PLOG(ERROR) << "Could not open " << url;
}

}  // namespace

// The run loop is built with the dialog dispatcher, so the dialogs' messages are handled while
// RunUI is blocked in Run.
InstallerUIController::InstallerUIController()
    : run_loop_(Win32DialogDispatcher::GetInstance()),
      settings_(nullptr),
      phase_(PHASE_BEFORE_DOWNLOAD),
      fetcher_restarts_(0),
      total_(0),
      done_(0),
      stats_(this, nullptr),
      run_immediately_(false),
      inside_package_(false),
      accept_clicked_(false),
      installation_in_progress_(false),
      success_(false),
      ui_terminated_(false),
      handing_over_(false),
      fetch_failed_(false),
      backend_running_(false),
      stats_done_(false),
      observing_settings_(false),
      initial_settings_recorded_(false),
      weak_factory_(this) {}

// The delegate and observer links are removed before their objects are destroyed, so teardown
// cannot call back into a half-destroyed controller. A fetcher request still waiting for the UI is
// answered with 0, so its waiter gets a reply.
InstallerUIController::~InstallerUIController() {
  if (window_)
    window_->RemoveDelegate(this);
  window_.reset();
  if (runner_)
    runner_->RemoveObserver(this);
  overrides_fetcher_.reset();
  runner_.reset();
  fetcher_.reset();
  if (settings_ && observing_settings_)
    settings_->RemoveObserver(this);
  if (!pending_ui_reply_.is_null())
    RefuseUICallback(pending_ui_reply_);
}

bool InstallerUIController::RunUI(Settings* settings,
                                  bool inside_package,
                                  const base::FilePath& working_folder,
                                  bool run_immediately) {
  // When another instance holds the lock for this folder and product, its window is brought
  // forward and this run ends at once with false.
  if (!ui_lock_.Acquire(working_folder,
                        base::UTF8ToUTF16(branding::GetProductName()))) {
    LOG(INFO) << "Another instance of the installer UI is running. "
                 "Switching to it";
    InstallerUILock::SwitchToThreadWindow(ui_lock_.other_thread_id());
    return false;
  }

  settings_ = settings;
  run_immediately_ = run_immediately;
  inside_package_ = inside_package;
  base::FilePath package_folder;
  if (inside_package) {
    LOG(INFO) << "Initializing controller without fetcher.";
    // Inside the package, nothing needs fetching: the phase starts at PACKAGE_READY, the package
    // folder is the executable's own, and OnAccept handles the tracking data.
    phase_ = PHASE_PACKAGE_READY;
    base::PathService::Get(base::DIR_EXE, &package_folder);
  } else {
    LOG(INFO) << "Initializing controller with fetcher.";
    fetcher_.reset(new PackageFetcher(working_folder, &stats_, this, this));
    // The fetcher's unpack folder is where the runner and the overrides fetcher later expect the
    // package.
    package_folder = fetcher_->unpack_folder();
  }
  runner_.reset(new InstallerRunner(package_folder));
  overrides_fetcher_.reset(
      new PrefDefaultOverridesFetcher(package_folder, this, nullptr));

  // Init is posted rather than called, so it runs once run_loop_ is running; the weak pointer
  // drops it if the controller is already gone.
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      CONTROLLER_LOCATION("RunUI"),
      base::Bind(&InstallerUIController::Init, weak_factory_.GetWeakPtr()));
  run_loop_.Run();
  LOG(INFO) << "Controller exiting";
  return success_;
}

void InstallerUIController::Init() {
  LOG(INFO) << "Initializing installer UI";
  settings_->AddObserver(this);
  observing_settings_ = true;
  runner_->AddObserver(this);
  window_ =
      InstallerWindow::Create(settings_, stats_.GetStats(), run_immediately_);
  // The error is only recorded, which also stops the runner, and then the run ends with success_
  // false.
  if (!window_) {
    OnError(kInstallerErrorGeneral, base::string16(),
            "Could not initialize installer window");
    // Nothing can show the error: end here.
    Terminate();
    return;
  }
  window_->AddDelegate(this);
  window_->SetPhase(phase_);
  if (!base::CPU().has_sse2()) {
    LOG(ERROR) << "SSE2 not supported by the computer";
    // Returning here skips starting the fetcher, so the user can only dismiss the error.
    ShowError(kNoSse2Message, base::string16(),
              "SSE2 not supported by the computer", false);
    return;
  }
  if (!inside_package_) {
    LOG(INFO) << "Starting the package fetcher";
    StartFetcher();
  }
  if (UiStatsEnabled()) {
    // Initial settings are recorded now only when the status is already known; otherwise
    // OnPathChanged records them when the status arrives.
    if (!settings_->fetching_status())
      RecordInitialSettings();
    stats_.GetStats().SetBoolean("run_immediately", run_immediately_);
  }
  // With the status still being fetched, OnPathChanged posts the accept instead.
  if (run_immediately_ && !settings_->fetching_status()) {
    LOG(INFO) << "runimmediately set and status already fetched.";
    PostOnAccept(CONTROLLER_LOCATION("Init"));
  }
}

void InstallerUIController::RecordInitialSettings() {
  settings_->WriteStats("ui.initial_", stats_.GetStats());
  initial_settings_recorded_ = true;
}

void InstallerUIController::PostOnAccept(
    const tracked_objects::Location& from_here) {
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      from_here,
      base::Bind(&InstallerUIController::OnAccept,
                 weak_factory_.GetWeakPtr()));
}

// Called when the status arrives. The first branch covers a fetched package that was waiting for
// the status; the second retries when installation started without tracking data, now that a new
// status may carry some.
void InstallerUIController::OnPathChanged() {
  LOG(INFO) << "New status obtained";
  if (phase_ == PHASE_PACKAGE_READY && fetcher_) {
    // The package was ready before the status: hand it on now.
    LOG(INFO) << "Package ready before the status: handling tracking data";
    HandleTrackingData();
  } else if (phase_ == PHASE_INSTALLING && tracking_data_.empty()) {
    LOG(INFO) << "Need to handle tracking data from new path";
    HandleTrackingData();
  }
  // Replays an Accept that was deferred while the status was being fetched, as well as
  // run_immediately.
  if (run_immediately_ || accept_clicked_) {
    LOG(INFO) << "runimmediately set or Accept already clicked";
    PostOnAccept(CONTROLLER_LOCATION("OnPathChanged"));
  } else if (UiStatsEnabled() && !initial_settings_recorded_) {
    RecordInitialSettings();
  }
}

void InstallerUIController::OnAccept() {
  LOG(INFO) << "Accept clicked.";
  if (ui_terminated_)
    return;
  if (installation_in_progress_) {
    LOG(WARNING) << "Installation already in progress.";
    return;
  }
  // Accept is remembered and replayed by OnPathChanged once the status is in.
  if (settings_->fetching_status()) {
    LOG(INFO) << "Still waiting for status";
    accept_clicked_ = true;
    return;
  }
  accept_clicked_ = false;
  // Reached in this phase when the package was already complete before Accept, as it is inside the
  // package; once handed over, the phase becomes INSTALLING, so the hand-over is not repeated.
  if (phase_ == PHASE_PACKAGE_READY) {
    LOG(INFO) << "Tracking data is ready for handling";
    HandleTrackingData();
  }
  // Settings changes stop affecting the run once it is accepted; HandlePendingError starts
  // observing them again when the user gets control back.
  if (observing_settings_) {
    settings_->RemoveObserver(this);
    observing_settings_ = false;
  }
  // An empty prefix records the accepted settings, unlike the "ui.initial_" snapshot.
  settings_->WriteStats(std::string(), stats_.GetStats());
  if (IsBeforeWindows7()) {
    ShowError(kOldWindowsMessage,
              GetL10nHandler()->GetString(kWindows7Message),
              "This version of Brivo doesn't support windows versions "
              "prior to Windows 7",
              false);
    return;
  }
  // An error already recorded, for example from a fetch that failed after an earlier Accept, is
  // shown instead of starting the backend.
  if (pending_error_) {
    LOG(INFO) << "An error is pending. Show it first.";
    HandlePendingError();
    return;
  }
  if (!runner_->StartInstallation(settings_)) {
    LOG(ERROR) << "Failed to run the backend. Show whatever error was "
                  "reported";
    HandlePendingError();
    return;
  }
  installation_in_progress_ = true;
  backend_running_ = true;
  // A fetcher request for the UI that came in before Accept runs now. The members are swapped out
  // first, so the pending state is already clear when the callback runs.
  if (!pending_ui_callback_.is_null()) {
    LOG(INFO) << "Running pending fetcher callback.";
    base::Callback<int(HWND)> ui_callback;
    base::Callback<void(int)> reply;
    std::swap(ui_callback, pending_ui_callback_);
    std::swap(reply, pending_ui_reply_);
    DoRunUICallbackAndPostReply(ui_callback, reply);
  }
  // Background fetching gave up after its restarts; the user's Accept starts it again.
  if (fetch_failed_ && fetcher_) {
    LOG(INFO) << "Restarting fetching after background tries failed.";
    StartFetcher();
  }
  // This is the first visible progress, because UpdateProgress does nothing until
  // installation_in_progress_ is set.
  UpdateProgress();
  if (window_)
    window_->SetPhase(phase_);
}

void InstallerUIController::StartFetcher() {
  fetch_failed_ = false;
  fetcher_->Start();
}

void InstallerUIController::NotifyStatusChanged(int status) {
  switch (status) {
    case PackageFetcher::STATUS_FETCHING_DOWNLOAD_URL:
      LOG(INFO) << "Package will be downloaded.";
      break;
    case PackageFetcher::STATUS_DOWNLOADING:
      SetPhase(PHASE_DOWNLOADING);
      break;
    case PackageFetcher::STATUS_EXTRACTING:
      SetPhase(PHASE_EXTRACTING);
      break;
    case PackageFetcher::STATUS_DOWNLOADING_PARTNER_CONTENT:
      SetPhase(PHASE_PARTNER_CONTENT);
      break;
    case PackageFetcher::STATUS_PACKAGE_READY:
      LOG(INFO) << "Package fetched successfully.";
      // The package is ready. Only the tracking data hand-over remains before the runner can
      // install.
      SetPhase(PHASE_PACKAGE_READY);
      // Whichever of the package and the status comes last hands the
      // package on (OnPathChanged for the status).
      if (!settings_->fetching_status()) {
        LOG(INFO) << "Got tracking data from status.";
        HandleTrackingData();
      }
      break;
    case PackageFetcher::STATUS_INITIALIZATION_FAILED:
    case PackageFetcher::STATUS_DOWNLOAD_FAILED:
    case PackageFetcher::STATUS_UNPACKING_FAILED:
      LOG(ERROR) << "Package fetcher failed.";
      fetch_failed_ = true;
      // After Accept, a fetch failure is an installation error: it is recorded, the runner is
      // stopped, and the error page may offer the full package.
      if (installation_in_progress_) {
        LOG(INFO) << "Reporting fetcher error.";
        if (UiStatsEnabled())
          stats_.GetStats().SetString("failure_reason", "Fetcher error");
        OnError(status == PackageFetcher::STATUS_UNPACKING_FAILED
                    ? kInstallerErrorUnpackingFailed
                    : kInstallerErrorDownloadFailed,
                base::string16(), "Fetcher error");
      } else {
        LOG(INFO) << "Installation hasn't started yet";
        // Before Accept, failures are retried silently up to kMaxFetcherRestarts times, starting
        // again from PHASE_BEFORE_DOWNLOAD.
        if (fetcher_restarts_ < kMaxFetcherRestarts) {
          ++fetcher_restarts_;
          LOG(INFO) << "Restarting package fetching, " << fetcher_restarts_
                    << " of " << kMaxFetcherRestarts;
          SetPhase(PHASE_BEFORE_DOWNLOAD);
          StartFetcher();
        } else {
          LOG(INFO) << "Exceeded maximum number of fetcher retries,"
                       " we won't retry until user decides to.";
        }
      }
      break;
  }
}

// The counts are reset only on a real phase change, so a repeated status keeps the progress made
// within the phase.
void InstallerUIController::SetPhase(int phase) {
  if (phase != phase_) {
    total_ = 0;
    done_ = 0;
  }
  phase_ = phase;
  if (window_)
    window_->SetPhase(phase_);
}

void InstallerUIController::NotifyTrackingDataObtained(
    const std::string& tracking_data) {
  LOG(INFO) << "Tracking data obtained.";
  tracking_data_ = tracking_data;
}

// SetTotalProgress and SetCurrentProgress set the counts directly, while OnTotalSteps and OnStep
// count steps; all four feed the same total_ and done_.
void InstallerUIController::SetTotalProgress(int total) {
  total_ = total;
  UpdateProgress();
}

void InstallerUIController::SetCurrentProgress(int current) {
  done_ = current;
  UpdateProgress();
}

void InstallerUIController::OnTotalSteps(int total_steps) {
  total_ = total_steps;
  done_ = 0;
  UpdateProgress();
}

void InstallerUIController::OnStep() {
  ++done_;
  UpdateProgress();
}

// Example: installing (phase 5) with 3 of 10 steps done gives 1203 for the earlier phases plus 100
// * 3 / 10, so 1233 of 1303.
void InstallerUIController::UpdateProgress() {
  if (!installation_in_progress_ || !window_)
    return;
  LOG(INFO) << "Updating installation progress";
  window_->ShowProgress(InstallationProgressRange(),
                        InstallationProgressPosition(phase_, done_, total_));
}

void InstallerUIController::HandleTrackingData() {
  // While an overrides fetch is outstanding, further calls are ignored, so the package is handed
  // over once.
  if (handing_over_)
    return;
  std::string tracking_data = tracking_data_;
  // Tracking data reported by the fetcher comes first; otherwise the status's tracking data is
  // used.
  if (tracking_data.empty())
    tracking_data = settings_->status().tracking_data();
  stats_.GetStats().SetString("tracking_data", tracking_data);
  // An uninstall needs no pref overrides, so it finishes the hand-over synchronously.
  if (settings_->uninstall()) {
    OnTrackingDataDone();
    return;
  }
  handing_over_ = true;
  overrides_fetcher_->Fetch(
      tracking_data, base::Bind(&InstallerUIController::OnTrackingDataDone,
                                weak_factory_.GetWeakPtr()));
}

// Reached from the overrides fetch, or directly for an uninstall. The window only learns the phase
// here once installation is running; otherwise OnAccept sets it.
void InstallerUIController::OnTrackingDataDone() {
  handing_over_ = false;
  LOG(INFO) << "Tracking data actions done: package complete.";
  phase_ = PHASE_INSTALLING;
  total_ = 0;
  done_ = 0;
  if (window_ && installation_in_progress_) {
    LOG(INFO) << "Notifying installation phase change.";
    window_->SetPhase(phase_);
  }
  runner_->OnPackageReady();
}

// Only the latest error is kept: a new one replaces any earlier one still pending. Stopping the
// runner is what ends the backend after an error.
void InstallerUIController::OnError(int code,
                                    const base::string16& user_text,
                                    const std::string& detail) {
  if (UiStatsEnabled())
    stats_.GetStats().SetString("failure_reason", detail);
  LOG(ERROR) << "Reporting error " << code << ": " << detail;
  pending_error_.reset(new PendingError);
  pending_error_->code = code;
  pending_error_->user_text = user_text;
  pending_error_->detail = detail;
  runner_->Stop();
}

void InstallerUIController::OnSuccess() {
  LOG(INFO) << "Installer success reported";
  success_ = true;
}

void InstallerUIController::OnInstallerTerminated(bool success) {
  LOG(INFO) << "Installer termination reported";
  backend_running_ = false;
  // Once the UI is gone, the loop quits here if stats are done; if stats finish later, OnStatsDone
  // sees backend_running_ false and quits then.
  if (ui_terminated_) {
    LOG(INFO) << "UI already terminated";
    if (stats_done_)
      run_loop_.Quit();
    return;
  }
  if (success) {
    LOG(INFO) << "Installer terminated successfully. Finishing.";
    success_ = true;
    if (window_) {
      const int range = InstallationProgressRange();
      window_->ShowProgress(range, range);
    }
    Terminate();
    return;
  }
  if (!pending_error_) {
    OnError(kInstallerErrorGeneral, base::string16(),
            "Unreported installer error.");
  }
  // The error page waits kPendingErrorDelayMs, so the backend's last reported error can still
  // replace the generic one.
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      CONTROLLER_LOCATION("OnInstallerTerminated"),
      base::Bind(&InstallerUIController::HandlePendingError,
                 weak_factory_.GetWeakPtr()),
      base::TimeDelta::FromMilliseconds(kPendingErrorDelayMs));
}

void InstallerUIController::HandlePendingError() {
  LOG(INFO) << "Handling pending error";
  if (ui_terminated_ || !pending_error_)
    return;
  // The user gets control back: settings can be changed and are observed again, so another Accept
  // can retry.
  installation_in_progress_ = false;
  settings_->set_changeable(true);
  if (!observing_settings_) {
    settings_->AddObserver(this);
    observing_settings_ = true;
  }
  std::unique_ptr<PendingError> error = std::move(pending_error_);
  if (!window_) {
    // Nothing can show it.
    Terminate();
    return;
  }
  const base::FilePath default_folder =
      settings_->GetDefaultInstallFolder(false, false);
  const bool default_folder_used =
      settings_->install_folder() == default_folder;
  // A failed elevation for an all-users install is turned into a current-user install when the
  // user agrees, the folder was accessible or the default was in use, and the window's offer is
  // accepted.
  if (error->code == kElevationFailedError && settings_->all_users() &&
      (settings_->status().folder_access_ok() || default_folder_used) &&
      window_->OfferSwitchToCurrentUser()) {
    LOG(INFO) << "Offering the user to switch to a Current User install";
    settings_->SetMode(Settings::MODE_CURRENT_USER);
    // The default folder is read again after the mode switch, so a user who kept the default gets
    // the default for the new mode.
    if (default_folder_used)
      settings_->SetInstallFolder(
          settings_->GetDefaultInstallFolder(false, false));
    // OnAccept runs synchronously; installation_in_progress_ was cleared above, so it starts the
    // backend again.
    OnAccept();
    return;
  }
  // The full installer is offered only for download and unpacking failures.
  const bool fetch_error = error->code == kInstallerErrorDownloadFailed ||
                           error->code == kInstallerErrorUnpackingFailed;
  ShowError(error->code, error->user_text, error->detail, fetch_error);
}

void InstallerUIController::ShowError(int message_id,
                                      const base::string16& replacement,
                                      const std::string& detail,
                                      bool offer_full_package) {
  if (!window_)
    return;
  // |replacement| is substituted into the message's text; an empty string is passed when there is
  // nothing to insert.
  window_->ShowError(
      GetL10nHandler()->GetStringWithReplacement(message_id, replacement),
      detail, offer_full_package);
}

void InstallerUIController::OnCancel() {
  stats_.GetStats().SetInteger("installation_cancelled", kCancelledByUser);
  Terminate();
}

// static
std::string InstallerUIController::GetFullPackageUrl() {
  std::string url =
      branding::BrandingInfo::Get().GetUrl("download_full_windows");
  if (product::GetStreamId() != kStableStreamId) {
    // In the format string, %%20 produces "%20", the URL-encoded space between the product name
    // and the channel name.
    url += base::StringPrintf("&product=%s%%20%s",
                              branding::GetProductName().c_str(),
                              product::GetChannelName().c_str());
  }
  return url;
}

void InstallerUIController::OnFullPackageRequested() {
  LOG(INFO) << "Obtaining full package";
  OpenInBrowser(base::UTF8ToUTF16(GetFullPackageUrl()));
  stats_.GetStats().SetInteger("installation_cancelled",
                               kCancelledForFullPackage);
  Terminate();
}

// There are three cases: a terminated UI refuses the request, a running installation runs it at
// once, and otherwise it waits for OnAccept.
void InstallerUIController::RunUICallbackAndPostReply(
    const base::Callback<int(HWND)>& ui_callback,
    const base::Callback<void(int)>& reply) {
  LOG(INFO) << "Obtained UI callback request from fetcher";
  if (ui_terminated_) {
    LOG(INFO) << "UI has been terminated already.";
    RefuseUICallback(reply);
    return;
  }
  if (installation_in_progress_) {
    LOG(INFO) << "Run the callback at once.";
    DoRunUICallbackAndPostReply(ui_callback, reply);
    return;
  }
  LOG(INFO) << "Store callback information for later.";
  // A newer request replaces an unanswered one, which is refused.
  if (!pending_ui_reply_.is_null())
    RefuseUICallback(pending_ui_reply_);
  pending_ui_callback_ = ui_callback;
  pending_ui_reply_ = reply;
}

void InstallerUIController::DoRunUICallbackAndPostReply(
    const base::Callback<int(HWND)>& ui_callback,
    const base::Callback<void(int)>& reply) {
  // The callback gets the window as its parent, or a null HWND once the window is gone.
  const int result = ui_callback.Run(window_ ? window_->hwnd() : nullptr);
  // The reply is posted rather than run, so it runs only after this call has returned.
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      CONTROLLER_LOCATION("DoRunUICallbackAndPostReply"),
      base::Bind(reply, result));
}

// static
void InstallerUIController::RefuseUICallback(
    const base::Callback<void(int)>& reply) {
  // The reply is posted with 0 as the result, without running the UI callback.
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      CONTROLLER_LOCATION("RefuseUICallback"), base::Bind(reply, 0));
}

// A second call does nothing. The window goes first, so no delegate calls follow, and the runner
// is stopped before the lock is released, so another instance can take over.
void InstallerUIController::Terminate() {
  LOG(INFO) << "Terminating the UI";
  if (ui_terminated_) {
    LOG(INFO) << "Installer UI already terminated";
    return;
  }
  ui_terminated_ = true;
  if (window_) {
    window_->RemoveDelegate(this);
    window_.reset();
  }
  runner_->Stop();
  ui_lock_.Release();
  stats_.GetStats().SetInteger("installation_success", success_ ? 1 : 0);
  if (success_ && UiStatsEnabled())
    stats_.GetStats().Remove("failure_reason");
  if (!pending_ui_reply_.is_null()) {
    RefuseUICallback(pending_ui_reply_);
    pending_ui_callback_.Reset();
    pending_ui_reply_.Reset();
  }
  // Stats are skipped when disabled or for an autoupdate, and the run ends as though they had been
  // sent.
  if (!settings_->enable_installer_stats() || settings_->autoupdate()) {
    LOG(INFO) << "Not sending stats";
    OnStatsDone();
    return;
  }
  LOG(INFO) << "Sending stats";
  // When Send returns false, the completion callback is not awaited and OnStatsDone is called
  // directly.
  if (!stats_.Send(false, base::Bind(&InstallerUIController::OnStatsDone,
                                     weak_factory_.GetWeakPtr()))) {
    OnStatsDone();
  }
}

void InstallerUIController::OnStatsDone() {
  // Guarded because both the stats callback and the direct calls in Terminate can reach here.
  if (stats_done_)
    return;
  stats_done_ = true;
  if (!backend_running_) {
    run_loop_.Quit();
    return;
  }
  LOG(INFO) << "Waiting for the installer backend to end";
  // The loop quits after kBackendEndWaitMs at the latest; OnInstallerTerminated quits it earlier
  // if the backend ends first.
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      CONTROLLER_LOCATION("OnStatsDone"), run_loop_.QuitClosure(),
      base::TimeDelta::FromMilliseconds(kBackendEndWaitMs));
}

}  // namespace installer
}  // namespace brivo
