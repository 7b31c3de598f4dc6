// Test support: the registry keys that the installer's template rows write
// for product "Brivo", stream "Stable" and executable "brivo.exe", as roots
// of a machine snapshot (the uninstall entry not included).

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_TEST_INSTALLER_REGISTRY_KEYS_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_TEST_INSTALLER_REGISTRY_KEYS_H_

#include <windows.h>

#include <vector>

#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {

// The keys below "Software" that hold only the installer's values.
constexpr const wchar_t* kInstallerOwnKeys[] = {
    L"Software\\Classes\\BrivoStable",
    L"Software\\Classes\\.vlx",
    L"Software\\Classes\\Applications\\brivo.exe",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\brivo.exe",
    L"Software\\Clients\\StartMenuInternet\\BrivoStable",
};

// Keys shared with other programs, where the installer writes values.
constexpr const wchar_t* kInstallerSharedKeys[] = {
    L"Software\\Classes\\.bvdownload\\OpenWithProgIDs",
    L"Software\\Classes\\.htm\\OpenWithProgIDs",
    L"Software\\Classes\\.html\\OpenWithProgIDs",
    L"Software\\Classes\\.pdf\\OpenWithProgIDs",
    L"Software\\Classes\\.shtml\\OpenWithProgIDs",
    L"Software\\Classes\\.xht\\OpenWithProgIDs",
    L"Software\\Classes\\.xhtml\\OpenWithProgIDs",
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
    L"Compatibility Assistant\\Persisted",
    L"Software\\RegisteredApplications",
};

// The user's keys that registering the browser as the default writes,
// besides the installation's own: associations, the start-menu client and
// the user's choices.
constexpr const wchar_t* kShellIntegrationUserKeys[] = {
    L"Software\\Classes\\http",
    L"Software\\Classes\\https",
    L"Software\\Classes\\ftp",
    L"Software\\Classes\\.crx",
    L"Software\\Classes\\.htm",
    L"Software\\Classes\\.html",
    L"Software\\Classes\\.nex",
    L"Software\\Classes\\.bvdownload",
    L"Software\\Classes\\.shtml",
    L"Software\\Classes\\.xht",
    L"Software\\Classes\\.xhtml",
    L"Software\\Clients\\StartMenuInternet",
    L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.htm",
};

inline std::vector<test::RegistryRoot> InstallerRegistryRoots(HKEY hive) {
  std::vector<test::RegistryRoot> roots;
  for (const wchar_t* path : kInstallerOwnKeys)
    roots.push_back({hive, path});
  for (const wchar_t* path : kInstallerSharedKeys)
    roots.push_back({hive, path});
  return roots;
}

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_TEST_INSTALLER_REGISTRY_KEYS_H_
