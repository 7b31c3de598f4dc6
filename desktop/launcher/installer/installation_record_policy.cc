#include "desktop/launcher/installer/installation_record_policy.h"

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/pattern.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/steps/file_steps.h"
#include "desktop/launcher/installer/steps/registry_cleanup_guard.h"
#include "desktop/launcher/installer/steps/shortcut_steps.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

// A value name no row writes: asks the registry guard about a whole key
// without counting the keys the installation only writes values to.
const wchar_t kNoOwnValue[] = L"\n";
// Larger files are no installer preferences.
constexpr size_t kMaxPrefsSize = 1024 * 1024;

// Whether |path| lies below |folder| (any letter case); |relative| is the
// rest of it.
bool IsParentIgnoringCase(const base::FilePath& folder,
                          const base::FilePath& path,
                          base::FilePath* relative) {
  // A root ("C:\\") ends with its separator already.
  base::string16 prefix = folder.value();
  if (prefix.empty())
    return false;
  if (!base::FilePath::IsSeparator(prefix.back()))
    prefix += L'\\';
  const base::string16& full = path.value();
  if (full.size() <= prefix.size() ||
      !base::FilePath::CompareEqualIgnoreCase(full.substr(0, prefix.size()),
                                              prefix)) {
    return false;
  }
  *relative = base::FilePath(full.substr(prefix.size()));
  return true;
}

bool IsNumber(const base::string16& text) {
  return !text.empty() &&
         text.find_first_not_of(L"0123456789") == base::string16::npos;
}

// |name| without the ".<seconds>[.<n>].old" that a deletion sets a file
// aside under.
base::string16 WithoutSetAsideSuffix(const base::string16& name) {
  const base::string16 suffix = L".old";
  if (!base::EndsWith(name, suffix, base::CompareCase::INSENSITIVE_ASCII))
    return name;
  base::string16 rest = name.substr(0, name.size() - suffix.size());
  for (int part = 0; part < 2; ++part) {
    const size_t dot = rest.find_last_of(L'.');
    if (dot == base::string16::npos || !IsNumber(rest.substr(dot + 1)))
      break;
    rest.resize(dot);
  }
  return rest;
}

// Whether |name| is the browser's shortcut name: "<product><suffix>.lnk" or
// "<product> <major><suffix>.lnk", of this version or another.
bool IsShortcutName(const base::string16& name) {
  if (base::FilePath::CompareEqualIgnoreCase(name, GetShortcutFileName(false)))
    return true;
  const base::string16 stem =
      base::UTF8ToUTF16(branding::GetVisibleProductName() + " ");
  const base::string16 tail =
      base::UTF8ToUTF16(branding::GetShortcutSuffix() + ".lnk");
  return name.size() > stem.size() + tail.size() &&
         base::FilePath::CompareEqualIgnoreCase(name.substr(0, stem.size()),
                                                stem) &&
         base::FilePath::CompareEqualIgnoreCase(
             name.substr(name.size() - tail.size()), tail) &&
         IsNumber(name.substr(stem.size(),
                              name.size() - stem.size() - tail.size()));
}

// Whether the shell integration writes |value_name| of |key_path| or, when
// null, deletes the key (or one above it), or with |whole_value_keys| also
// writes values to it.
bool IsShellName(const std::vector<ShellRegistryName>& names,
                 const base::string16& key_path,
                 const base::string16* value_name,
                 bool whole_value_keys) {
  for (const ShellRegistryName& name : names) {
    const bool same_key =
        base::FilePath::CompareEqualIgnoreCase(key_path, name.key_path);
    if (name.whole_key) {
      if (!value_name &&
          (same_key ||
           base::StartsWith(key_path, name.key_path + L"\\",
                            base::CompareCase::INSENSITIVE_ASCII))) {
        return true;
      }
    } else if (same_key &&
               (value_name ? base::FilePath::CompareEqualIgnoreCase(
                                 *value_name, name.value_name)
                           : whole_value_keys)) {
      return true;
    }
  }
  return false;
}

