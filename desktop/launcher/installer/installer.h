// The step engine: runs one install, upgrade or uninstall in the backend
// process. It checks the preconditions, reads the package's file lists,
// builds the ordered steps of the operation and runs them one posted task
// at a time on the thread's message loop, reporting progress, errors and
// the end to its observers. Every change goes through one transaction, so
// a failed or interrupted run is rolled back.
//
//   Installer installer;
//   installer.AddObserver(&forwarder);
//   installer.Run(&settings);   // Settings with their status read.
//   run_loop.Run();             // Until OnSuccess or OnInstallerTerminated.
//
// Used on one thread, which needs a message loop and COM.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/observer_list.h"
#include "base/strings/string16.h"
#include "base/win/object_watcher.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installer_observer.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/transactions/registry_template.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/transactions/transaction_record.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/steps/step_context.h"

namespace base {
class CommandLine;
class SingleThreadTaskRunner;
}

namespace brivo {
namespace installer {

class InstallerPrivileges;
class Settings;
class TaskbarPinner;
class WindowsShell;

class Installer : public base::win::ObjectWatcher::Delegate,
                  public RegistryTemplateResolver,
                  public SettingsObserver {
 public:
  // Reads the switches of the process command line.
  Installer();
  // Reads the switches of |command_line|, which must outlive the installer.
  explicit Installer(const base::CommandLine& command_line);
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;
  // Cancels a run in progress (rolling it back).
  ~Installer() override;

  // Starts a run with |settings|, which must have their status read and
  // outlive the run. No other run may be active.
  void Run(Settings* settings);

  void AddObserver(InstallerObserver* observer);
  void RemoveObserver(InstallerObserver* observer);

  bool running() const { return running_; }
  bool succeeded() const { return succeeded_; }
  // What the run installed so far.
  const InstallStatus& install_log() const { return install_log_; }

  // base::win::ObjectWatcher::Delegate: the interrupted or the package-ready
  // event.
  void OnObjectSignaled(HANDLE object) override;

  // RegistryTemplateResolver: the placeholder values of the registry
  // templates, and, while the write-registry step runs, the install log's
  // key list of a hive.
  base::string16 ExpandVariable(const base::string16& name) override;
  RegistryKeyList* GetInstallLogKeys(HKEY root) override;

  // SettingsObserver: the status read again after a repair.
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override;

  void SetPrivilegesForTesting(std::unique_ptr<InstallerPrivileges> privileges);
  void SetTaskbarPinnerForTesting(std::unique_ptr<TaskbarPinner> pinner);
  // The Windows version the steps see and the default-application
  // interfaces they call.
  void SetWindowsShellForTesting(std::unique_ptr<WindowsShell> windows_shell);

 private:
  // The first task of a run: repairs what an unfinished earlier run left,
  // then the checks and the step list.
  void BuildSteps();
  // Rolls back (or finishes) the runs whose processes ended before their
  // own end. True when one was: the status is then read again.
  bool RepairUnfinishedRuns();
  // The checks before the package and the file lists: the settings, the
  // interrupted event (and the package-ready event of a backend that waits
  // for the package), the last install path and the rights on the install
  // folder, which it creates. False when the run ended there.
  bool PrepareRun();
  // Whether the install folder's drive has room for the package's files
  // and what the run writes beside them. False (reported, with the
  // figures) when it has not.
  bool CheckFreeSpace();
  // Whether the user may write to the install folder, obtaining the rights
  // where it can. False when the run ended there.
  bool ObtainWriteAccess(bool writable, bool is_elevated_admin);
  // Ends the run with the result of RunElevated.
  void HandleElevatedRun(int result);
  // Creates the install folder through the transaction, once the drives
  // were found to have room for the run. False (reported) when they have
  // not or it cannot.
  bool CreateInstallFolder();
  void SaveLastInstallPath();
  // False (reported) when a list cannot be read.
  bool ReadFileLists();
  // False (reported) when the subfolder cannot be created.
  bool CreateInstallationSubfolder();
  void ApplyExistingExperiments();
  // Returns the number of steps the list posts: one per closure, and one
  // per file for a copy closure (one for an empty list).
  int MakeStepList();

  // When the interrupted event is set: cancels the run and returns true.
  // Checked before each step is posted and before the run ends.
  bool CheckInterrupted();
  // Posts the step at the cursor and reports it.
  void ScheduleNextStep();
  // Ends a step: the next one, or the error.
  void EndStep(const StepResult& result);
  // When the run's record could not take a change, which was then not
  // made: fails the run with the record's cause, also where a step only
  // logged its own failure, and returns true.
  bool ReportRecordFailure();
  // Opens the package-ready event; false, after the error, when it cannot.
  bool OpenPackageReadyEvent();
  void WaitForPackage(bool post_elevation);
  void RunPackageInstaller();

  // OnError to every observer, then Cancel. Returns |detail|.
  std::string ReportError(int code,
                          const base::string16& user_text,
                          const std::string& detail);
  void Cancel();
  void Succeed();
  void Finish();
  void NotifyStep();

  // The steps, in the order of the step lists.
  void CopyFile(int index, bool is_root);
  void InstallLauncher();
  void WriteRegistry();
  void InstallShortcuts();
  void WriteInstallerPrefs();
  void FinalizeInstallation();
  void RemoveInstalledFiles();
  void RemoveOldRootFiles();
  void CleanupRegistry();
  void UpdateShortcuts();
  void PreserveStatusFiles();
  void RemoveShortcuts();
  void FinalizeUninstallation();
  void CleanupAfterUninstall();

  // Elevation and folder rights. 0 succeeded, 1 could not start elevated,
  // 2 the other process did not complete, 3 could not be set up. Not built
  // yet: both answer 1, and the post-elevation tasks only log.
  int RunElevated();
  int ObtainFolderPermissions(const base::FilePath& folder, bool permanent);
  void RunPostElevationTasks();

  const base::CommandLine& command_line_;
  scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
  std::unique_ptr<InstallerPrivileges> privileges_;
  std::unique_ptr<TaskbarPinner> taskbar_pinner_;
  std::unique_ptr<WindowsShell> windows_shell_;
  // The user's access added to the install folder for this run.
  SavedPermissions temporary_grant_;
  // The durable record of |transaction_|'s changes; outlives it.
  std::unique_ptr<TransactionRecord> record_;
  Transaction transaction_;
  // Set while the status is read again after a repair.
  bool rereading_status_ = false;
  // Whether this run compared its needs with the free space already.
  bool space_checked_ = false;
  // The settings' mode when the repair began.
  struct Mode {
    bool copy_only = false;
    bool single_profile = false;
    bool all_users = false;
  } mode_before_repair_;
  base::ObserverList<InstallerObserver> observers_;
  base::FilePath own_folder_;
  std::vector<base::string16> files_list_;
  std::vector<base::string16> root_files_list_;
  Settings* settings_ = nullptr;
  InstallStatus install_log_;
  // What the steps work with; holds the uninstall key path and the
  // record-registry-keys flag.
  StepContext context_;
  bool running_ = false;
  bool succeeded_ = false;
  // Signalled when a run ends; held for the folder-permission process.
  base::win::ScopedHandle finished_event_;
  DWORD second_installer_pid_ = 0;
  base::win::ScopedHandle package_ready_event_;
  base::win::ObjectWatcher package_ready_watcher_;
  base::win::ScopedHandle interrupted_event_;
  base::win::ObjectWatcher interrupted_watcher_;
  bool post_elevation_ = false;
  std::vector<base::Closure> steps_;
  size_t cursor_ = 0;
  base::WeakPtrFactory<Installer> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_H_
