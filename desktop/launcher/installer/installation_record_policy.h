// What a transaction record of an installation may name: what a run of the
// installer itself changes, and nothing else.
//  - Files: the install folder and anything below it but the browser's
//    profile there (a single-profile installation's, or the one its
//    preferences name), where no run changes anything; the chain of folders
//    a run creates above it (the install folder's ancestors below the one
//    that existed); in the shortcut folders of the installation's mode only
//    the installer's own shortcut names and their set-aside names, and in
//    the user's start menu also the installer's own folder and its legacy
//    shortcuts. Nothing is touched through a link or junction.
//  - Registry: the installation's own keys and values, and those its shell
//    integration writes.
//
// A record that names the mode of its run is read with the policy of that
// mode, whatever mode the installation has now.
//
//   InstallationRecordPolicy policy(install_folder, installed_version,
//                                   all_users, resolver);
//   RecoverUnfinishedRuns(install_folder, policy, &failure);

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_RECORD_POLICY_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_RECORD_POLICY_H_

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/transactions/transaction_recovery.h"

namespace brivo {
namespace installer {

class RegistryCleanupGuard;
class RegistryTemplateResolver;

class InstallationRecordPolicy : public TransactionRecordPolicy {
 public:
  // |installed_version| is the installation's (empty when unknown);
  // |all_users| its mode; |resolver| answers the registry templates'
  // placeholders.
  InstallationRecordPolicy(const base::FilePath& install_folder,
                           const std::string& installed_version,
                           bool all_users,
                           RegistryTemplateResolver* resolver);
  ~InstallationRecordPolicy() override;

  // TransactionRecordPolicy:
  const TransactionRecordPolicy& ForRunMode(
      const RecordedRunMode& mode) const override;
  bool AllowsFile(const base::FilePath& path) const override;
  bool AllowsFolderCreation(
      const base::FilePath& path,
      const base::FilePath& existing_ancestor) const override;
  bool LeadsWhereItSays(const base::FilePath& path) const override;
  bool AllowsRegistry(HKEY hive,
                      const base::string16& key_path,
                      const base::string16* value_name,
                      const std::string& version) const override;
  bool AllowsKeyCreation(HKEY hive,
                         const base::string16& key_path,
                         const base::string16& top_key_path,
                         const std::string& version) const override;

 private:
  // What the installer makes directly in a shell folder.
  struct ShortcutFolder {
    base::FilePath folder;
    // The folder as the file system resolves it.
    base::string16 id;
    // The browser's shortcuts.
    bool shortcuts;
    // The installer's own start-menu folder and its legacy shortcuts.
    bool own_items;
  };

  // Whether |name|, a file directly in |folder|, is one the installer makes
  // there.
  bool IsOwnName(const ShortcutFolder& folder,
                 const base::string16& name) const;
  // The installation's registry keys as a run of |version| writes them.
  const RegistryCleanupGuard& GetGuard(const std::string& version) const;
  // Whether any run that wrote the record (of |version|) owns |key_path|
  // with |value_name| (or the key, when null): a key of its own trees, or
  // with |whole_value_keys| also a key it writes values to.
  bool IsOwnKey(HKEY hive,
                const base::string16& key_path,
                const base::string16* value_name,
                bool whole_value_keys,
                const std::string& version) const;

  const base::FilePath install_folder_;
  const bool all_users_;
  // The install folder as the file system resolves it.
  const base::string16 install_folder_id_;
  const std::string installed_version_;
  RegistryTemplateResolver* const resolver_;
  // The profile folders inside the install folder.
  std::vector<base::FilePath> profile_folders_;
  std::vector<ShortcutFolder> shortcut_folders_;
  std::vector<ShellRegistryName> shell_names_;
  // By version, made on first use.
  mutable std::map<std::string, std::unique_ptr<RegistryCleanupGuard>>
      guards_;
  // The policy of the installation in the other mode, made on first use.
  mutable std::unique_ptr<InstallationRecordPolicy> other_mode_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_RECORD_POLICY_H_