// The folder of the profiles that the installation's preferences name (for
// a name with a placeholder such as "<USERNAME>", the folder above every
// user's); empty when they name none. Read as a plain file: a store would
// set a damaged file aside.
base::FilePath ReadProfilesFolder(const base::FilePath& install_folder) {
  std::string text;
  if (!base::ReadFileToStringWithMaxSize(
          install_folder.Append(kInstallerPrefsFileName), &text,
          kMaxPrefsSize)) {
    return base::FilePath();
  }
  std::unique_ptr<base::Value> prefs = base::JSONReader::Read(text);
  const base::DictionaryValue* dictionary = nullptr;
  base::string16 path;
  if (!prefs || !prefs->GetAsDictionary(&dictionary) ||
      !dictionary->GetStringWithoutPathExpansion(kProfilePathPref, &path)) {
    return base::FilePath();
  }
  // No file name holds "<": it starts a placeholder.
  const size_t placeholder = path.find(L'<');
  if (placeholder == base::string16::npos)
    return base::FilePath(path).StripTrailingSeparators();
  const base::FilePath before(path.substr(0, placeholder));
  return placeholder > 0 && base::FilePath::IsSeparator(path[placeholder - 1])
             ? before.StripTrailingSeparators()
             : before.DirName();
}

}  // namespace

InstallationRecordPolicy::InstallationRecordPolicy(
    const base::FilePath& install_folder,
    const std::string& installed_version,
    bool all_users,
    RegistryTemplateResolver* resolver)
    : install_folder_(install_folder.StripTrailingSeparators()),
      all_users_(all_users),
      install_folder_id_(NormalizeInstallationId(install_folder_.value())),
      installed_version_(installed_version),
      resolver_(resolver),
      shell_names_(GetShellRegistryNames(install_folder_)) {
  // The browser keeps the profile of a single-profile installation there;
  // the preferences may name another place inside.
  profile_folders_.push_back(install_folder_.Append(kSingleProfileFolderName));
  const base::FilePath profile = ReadProfilesFolder(install_folder_);
  base::FilePath relative;
  if (IsParentIgnoringCase(install_folder_, profile, &relative))
    profile_folders_.push_back(profile);
  // The shortcut steps' folders in the installation's mode; the installer's
  // own start-menu folder is always the user's.
  const struct {
    int key;
    bool shortcuts;
    bool own_items;
  } kFolders[] = {
      {all_users ? base::DIR_COMMON_DESKTOP
                 : static_cast<int>(base::DIR_USER_DESKTOP),
       true,
       false},
      {base::DIR_START_MENU, !all_users, true},
      {base::DIR_COMMON_START_MENU, all_users, false},
      {base::DIR_USER_QUICK_LAUNCH, true, false},
  };
  for (const auto& entry : kFolders) {
    base::FilePath folder;
    if ((entry.shortcuts || entry.own_items) &&
        base::PathService::Get(entry.key, &folder) && !folder.empty()) {
      folder = folder.StripTrailingSeparators();
      shortcut_folders_.push_back({folder,
                                   NormalizeInstallationId(folder.value()),
                                   entry.shortcuts, entry.own_items});
    }
  }
}

InstallationRecordPolicy::~InstallationRecordPolicy() = default;

const TransactionRecordPolicy& InstallationRecordPolicy::ForRunMode(
    const RecordedRunMode& mode) const {
  // Only the shortcut folders depend on the mode.
  if (mode.all_users == all_users_)
    return *this;
  if (!other_mode_) {
    other_mode_ = std::make_unique<InstallationRecordPolicy>(
        install_folder_, installed_version_, mode.all_users, resolver_);
  }
  return *other_mode_;
}

bool InstallationRecordPolicy::IsOwnName(const ShortcutFolder& folder,
                                         const base::string16& name) const {
  const base::string16 original = WithoutSetAsideSuffix(name);
  if (folder.shortcuts && IsShortcutName(original))
    return true;
  base::FilePath own_folder;
  return folder.own_items &&
         ((Status::GetTemporaryShortcutFolder(&own_folder) &&
           base::FilePath::CompareEqualIgnoreCase(
               original, own_folder.BaseName().value())) ||
          base::MatchPattern(original, kLegacyMessageCenterPattern));
}

