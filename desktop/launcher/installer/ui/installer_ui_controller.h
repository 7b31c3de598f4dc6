// Runs the installer with its window: one window per product and user, the
// package fetched in the background from the moment the window opens, the
// installation started when the user accepts, progress and errors shown in
// the window, the full installer offered in a browser when the package
// cannot be had, and the statistics sent at the end.
//
//   InstallerUIController controller;
//   bool success = controller.RunUI(&settings, inside_package,
//                                   working_folder, run_immediately);
//
// RunUI runs the UI message loop (through the dialog dispatcher) until the
// run ends. Everything happens on the calling thread, which must have a UI
// message loop and no run loop of its own running.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_UI_CONTROLLER_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_UI_CONTROLLER_H_

#include <windows.h>

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/location.h"
#include "base/memory/weak_ptr.h"
#include "base/run_loop.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/installer_observer.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/stats_sender/stats_sender.h"
#include "desktop/launcher/installer/ui/installer_ui_lock.h"
#include "desktop/launcher/installer/ui/installer_window_delegate.h"

namespace brivo {
namespace installer {

class InstallerRunner;
class InstallerWindow;
class PackageFetcher;
class PrefDefaultOverridesFetcher;
class Settings;

// Errors this controller reports.
constexpr int kInstallerErrorDownloadFailed = 37048;
constexpr int kInstallerErrorUnpackingFailed = 37049;

class InstallerUIController : public PackageFetcherUICallbackHandler,
                              public InstallerWindowDelegate,
                              public InstallerObserver,
                              public PackageFetcherDelegate,
                              public SettingsObserver {
 public:
  InstallerUIController();
  InstallerUIController(const InstallerUIController&) = delete;
  InstallerUIController& operator=(const InstallerUIController&) = delete;
  ~InstallerUIController() override;

  // Runs the installer's UI for |settings| (not owned; must outlive the
  // controller), downloading into |working_folder| unless the installer runs
  // |inside_package|. With |run_immediately| the installation starts without
  // the user's Accept. False when another installer window of the user runs
  // (brought to the front), or when the installation did not succeed.
  bool RunUI(Settings* settings,
             bool inside_package,
             const base::FilePath& working_folder,
             bool run_immediately);

  // The full installer's download page: the branding's
  // "download_full_windows" URL, with "&product=<name>%20<channel>" unless
  // the build is of the stable stream.
  static std::string GetFullPackageUrl();

  // PackageFetcherUICallbackHandler:
  void RunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply) override;

  // InstallerWindowDelegate:
  void OnAccept() override;
  void OnCancel() override;
  void OnFullPackageRequested() override;

  // InstallerObserver:
  void OnUnnamedNotification() override {}
  void OnStartingNewMainProcess(bool value) override {}
  void OnReturnedToPreviousMainProcess() override {}
  void OnTotalSteps(int total_steps) override;
  void OnStep() override;
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override;
  void OnSuccess() override;
  void OnInstallerTerminated(bool success) override;

  // PackageFetcherDelegate:
  void SetTotalProgress(int total) override;
  void SetCurrentProgress(int current) override;
  void NotifyStalled() override {}
  void NotifyStatusChanged(int status) override;
  void NotifyTrackingDataObtained(const std::string& tracking_data) override;

  // SettingsObserver:
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override;

  // For tests, while RunUI runs: the window (null before it opened and
  // after the end), the runner and the phase.
  InstallerWindow* window_for_testing() const { return window_.get(); }
  InstallerRunner* runner_for_testing() const { return runner_.get(); }
  int phase_for_testing() const { return phase_; }

 private:
  struct PendingError {
    int code = 0;
    base::string16 user_text;
    std::string detail;
  };

  void Init();
  // Tells the window the phase, when there is one.
  void SetPhase(int phase);
  void UpdateProgress();
  // Hands the package on once both it and the folder's status are there.
  void HandleTrackingData();
  void OnTrackingDataDone();
  void HandlePendingError();
  // Shows |message_id| (with |replacement| for its "$1") and |detail|.
  void ShowError(int message_id,
                 const base::string16& replacement,
                 const std::string& detail,
                 bool offer_full_package);
  void DoRunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply);
  // Answers a fetcher's UI request with 0, as if it was cancelled.
  static void RefuseUICallback(const base::Callback<void(int)>& reply);
  void StartFetcher();
  void RecordInitialSettings();
  // Ends the run once: the window goes, the backend is interrupted, the
  // statistics are sent, then OnStatsDone.
  void Terminate();
  // Quits the loop once a backend still running ended (at most
  // kBackendEndWaitMs): the package it runs from goes with the fetcher.
  void OnStatsDone();
  void PostOnAccept(const tracked_objects::Location& from_here);

  base::RunLoop run_loop_;
  Settings* settings_;
  std::string tracking_data_;
  base::Callback<int(HWND)> pending_ui_callback_;
  base::Callback<void(int)> pending_ui_reply_;
  std::unique_ptr<PendingError> pending_error_;
  int phase_;
  int fetcher_restarts_;
  // The running phase's counts: bytes, archive entries or steps.
  int total_;
  int done_;
  InstallerUILock ui_lock_;
  StatsSender stats_;
  bool run_immediately_;
  bool inside_package_;
  bool accept_clicked_;
  bool installation_in_progress_;
  bool success_;
  bool ui_terminated_;
  // The package's tracking data is being handed on (overrides fetch).
  bool handing_over_;
  // The last fetch attempt failed; Accept starts another.
  bool fetch_failed_;
  // From a successful start until OnInstallerTerminated.
  bool backend_running_;
  bool stats_done_;
  bool observing_settings_;
  bool initial_settings_recorded_;
  std::unique_ptr<InstallerWindow> window_;
  std::unique_ptr<PackageFetcher> fetcher_;
  std::unique_ptr<InstallerRunner> runner_;
  std::unique_ptr<PrefDefaultOverridesFetcher> overrides_fetcher_;
  base::WeakPtrFactory<InstallerUIController> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_UI_CONTROLLER_H_
