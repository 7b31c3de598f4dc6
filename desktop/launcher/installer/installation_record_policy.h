// What a transaction record of an installation may name: files inside the
// install folder or the shortcut folders, and the installation's own
// registry keys and values.
//
//   InstallationRecordPolicy policy(install_folder, installed_version, this);
//   RecoverUnfinishedRuns(install_folder, policy);

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_RECORD_POLICY_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_RECORD_POLICY_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/transactions/transaction_record.h"

namespace brivo {
namespace installer {

class RegistryTemplateResolver;

class InstallationRecordPolicy : public TransactionRecordPolicy {
 public:
  // |installed_version| is the installation's (empty when unknown);
  // |resolver| answers the registry templates' placeholders.
  InstallationRecordPolicy(const base::FilePath& install_folder,
                           const std::string& installed_version,
                           RegistryTemplateResolver* resolver);
  ~InstallationRecordPolicy() override;

  // TransactionRecordPolicy:
  bool AllowsFile(const base::FilePath& path) const override;
  bool AllowsRegistry(HKEY hive,
                      const base::string16& key_path,
                      const base::string16* value_name,
                      const std::string& version) const override;

 private:
  const base::FilePath install_folder_;
  const std::string installed_version_;
  RegistryTemplateResolver* const resolver_;
  std::vector<base::FilePath> folders_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_RECORD_POLICY_H_
