// Bounds what the registry clean-up removes for the key records of an
// existing installation's install log: only keys and values that the
// installation itself writes. A clean level never reaches above the
// installation's own key (never "Software" or the hive root), and records
// with "..", empty or control-character components, or outside the
// installation's keys are refused. Of the uninstall entries only the
// installation's own goes: the name the install wrote for the log's version,
// whose InstallLocation is the install folder (in any spelling of it).
//
//   RegistryCleanupGuard guard(log_version, install_folder);
//   guard.AddInstallationKeys(&resolver);
//   RegistryCleanupAction action =
//       guard.Check(hive, key_path, record.clean_level, value_names);
//
// A legacy-engine installation's keys are added with a second resolver that
// answers with the legacy names.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_CLEANUP_GUARD_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_CLEANUP_GUARD_H_

#include <windows.h>

#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

class RegistryTemplateResolver;

// What the clean-up may do for one key record.
struct RegistryCleanupAction {
  RegistryCleanupAction();
  RegistryCleanupAction(const RegistryCleanupAction& other);
  ~RegistryCleanupAction();

  enum Kind { kRefuse, kDeleteValues, kDeleteKey };
  Kind kind = kRefuse;
  // kDeleteKey: the key tree to delete. kDeleteValues: the key whose values
  // are deleted.
  base::string16 key_path;
  // kDeleteValues: the values to delete, in the log's order.
  std::vector<base::string16> value_names;
};

class RegistryCleanupGuard {
 public:
  // |version|: the version that the existing installation's log records;
  // |install_folder|: the folder of that installation.
  RegistryCleanupGuard(const base::string16& version,
                       const base::FilePath& install_folder);
  RegistryCleanupGuard(const RegistryCleanupGuard&) = delete;
  RegistryCleanupGuard& operator=(const RegistryCleanupGuard&) = delete;
  ~RegistryCleanupGuard();

  // Adds the keys that the write-registry rows (with the hide and the
  // last-install-path rows) name through |resolver|: a row of clean level n
  // >= 1 owns the key tree n - 1 levels above its key; a row of level 0 owns
  // only the values it writes. The uninstall entry's rows own the key
  // "<uninstall parent>\<Product> <version>", with the suffix "1", "2", ...
  // or none, when its InstallLocation is the install folder.
  void AddInstallationKeys(RegistryTemplateResolver* resolver);

  // The action for a key record of the log: with |clean_level| >= 1 the
  // key n - 1 levels above |key_path|, but never above the installation's
  // key tree that holds it; with level <= 0, or for a key the installation
  // only writes values to, the named values (all of them in an own key
  // tree, only the installation's in other keys). kRefuse for a malformed
  // path or one outside the installation's keys. |hive| is the one the
  // record is for: an uninstall entry's InstallLocation is read there.
  RegistryCleanupAction Check(
      HKEY hive,
      const base::string16& key_path,
      int clean_level,
      const std::vector<base::string16>& value_names) const;

  // Whether a repair may put back or remove |key_path| (with |value_name|
  // of it, or the key itself when null): a key in one of the installation's
  // trees, or one of its values in a key it writes values to. An uninstall
  // entry of the installation's name counts also without an InstallLocation
  // (not written yet, or deleted with the entry): the interrupted run made
  // it so.
  bool IsRepairable(HKEY hive,
                    const base::string16& key_path,
                    const base::string16* value_name) const;

 private:
  struct ValueKey {
    ValueKey();
    ValueKey(const ValueKey& other);
    ~ValueKey();

    std::vector<base::string16> path;
    std::vector<base::string16> value_names;
  };

  // The shallowest own key tree in |hive| holding |key| (itself
  // included), as its number of components; 0 when none.
  // |unplaced_entry|: see IsRepairable.
  size_t FindOwnTreeDepth(HKEY hive,
                          const std::vector<base::string16>& key,
                          bool unplaced_entry = false) const;
  // Whether |name|, a key under the uninstall parent of |hive|, is the
  // installation's uninstall entry.
  bool IsOwnUninstallEntry(HKEY hive,
                           const base::string16& name,
                           bool unplaced_entry) const;

  std::vector<std::vector<base::string16>> own_trees_;
  std::vector<ValueKey> value_keys_;
  const base::string16 version_;
  const base::FilePath install_folder_;
  // The installation id of |install_folder_|: one text for all its
  // spellings.
  const base::string16 install_id_;
  // Product names whose uninstall entries are the installation's.
  std::vector<base::string16> uninstall_products_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_CLEANUP_GUARD_H_
