// The silent front end (switch "silent"): gets the package (from the
// package fetcher, or from the folder the installer runs in), waits until
// the settings know the install folder's status, runs the installer runner,
// which starts the backend process, sends the statistics and ends.
//
//   SilentInstallerController controller;
//   bool success = controller.Run(&settings, inside_package, working_folder);
//
// Lives on the installer's main thread, which has a message loop; every
// observer and delegate method below is called there.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SILENT_INSTALLER_CONTROLLER_H_
#define DESKTOP_LAUNCHER_INSTALLER_SILENT_INSTALLER_CONTROLLER_H_

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/memory/weak_ptr.h"
#include "base/run_loop.h"
#include "desktop/launcher/installer/installer_observer.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/stats_sender/stats_sender.h"

namespace brivo {
namespace installer {

class InstallerRunner;
class PackageFetcher;
class PrefDefaultOverridesFetcher;
class Settings;

class SilentInstallerController : public SettingsObserver,
                                  public PackageFetcherUICallbackHandler,
                                  public InstallerObserver,
                                  public PackageFetcherDelegate {
 public:
  SilentInstallerController();
  ~SilentInstallerController() override;
  SilentInstallerController(const SilentInstallerController&) = delete;
  SilentInstallerController& operator=(const SilentInstallerController&) =
      delete;

  // Runs until the installation ended and the statistics were sent. True
  // when it succeeded. |settings| must outlive the controller.
  bool Run(Settings* settings,
           bool inside_package,
           const base::FilePath& working_folder);

  // Where the package is or will be unpacked.
  const base::FilePath& package_folder() const { return package_folder_; }
  StatsSender* stats_for_testing() { return &stats_; }

  // SettingsObserver:
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override;

  // PackageFetcherUICallbackHandler: refuses; there is no UI.
  void RunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply) override;

  // InstallerObserver:
  void OnUnnamedNotification() override {}
  void OnStartingNewMainProcess(bool value) override {}
  void OnReturnedToPreviousMainProcess() override {}
  void OnTotalSteps(int total_steps) override {}
  void OnStep() override {}
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override;
  void OnSuccess() override;
  void OnInstallerTerminated(bool success) override;

  // PackageFetcherDelegate:
  void SetTotalProgress(int total) override {}
  void SetCurrentProgress(int current) override {}
  void NotifyStalled() override {}
  void NotifyStatusChanged(int status) override;
  void NotifyTrackingDataObtained(const std::string& tracking_data) override;

 private:
  // Starts the installation once the folder's status is known.
  void BeginInstallation();
  // Once the package is there and the folder's status known: the tracking
  // data goes to the pref-default overrides fetcher, then the runner learns
  // that the package is ready.
  void HandleTrackingData();
  void OnTrackingDataDone();
  // Ends the run once: records the result, sends the statistics when they
  // are on, then OnStatsDone.
  void Terminate();
  // Quits the loop once the backend ended (stopping it first after a
  // failure), or after kBackendEndWaitMs.
  void OnStatsDone();

  base::RunLoop run_loop_;
  Settings* settings_ = nullptr;
  StatsSender stats_;
  bool success_ = false;
  bool terminated_ = false;
  // Statistics of a silent run do not wait for the network.
  const bool silent_stats_ = true;
  bool package_complete_ = false;
  bool package_will_be_downloaded_ = false;
  bool package_fetched_ = false;
  bool installation_begun_ = false;
  bool tracking_data_handled_ = false;
  bool stats_done_ = false;
  // From a successful start until OnInstallerTerminated.
  bool backend_running_ = false;
  std::string tracking_data_;
  base::FilePath package_folder_;
  std::unique_ptr<PackageFetcher> package_fetcher_;
  std::unique_ptr<InstallerRunner> installer_runner_;
  std::unique_ptr<PrefDefaultOverridesFetcher> pref_default_overrides_fetcher_;
  base::WeakPtrFactory<SilentInstallerController> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SILENT_INSTALLER_CONTROLLER_H_
