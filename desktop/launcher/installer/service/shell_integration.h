// Where the browser is installed and how Windows sees it: the install
// folder and its installer preferences, the installation's status log, the
// profile folder, and the browser's place as the default browser (its
// application class, protocol and file associations and start-menu client).
//
//   ShellIntegration* shell = ShellIntegration::GetInstance();
//   base::FilePath profile;
//   if (shell->GetProfilePath(&profile, false)) ...
//
// One process-wide instance finds the install folder from the running
// program; installer steps and the status reader make their own for a given
// folder. Registry changes go through transactions and leave the registry
// as it was when a row fails; during an installer run they go through the
// run's transaction (set_transaction), so that its record holds them and a
// rollback, also by the next run, undoes them. Windows versions are those
// of base::win::Version.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_SHELL_INTEGRATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_SHELL_INTEGRATION_H_

#include <memory>
#include <vector>

#include "base/files/file_path.h"
#include "base/memory/scoped_refptr.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/install_status.h"

class JsonPrefStore;

namespace brivo {
namespace installer {

class Transaction;
class WindowsShell;
struct RegistryTemplateRow;

extern const wchar_t kInstallerPrefsFileName[];  // "installer_prefs.json"
extern const wchar_t kLauncherFileName[];        // "launcher.exe"
// The folder of a single-profile installation's profile, in the install
// folder.
extern const wchar_t kSingleProfileFolderName[];  // "profile"
// The value under the product registry key that keeps the open command of
// "http" from before the browser became the default.
extern const wchar_t kPreviousDefaultBrowserValue[];

// Preference keys of "installer_prefs.json" read here.
extern const char kProfilePathPref[];    // "profile_path"
extern const char kSingleProfilePref[];  // "single_profile"

class ShellIntegration {
 public:
  // The process-wide instance, made on first use (safe from any thread) and
  // deleted by the at-exit manager.
  static ShellIntegration* GetInstance();

  // The install folder is the running program's folder, or its parent when
  // only the parent holds "launcher.exe".
  ShellIntegration();
  explicit ShellIntegration(const base::FilePath& install_folder);
  // |status| counts as loaded.
  ShellIntegration(const base::FilePath& install_folder,
                   const InstallStatus& status);
  ShellIntegration(const ShellIntegration&) = delete;
  ShellIntegration& operator=(const ShellIntegration&) = delete;
  virtual ~ShellIntegration();

  // The install folder's "installer_prefs.json", read at once on first use
  // and never written from here.
  scoped_refptr<JsonPrefStore> GetInstallerPrefs();

  // The boolean pref "single_profile"; false when absent or of another type.
  bool IsSingleProfile();

  // Loads "installation_status.xml" of the install folder, once. COM must
  // be initialised on the calling thread.
  void LoadStatus();

  // Install folder + "profile", for a single-profile installation.
  bool GetSingleProfilePath(base::FilePath* out);
  // The "profile_path" pref with "<USERNAME>" replaced by the user's name;
  // without it the branding's default profile path template under the
  // roaming application-data folder.
  bool GetTemplateProfilePath(base::FilePath* out);
  // The browser's profile folder. With |parent_of_user|, a "profile_path"
  // whose last component holds "<USERNAME>" gives the folder above it.
  // False when there is no install folder.
  bool GetProfilePath(base::FilePath* out, bool parent_of_user);

  // |out| = |path| moved from the roaming to the local application-data
  // folder when it lies in the former; unchanged when it does not, or when
  // a "profile_path" pref decides the profile.
  void RebaseUserPath(const base::FilePath& path, base::FilePath* out) const;

  // Whether "http" and "https" open this installation (and, before
  // Windows 8, the start-menu client is this browser).
  bool IsDefaultBrowser();
  // Registers the application class and the associations and returns
  // IsDefaultBrowser(). Never for a single-profile installation.
  bool MakeDefaultBrowser(bool all_users);
  // Registers the application class only: the handler that files and links
  // can be opened with, without taking any association over.
  bool RegisterApplicationClass(bool all_users);
  // Unless "http" already opens this installation, keeps its open command
  // as kPreviousDefaultBrowserValue under the product key.
  void RememberPreviousDefaultBrowser(bool all_users);
  // Whether the open command of a protocol ("http") or extension (".htm")
  // runs the installation's launcher (or, with |use_executable_name|, its
  // main executable).
  bool CommandPointsToInstallation(const base::string16& name,
                                   bool use_executable_name);

  // Makes this browser the handler of one protocol or extension, in the way
  // the Windows version allows.
  bool RegisterAssociation(bool all_users, const base::string16& name);
  // Makes this browser the start-menu internet client.
  bool RegisterStartMenuClient(bool all_users);
  // The open command of a protocol or extension: the user's choice first
  // (Vista on, not |machine|), then the classes of the user and machine
  // (only the machine's with |machine|).
  bool ReadOpenCommand(const base::string16& name,
                       bool machine,
                       base::string16* command);

  const base::FilePath& install_folder() const { return install_folder_; }
  const base::string16& profile_path_pref() const {
    return profile_path_pref_;
  }
  bool status_loaded() const { return status_loaded_; }
  const InstallStatus& status() const { return status_; }
  // Product name + " " + channel name.
  const base::string16& registered_application_name() const {
    return registered_application_name_;
  }

  // Replaces the Windows interfaces; for tests.
  void SetWindowsShellForTesting(std::unique_ptr<WindowsShell> windows_shell);

  // Makes the registry changes from now on through |transaction| (not
  // owned; an installer run's, which outlives this object), each group of
  // rows as one operation of it. Null: each group in a transaction of its
  // own, committed at once.
  void set_transaction(Transaction* transaction) { transaction_ = transaction; }

 private:
  void Initialize();
  static void DestroyInstance(void* unused);

  // The application-class name "{Product}{Stream}".
  base::string16 GetProgId() const;
  // Applies |rows| as one operation; the first failure rolls them back.
  // |name| is the protocol or extension, |previous_default_browser| the
  // text of "{PreviousDefaultBrowser}".
  bool ApplyRows(const RegistryTemplateRow* rows,
                 size_t count,
                 bool all_users,
                 const base::string16& name,
                 const base::string16& previous_default_browser =
                     base::string16());

  scoped_refptr<JsonPrefStore> installer_prefs_;
  base::FilePath install_folder_;
  base::string16 profile_path_pref_;
  bool status_loaded_;
  InstallStatus status_;
  base::string16 registered_application_name_;
  std::unique_ptr<WindowsShell> windows_shell_;
  Transaction* transaction_ = nullptr;
};

// A registry key that the shell integration of an installation writes (in
// the user's or the machine's hive), with one value it writes there, or
// with |whole_key| a key it deletes.
struct ShellRegistryName {
  base::string16 key_path;
  base::string16 value_name;
  bool whole_key;
};

// Every key and value that registering the installation in |install_folder|
// as a browser writes or deletes, the application class aside, and the
// remembered previous default browser.
std::vector<ShellRegistryName> GetShellRegistryNames(
    const base::FilePath& install_folder);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_SHELL_INTEGRATION_H_
