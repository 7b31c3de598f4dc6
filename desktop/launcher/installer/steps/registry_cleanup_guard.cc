/*
 * Decides which registry clean-up requests an installation may carry out, keeping removal inside
 * the keys and values its own installer rows write. AddInstallationKeys expands each installer row
 * through the resolver and records three things: the trees a row's clean level owns, the keys
 * whose named values it writes, and the product names that identify its uninstall entries. Check
 * and IsRepairable see only what has been recorded before them. Check turns a requested key, clean
 * level and value names into a key deletion bounded by the owned tree, a deletion of allowed
 * values, or a default action that refuses. An uninstall entry counts as owned only when its name
 * matches product and version and its InstallLocation resolves to this install folder.
 */
#include "desktop/launcher/installer/steps/registry_cleanup_guard.h"

#include <algorithm>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/transactions/registry_template.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/steps/registry_step_templates.h"

namespace brivo {
namespace installer {

namespace {

using KeyComponents = std::vector<base::string16>;

// A shallower tree would be "Software" itself or a hive root.
constexpr size_t kMinTreeDepth = 2;

// The components of a key path; false when a component is empty, "." or
// "..", or holds a control character.
bool SplitKeyPath(const base::string16& path, KeyComponents* components) {
  *components = base::SplitString(path, L"\\", base::KEEP_WHITESPACE,
                                  base::SPLIT_WANT_ALL);
  // Checked explicitly so an empty path is refused, whatever the split returned for it.
  if (path.empty())
    return false;
  for (const base::string16& component : *components) {
    if (component.empty() || component == L"." || component == L"..")
      return false;
    for (wchar_t c : component) {
      if (c < 0x20)
        return false;
    }
  }
  return true;
}

// Components compare without regard to case, as registry key names do.
bool EqualIgnoreCase(const base::string16& a, const base::string16& b) {
  return base::FilePath::CompareEqualIgnoreCase(a, b);
}

// Whether |prefix| is |key| or one of its ancestors.
bool IsSelfOrAncestor(const KeyComponents& prefix, const KeyComponents& key) {
  // Example: {Software, Brivo} is an ancestor of {SOFTWARE, brivo, Update}; a prefix longer than
  // the key never is.
  if (prefix.size() > key.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!EqualIgnoreCase(prefix[i], key[i]))
      return false;
  }
  return true;
}

bool SameKey(const KeyComponents& a, const KeyComponents& b) {
  // Equal length plus the ancestor test means every component matches, ignoring case.
  return a.size() == b.size() && IsSelfOrAncestor(a, b);
}

// Joins the first |count| components with '\'; for example, {Software, Brivo, Update} with count 2
// gives "Software\Brivo".
base::string16 JoinKeyPath(const KeyComponents& components, size_t count) {
  base::string16 path;
  for (size_t i = 0; i < count; ++i) {
    if (i)
      path += L'\\';
    path += components[i];
  }
  return path;
}

// Every row the installer writes, the hide row included.
std::vector<const RegistryTemplateRow*> AllInstallerRows() {
  // The last-install-path row is not among the step rows, so it is appended here to have its key
  // covered as well.
  std::vector<const RegistryTemplateRow*> rows = GetRegistryStepRows(true);
  rows.push_back(&GetLastInstallPathRow());
  return rows;
}

}  // namespace

RegistryCleanupAction::RegistryCleanupAction() = default;
RegistryCleanupAction::RegistryCleanupAction(
    const RegistryCleanupAction& other) = default;
RegistryCleanupAction::~RegistryCleanupAction() = default;

RegistryCleanupGuard::ValueKey::ValueKey() = default;
RegistryCleanupGuard::ValueKey::ValueKey(const ValueKey& other) = default;
RegistryCleanupGuard::ValueKey::~ValueKey() = default;

// The install folder is normalized once here, and each uninstall entry's InstallLocation is
// compared against that result.
RegistryCleanupGuard::RegistryCleanupGuard(
    const base::string16& version,
    const base::FilePath& install_folder)
    : version_(version),
      install_folder_(install_folder),
      install_id_(NormalizeInstallationId(install_folder.value())) {}
RegistryCleanupGuard::~RegistryCleanupGuard() = default;

void RegistryCleanupGuard::AddInstallationKeys(
    RegistryTemplateResolver* resolver) {
  // A product name that is empty or holds a backslash is not used to recognise uninstall entries.
  const base::string16 product = resolver->ExpandVariable(L"Product");
  if (!product.empty() && product.find(L'\\') == base::string16::npos)
    uninstall_products_.push_back(product);

  for (const RegistryTemplateRow* row : AllInstallerRows()) {
    if (IsFatalRegistryRow(*row))
      continue;  // Covered by the uninstall products.
    KeyComponents key;
    // A row whose expanded key fails SplitKeyPath is skipped, so it grants no clean-up at all.
    if (!SplitKeyPath(ExpandPlaceholders(row->key, resolver), &key))
      continue;
    // The row owns the tree clean_level - 1 levels above its key. For example,
    // Software\Brivo\Update\Cache at level 3 owns Software\Brivo. At level 4 only one component
    // would remain, below kMinTreeDepth, so nothing is recorded.
    if (row->clean_level >= 1) {
      const size_t up = static_cast<size_t>(row->clean_level - 1);
      if (up < key.size() && key.size() - up >= kMinTreeDepth) {
        key.resize(key.size() - up);
        own_trees_.push_back(key);
      }
      continue;
    }
    // A key-deleting row at clean level 0 grants no values.
    if (row->kind == kRegistryDeleteKey)
      continue;
    // A row without a value name records an empty name for its key.
    const base::string16 value_name =
        row->value_name ? ExpandPlaceholders(row->value_name, resolver)
                        : base::string16();
    // Rows naming the same key, ignoring case, share one entry, and their value names accumulate
    // there.
    auto known = std::find_if(
        value_keys_.begin(), value_keys_.end(),
        [&key](const ValueKey& entry) { return SameKey(entry.path, key); });
    if (known == value_keys_.end()) {
      value_keys_.push_back(ValueKey());
      known = value_keys_.end() - 1;
      known->path = key;
    }
    known->value_names.push_back(value_name);
  }
}

size_t RegistryCleanupGuard::FindOwnTreeDepth(HKEY hive,
                                              const KeyComponents& key,
                                              bool unplaced_entry) const {
  // Zero means not owned. The shortest containing tree wins, so with trees Software\Brivo and
  // Software\Brivo\Update, key Software\Brivo\Update\X gets depth 2.
  size_t depth = 0;
  for (const KeyComponents& tree : own_trees_) {
    if (IsSelfOrAncestor(tree, key) && (depth == 0 || tree.size() < depth))
      depth = tree.size();
  }
  if (depth)
    return depth;
  // Otherwise, only a key strictly below the uninstall parent can be owned. That depends on its
  // first component there being this installation's entry, and the depth then reaches exactly that
  // entry key.
  KeyComponents parent;
  SplitKeyPath(kUninstallKeyParent, &parent);
  if (key.size() <= parent.size() || !IsSelfOrAncestor(parent, key))
    return 0;
  return IsOwnUninstallEntry(hive, key[parent.size()], unplaced_entry)
             ? parent.size() + 1
             : 0;
}

bool RegistryCleanupGuard::IsOwnUninstallEntry(HKEY hive,
                                               const base::string16& name,
                                               bool unplaced_entry) const {
  // Without a version, no entry name can match.
  if (version_.empty())
    return false;
  // "<product> <version>" and the suffix that made the name free: none,
  // or "1", "2", ...
  const bool named = std::any_of(
      uninstall_products_.begin(), uninstall_products_.end(),
      [this, &name](const base::string16& product) {
        // With product "Brivo" and version "38.0", the names "Brivo 38.0" and "Brivo 38.02" pass
        // the name test, while "Brivo 38.01" (leading zero) and "Brivo 38.0x" do not.
        const base::string16 stem = product + L" " + version_;
        if (name.size() < stem.size() ||
            !EqualIgnoreCase(name.substr(0, stem.size()), stem)) {
          return false;
        }
        const base::string16 suffix = name.substr(stem.size());
        return suffix.empty() ||
               (suffix[0] != L'0' &&
                base::ContainsOnlyChars(suffix, L"0123456789"));
      });
  if (!named)
    return false;
  // Another installation of the same version has a suffixed name too.
  base::string16 location;
  const base::win::RegKey entry(
      hive, (base::string16(kUninstallKeyParent) + L"\\" + name).c_str(),
      KEY_QUERY_VALUE);
  // The entry may spell the install folder another way (its 8.3 name, a
  // link): the folders compare as the file system resolves them.
  const LONG read = entry.ReadValue(L"InstallLocation", &location);
  // When |unplaced_entry| is set, as IsRepairable sets it, an entry that is missing or has no
  // InstallLocation still counts as own.
  if (unplaced_entry && (!entry.Valid() || read == ERROR_FILE_NOT_FOUND))
    return true;
  // In every other case the location must be read and normalize to this installation's folder.
  if (read != ERROR_SUCCESS ||
      NormalizeInstallationId(location) != install_id_) {
    LOG(WARNING) << "Refusing registry clean-up of the uninstall entry "
                 << name << ": its InstallLocation is not "
                 << install_folder_.value();
    return false;
  }
  return true;
}

// True when the key lies in an owned tree, or matches a recorded value key and |value_name| is
// null or one of that key's recorded names.
bool RegistryCleanupGuard::IsRepairable(
    HKEY hive,
    const base::string16& key_path,
    const base::string16* value_name) const {
  KeyComponents key;
  if (!SplitKeyPath(key_path, &key))
    return false;
  if (FindOwnTreeDepth(hive, key, true))
    return true;
  auto known = std::find_if(
      value_keys_.begin(), value_keys_.end(),
      [&key](const ValueKey& entry) { return SameKey(entry.path, key); });
  if (known == value_keys_.end())
    return false;
  return !value_name ||
         std::any_of(known->value_names.begin(), known->value_names.end(),
                     [value_name](const base::string16& own_name) {
                       return EqualIgnoreCase(own_name, *value_name);
                     });
}

RegistryCleanupAction RegistryCleanupGuard::Check(
    HKEY hive,
    const base::string16& key_path,
    int clean_level,
    const std::vector<base::string16>& value_names) const {
  RegistryCleanupAction action;
  KeyComponents key;
  if (!SplitKeyPath(key_path, &key)) {
    LOG(WARNING) << "Refusing registry clean-up of malformed key " << key_path;
    return action;
  }
  // Check passes no |unplaced_entry|, unlike IsRepairable.
  const size_t tree_depth = FindOwnTreeDepth(hive, key);
  if (tree_depth && clean_level >= 1) {
    const size_t up = static_cast<size_t>(clean_level - 1);
    // With key Software\Brivo\Update\Cache at clean level 3, the depth is 2. If the owned tree has
    // depth 3, the depth is raised to 3, and Software\Brivo\Update is deleted.
    size_t depth = up < key.size() ? key.size() - up : 0;
    if (depth < tree_depth) {
      LOG(WARNING) << "Clean level " << clean_level << " of " << key_path
                   << " reaches above the installation's keys; limited";
      depth = tree_depth;
    }
    action.kind = RegistryCleanupAction::kDeleteKey;
    action.key_path = JoinKeyPath(key, depth);
    return action;
  }
  action.key_path = key_path;
  // Inside an owned tree at clean level 0 (or below), every requested value may be deleted.
  if (tree_depth) {
    action.kind = RegistryCleanupAction::kDeleteValues;
    action.value_names = value_names;
    return action;
  }
  // Outside owned trees, the key must match a recorded value key exactly.
  auto known = std::find_if(
      value_keys_.begin(), value_keys_.end(),
      [&key](const ValueKey& entry) { return SameKey(entry.path, key); });
  if (known == value_keys_.end()) {
    LOG(WARNING) << "Refusing registry clean-up outside the installation: "
                 << key_path;
    return RegistryCleanupAction();
  }
  // Only names recorded for this key survive; any other requested name is logged and dropped.
  for (const base::string16& name : value_names) {
    bool own = std::any_of(known->value_names.begin(),
                           known->value_names.end(),
                           [&name](const base::string16& own_name) {
                             return EqualIgnoreCase(own_name, name);
                           });
    if (own) {
      action.value_names.push_back(name);
    } else {
      LOG(WARNING) << "Refusing to delete value " << name << " of "
                   << key_path << ": not the installation's";
    }
  }
  // With no allowed name left, the request is refused as a whole.
  if (action.value_names.empty())
    return RegistryCleanupAction();
  action.kind = RegistryCleanupAction::kDeleteValues;
  return action;
}

}  // namespace installer
}  // namespace brivo
