// Every choice of one installer run: the operation, the install folder and
// what it holds, all-users, per-user or standalone mode, shortcuts, default
// browser, statistics, language and profile options.
//
// Built from the command line and from what an existing installation in the
// chosen folder says; changed by the front end; written back to a command
// line for the backend process, the only way settings cross processes:
//
//   Settings settings(uninstall, silent, autoupdate, folder, replace);
//   settings.AddObserver(this);   // OnPathChanged when the status arrives.
//   ...
//   base::CommandLine backend(base::CommandLine::NO_PROGRAM);
//   settings.ToCommandLine(&backend, false);
//
// Used on the thread that made it, which needs a message loop: the status of
// a chosen folder is read on a worker and handed back there.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SETTINGS_H_
#define DESKTOP_LAUNCHER_INSTALLER_SETTINGS_H_

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/observer_list.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/status.h"

namespace base {
class CommandLine;
}

namespace brivo {
namespace installer {

class Stats;

// "yes" or "true" in any case, or a leading decimal number that is not 0.
// Anything else, the empty value included, is false.
bool ParseBoolSwitch(const base::string16& value);

class Settings {
 public:
  enum Operation {
    OPERATION_NONE = 0,
    OPERATION_INSTALL = 1,
    OPERATION_UPGRADE = 2,
    OPERATION_UNINSTALL = 3,
  };

  enum Mode {
    MODE_ALL_USERS = 0,
    MODE_CURRENT_USER = 1,
    MODE_STANDALONE = 2,
  };

  // Reads one folder's status on a worker thread and hands it back to the
  // thread that started it, unless cancelled first.
  class StatusFetcher;

  // Reads the switches of the process command line.
  Settings(bool uninstall,
           bool silent,
           bool autoupdate,
           const base::FilePath& command_line_install_folder,
           bool replace_morvan);
  // Reads the switches of |command_line|, which must outlive the settings.
  Settings(bool uninstall,
           bool silent,
           bool autoupdate,
           const base::FilePath& command_line_install_folder,
           bool replace_morvan,
           const base::CommandLine& command_line);
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  ~Settings();

  // Resets the flags to their defaults and applies the switches.
  void FromCommandLine();
  // The switches that give a backend process these settings. Switches only:
  // |out| is expected to have no program or one of the caller's.
  void ToCommandLine(base::CommandLine* out, bool suppress_launch) const;

  // Writes the mode and operation under |prefix| into the statistics, and
  // with the feature "installer-ui-stats" how the folder was chosen.
  void WriteStats(const std::string& prefix, Stats stats) const;

  // The folder to offer: from the command line, the registry, or the
  // default of the mode.
  base::FilePath GetDefaultInstallFolder(bool use_command_line,
                                         bool use_registry) const;

  bool SetMode(int mode);

  // Each returns false, changing nothing, while the settings are frozen or
  // when the setter does not apply (see the .cc).
  bool SetCopyOnly(bool value);
  bool SetSingleProfile(bool value);
  bool SetAllUsers(bool value);
  bool SetDefaultBrowser(bool value);
  bool SetImportBrowserData(bool value);
  bool SetEnableInstallerStats(bool value);
  bool SetEnableBrivoStats(bool value);
  bool SetDeleteProfile(bool value);
  void SetLanguage(const base::string16& language);
  // Starts reading the folder's status, dropping a read in flight; the new
  // status arrives with OnPathChanged.
  void SetInstallFolder(const base::FilePath& folder);
  void SetInstallFolder(const base::string16& folder);
  // Reads the status of the install folder again, after a repair changed
  // the folder; the new status arrives with OnPathChanged.
  void RereadStatus();

  void AddObserver(SettingsObserver* observer);
  void RemoveObserver(SettingsObserver* observer);

  // The engine freezes the settings when it starts; the front end may allow
  // changes again.
  void set_changeable(bool changeable) { changeable_ = changeable; }
  bool changeable() const { return changeable_; }

  int operation() const { return operation_; }
  bool copy_only() const { return copy_only_; }
  bool single_profile() const { return single_profile_; }
  bool launch_brivo() const { return launch_brivo_; }
  bool all_users() const { return all_users_; }
  bool default_browser() const { return default_browser_; }
  bool import_browser_data() const { return import_browser_data_; }
  bool enable_brivo_stats() const { return enable_brivo_stats_; }
  bool enable_installer_stats() const { return enable_installer_stats_; }
  bool desktop_shortcut() const { return desktop_shortcut_; }
  bool start_menu_shortcut() const { return start_menu_shortcut_; }
  bool quick_launch_shortcut() const { return quick_launch_shortcut_; }
  bool pinned_shortcut() const { return pinned_shortcut_; }
  bool uninstall() const { return uninstall_; }
  bool silent() const { return silent_; }
  bool autoupdate() const { return autoupdate_; }
  bool delete_profile() const { return delete_profile_; }
  const base::string16& install_language() const { return install_language_; }
  const Status& status() const { return *status_; }
  // The status's path: the folder the settings install into.
  const base::FilePath& install_folder() const { return status_->path(); }
  bool replace_morvan() const { return replace_morvan_; }
  const base::FilePath& command_line_install_folder() const {
    return command_line_install_folder_;
  }
  const base::FilePath& registry_install_folder() const {
    return registry_install_folder_;
  }
  const base::FilePath& profile_folder() const { return profile_folder_; }
  const base::FilePath& default_standalone_drive() const {
    return default_standalone_drive_;
  }
  // Whether a fetch is in flight.
  bool fetching_status() const { return status_fetcher_ != nullptr; }

 private:
  void Initialize();
  void ReadRegistryInstallFolder();
  void FindDefaultStandaloneDrive();
  // Copy-only also clears all-users, default browser and the shortcuts.
  void ApplyCopyOnly(bool value);
  // Stores and reports one flag, unless refused.
  bool ChangeFlag(bool* flag, bool value, const char* name);
  void OnStatusFetched(std::unique_ptr<Status> status);
  void CancelStatusFetch();
  // Starts reading the status of |folder|, dropping a read in flight.
  void FetchStatus(const base::FilePath& folder);
  void LogSettings() const;
  void LogStatus() const;
  bool HasSwitch(const char* name) const;

  int operation_;
  bool copy_only_;
  bool single_profile_;
  bool launch_brivo_;
  bool all_users_;
  bool default_browser_;
  bool import_browser_data_;
  bool enable_brivo_stats_;
  bool enable_installer_stats_;
  bool desktop_shortcut_;
  bool start_menu_shortcut_;
  bool quick_launch_shortcut_;
  bool pinned_shortcut_;
  const bool uninstall_;
  const bool silent_;
  const bool autoupdate_;
  bool delete_profile_;
  base::string16 install_language_;
  std::unique_ptr<Status> status_;
  scoped_refptr<StatusFetcher> status_fetcher_;
  base::ObserverList<SettingsObserver> observers_;
  bool changeable_;
  const bool replace_morvan_;
  const base::FilePath command_line_install_folder_;
  base::FilePath registry_install_folder_;
  base::FilePath profile_folder_;
  base::FilePath default_standalone_drive_;

  const base::CommandLine& command_line_;
  base::WeakPtrFactory<Settings> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SETTINGS_H_
