// What a candidate install folder holds: whether it is an installation (and
// of which generation), which of its shortcuts exist, whether the user may
// write there, whether it handles "http", and the preferences, tracking
// data, language and experiments an earlier installation left behind.
//
//   Status status(false);
//   status.Init(path);   // Worker thread with COM initialised.
//   if (status.path_valid() && status.is_existing_installation()) ...
//
// Init never fails: the accessors tell what was found. Tri-state values are
// -1 unknown, 0 false, 1 true.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STATUS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STATUS_H_

#include <windows.h>

#include <string>

#include "base/features/feature_list.h"
#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/package_files.h"

namespace brivo {
namespace installer {

extern const wchar_t kLegacyInstallLogFileName[];  // "brivo_install_log.xml"

class Status {
 public:
  // The three shortcuts of the install status, in its order.
  enum ShortcutIndex {
    SHORTCUT_DESKTOP = 0,
    SHORTCUT_START_MENU = 1,
    SHORTCUT_QUICK_LAUNCH = 2,
    SHORTCUT_COUNT = 3,
  };

  // With |legacy_counts_as_existing|, a folder holding only the older
  // install log counts as an existing installation.
  explicit Status(bool legacy_counts_as_existing);
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  ~Status();

  void Init(const base::FilePath& path);

  // The user's start-menu programs folder + "Brivo Software".
  static bool GetTemporaryShortcutFolder(base::FilePath* out);

  const InstallStatus& install_status() const { return install_status_; }
  const base::FilePath& path() const { return path_; }
  // The path itself, or its nearest existing ancestor.
  const base::FilePath& folder() const { return folder_; }
  bool path_valid() const { return path_valid_; }
  bool is_existing_installation() const { return is_existing_installation_; }
  bool has_legacy_log() const { return has_legacy_log_; }
  bool has_launcher() const { return has_launcher_; }
  // A run of the folder ended before its own end: the next run repairs it
  // first, and an uninstall may start although the files are set aside.
  bool has_unfinished_run() const { return has_unfinished_run_; }
  bool shortcut_found(ShortcutIndex index) const {
    return shortcut_found_[index];
  }
  bool shortcut_found_for_main_executable(ShortcutIndex index) const {
    return shortcut_found_for_main_executable_[index];
  }
  const base::FilePath& pinned_launcher() const { return pinned_launcher_; }
  bool pinned_found_for_main_executable() const {
    return pinned_found_for_main_executable_;
  }
  bool has_temporary_shortcut_folder() const {
    return has_temporary_shortcut_folder_;
  }
  const base::FilePath& temporary_shortcut_folder() const {
    return temporary_shortcut_folder_;
  }
  bool folder_access_ok() const { return folder_access_ok_; }
  bool handles_http() const { return handles_http_; }
  const std::string& tracking_data() const { return tracking_data_; }
  int single_profile() const { return single_profile_; }
  int import_browser_data() const { return import_browser_data_; }
  int enable_stats() const { return enable_stats_; }
  const base::string16& language() const { return language_; }
  const std::string& welcome_url() const { return welcome_url_; }
  const base::FeatureList& experiments() const { return experiments_; }
  const base::FilePath& profile_path() const { return profile_path_; }
  int product_type() const { return product_type_; }

 private:
  // Reads what the folder holds into the fields.
  void ReadDetails();
  // Copy-only and all-users as the loaded log implies them.
  void DeriveInstallState();
  void TestShortcuts(const base::FilePath& target, bool main_executable);
  // False when the file is missing or not a JSON object.
  bool ReadPrefs();
  void ReadLegacyPrefs(bool prefs_read);

  const bool legacy_counts_as_existing_;
  InstallStatus install_status_;
  base::FilePath path_;
  base::FilePath folder_;
  bool path_valid_;
  bool is_existing_installation_;
  bool has_legacy_log_;
  bool has_launcher_;
  bool has_unfinished_run_ = false;
  bool shortcut_found_[SHORTCUT_COUNT];
  bool shortcut_found_for_main_executable_[SHORTCUT_COUNT];
  base::FilePath pinned_launcher_;
  bool pinned_found_for_main_executable_;
  bool has_temporary_shortcut_folder_;
  base::FilePath temporary_shortcut_folder_;
  bool folder_access_ok_;
  bool handles_http_;
  std::string tracking_data_;
  int single_profile_;
  int import_browser_data_;
  int enable_stats_;
  base::string16 language_;
  std::string welcome_url_;
  base::FeatureList experiments_;
  base::FilePath profile_path_;
  int product_type_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STATUS_H_
