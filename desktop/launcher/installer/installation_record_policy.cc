#include "desktop/launcher/installer/installation_record_policy.h"

#include "base/base_paths.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/steps/registry_cleanup_guard.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

// Whether |path| lies below |folder| (any letter case); |relative| is the
// rest of it.
bool IsParentIgnoringCase(const base::FilePath& folder,
                          const base::FilePath& path,
                          base::FilePath* relative) {
  const base::string16& prefix = folder.value();
  const base::string16& full = path.value();
  if (full.size() <= prefix.size() + 1 || full[prefix.size()] != L'\\' ||
      !base::FilePath::CompareEqualIgnoreCase(full.substr(0, prefix.size()),
                                              prefix)) {
    return false;
  }
  *relative = base::FilePath(full.substr(prefix.size() + 1));
  return true;
}

}  // namespace

InstallationRecordPolicy::InstallationRecordPolicy(
    const base::FilePath& install_folder,
    const std::string& installed_version,
    RegistryTemplateResolver* resolver)
    : install_folder_(install_folder.StripTrailingSeparators()),
      installed_version_(installed_version),
      resolver_(resolver) {
  folders_.push_back(install_folder_);
  const int kShortcutFolders[] = {
      base::DIR_USER_DESKTOP, base::DIR_COMMON_DESKTOP, base::DIR_START_MENU,
      base::DIR_COMMON_START_MENU, base::DIR_USER_QUICK_LAUNCH};
  for (int key : kShortcutFolders) {
    base::FilePath folder;
    if (base::PathService::Get(key, &folder) && !folder.empty())
      folders_.push_back(folder.StripTrailingSeparators());
  }
}

InstallationRecordPolicy::~InstallationRecordPolicy() = default;

bool InstallationRecordPolicy::AllowsFile(const base::FilePath& path) const {
  if (base::FilePath::CompareEqualIgnoreCase(path.value(),
                                             install_folder_.value())) {
    return true;
  }
  for (const base::FilePath& folder : folders_) {
    base::FilePath relative;
    if (IsParentIgnoringCase(folder, path, &relative))
      return IsSafeRelativePath(relative.value());
  }
  return false;
}

bool InstallationRecordPolicy::AllowsRegistry(
    HKEY hive,
    const base::string16& key_path,
    const base::string16* value_name,
    const std::string& version) const {
  for (const std::string& guard_version :
       {version, installed_version_, product::GetVersion()}) {
    RegistryCleanupGuard guard(base::UTF8ToUTF16(guard_version),
                               install_folder_);
    guard.AddInstallationKeys(resolver_);
    if (guard.IsRepairable(hive, key_path, value_name))
      return true;
  }
  LOG(ERROR) << "Registry key outside the installation: " << key_path;
  return false;
}

}  // namespace installer
}  // namespace brivo