bool InstallationRecordPolicy::AllowsFile(const base::FilePath& path) const {
  base::FilePath relative;
  if (base::FilePath::CompareEqualIgnoreCase(path.value(),
                                             install_folder_.value())) {
    return true;
  }
  if (IsParentIgnoringCase(install_folder_, path, &relative)) {
    for (const base::FilePath& profile : profile_folders_) {
      base::FilePath inside;
      if (base::FilePath::CompareEqualIgnoreCase(path.value(),
                                                 profile.value()) ||
          IsParentIgnoringCase(profile, path, &inside)) {
        LOG(ERROR) << "Not touching the browser's profile: " << path.value();
        return false;
      }
    }
    return IsSafeRelativePath(relative.value());
  }
  for (const ShortcutFolder& folder : shortcut_folders_) {
    if (IsParentIgnoringCase(folder.folder, path, &relative)) {
      return relative.value().find(L'\\') == base::string16::npos &&
             IsSafeRelativePath(relative.value()) &&
             IsOwnName(folder, relative.value());
    }
  }
  return false;
}

bool InstallationRecordPolicy::AllowsFolderCreation(
    const base::FilePath& path,
    const base::FilePath& existing_ancestor) const {
  // Inside the installation any folder; above it only the install folder's
  // own ancestors, which the run creates with it.
  for (base::FilePath folder = path; folder != existing_ancestor;
       folder = folder.DirName()) {
    base::FilePath below;
    if (folder == folder.DirName() ||
        !(AllowsFile(folder) ||
          (folder != path &&
           IsParentIgnoringCase(folder, install_folder_, &below)))) {
      return false;
    }
  }
  return true;
}

bool InstallationRecordPolicy::LeadsWhereItSays(
    const base::FilePath& path) const {
  base::FilePath relative;
  if (base::FilePath::CompareEqualIgnoreCase(path.value(),
                                             install_folder_.value()) ||
      IsParentIgnoringCase(install_folder_, path, &relative)) {
    return IsReachedFrom(install_folder_, path, install_folder_id_);
  }
  for (const ShortcutFolder& folder : shortcut_folders_) {
    if (IsParentIgnoringCase(folder.folder, path, &relative))
      return IsReachedFrom(folder.folder, path, folder.id);
  }
  return false;
}

const RegistryCleanupGuard& InstallationRecordPolicy::GetGuard(
    const std::string& version) const {
  std::unique_ptr<RegistryCleanupGuard>& guard = guards_[version];
  if (!guard) {
    guard = std::make_unique<RegistryCleanupGuard>(base::UTF8ToUTF16(version),
                                                   install_folder_);
    guard->AddInstallationKeys(resolver_);
  }
  return *guard;
}

bool InstallationRecordPolicy::IsOwnKey(HKEY hive,
                                        const base::string16& key_path,
                                        const base::string16* value_name,
                                        bool whole_value_keys,
                                        const std::string& version) const {
  if (IsShellName(shell_names_, key_path, value_name, whole_value_keys))
    return true;
  const base::string16 no_own_value = kNoOwnValue;
  if (!value_name && !whole_value_keys)
    value_name = &no_own_value;
  for (const std::string& guard_version :
       {version, installed_version_, product::GetVersion()}) {
    if (GetGuard(guard_version).IsRepairable(hive, key_path, value_name))
      return true;
  }
  return false;
}

bool InstallationRecordPolicy::AllowsRegistry(
    HKEY hive,
    const base::string16& key_path,
    const base::string16* value_name,
    const std::string& version) const {
  // A whole key (one put back after its deletion) only of the own trees:
  // the keys the installation writes values to are shared.
  if (IsOwnKey(hive, key_path, value_name, false, version))
    return true;
  LOG(ERROR) << "Registry key outside the installation: " << key_path;
  return false;
}

bool InstallationRecordPolicy::AllowsKeyCreation(
    HKEY hive,
    const base::string16& key_path,
    const base::string16& top_key_path,
    const std::string& version) const {
  // A run creates a key it writes to, with its missing ancestors; the undo
  // removes each only while it holds nothing, so a shared key keeps what
  // others wrote.
  if (IsOwnKey(hive, key_path, nullptr, true, version) &&
      top_key_path.find(L'\\') != base::string16::npos &&
      (base::FilePath::CompareEqualIgnoreCase(top_key_path, key_path) ||
       base::StartsWith(key_path, top_key_path + L"\\",
                        base::CompareCase::INSENSITIVE_ASCII))) {
    return true;
  }
  LOG(ERROR) << "Registry key outside the installation: " << key_path;
  return false;
}

}  // namespace installer
}  // namespace brivo
