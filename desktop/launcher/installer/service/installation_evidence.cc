/*
 * Decides whether a folder is a real installation by looking for evidence the installation itself
 * left behind. It checks three places in turn: the install status file inside the folder, the
 * channel's "Last ... Install Path" value under the product's registry key, and the
 * InstallLocation of each of the product's uninstall entries, first the user's and then the
 * machine's. Registry paths are compared only after NormalizeInstallationId has been applied to
 * both sides. HasUnfinishedRun also requires a transaction record, so a stray record on its own
 * never counts.
 */
#include "desktop/launcher/installer/service/installation_evidence.h"

#include <windows.h>

#include <iterator>

#include "base/files/file_util.h"
#include "base/strings/string16.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/transactions/transaction_recovery.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

// Uninstall root, opened once under HKCU and once under HKLM.
const wchar_t kUninstallEntries[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// An empty location never matches, even if the normalized id were empty too.
bool NamesFolder(const base::string16& location, const base::string16& id) {
  return !location.empty() && NormalizeInstallationId(location) == id;
}

}  // namespace

bool HasInstallationEvidence(const base::FilePath& folder) {
  if (folder.empty())
    return false;
  // The status file is checked first, before any registry access.
  if (base::PathExists(folder.Append(kInstallStatusFileName)))
    return true;
  // The folder is normalized once here and compared against every registry location below.
  const base::string16 id = NormalizeInstallationId(folder.value());
  base::string16 location;
  const base::string16 last_path_name =
      L"Last " + base::UTF8ToUTF16(product::GetChannelName()) +
      L" Install Path";
  // A missing key or value leaves |location| empty, which NamesFolder rejects.
  if (base::win::RegKey(HKEY_CURRENT_USER, GetProductRegistryKey().c_str(),
                        KEY_QUERY_VALUE)
              .ReadValue(last_path_name.c_str(), &location) == ERROR_SUCCESS &&
      NamesFolder(location, id)) {
    return true;
  }
  // The trailing space means only entries named "<product> ..." qualify, not longer names that
  // merely start with the product name.
  const base::string16 entry_prefix =
      base::UTF8ToUTF16(product::GetProductName()) + L" ";
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    const base::win::RegKey entries(hive, kUninstallEntries,
                                    KEY_ENUMERATE_SUB_KEYS);
    if (!entries.Valid())
      continue;
    // 256 wide characters hold any registry key name, whose limit is 255 characters.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
      // Reset on every pass, because RegEnumKeyExW overwrites |length| with the count of
      // characters it wrote.
      DWORD length = static_cast<DWORD>(std::size(name));
      const LONG result =
          ::RegEnumKeyExW(entries.Handle(), index, name, &length, nullptr,
                          nullptr, nullptr, nullptr);
      // An entry whose name does not fit is skipped, and enumeration moves on to the next index.
      if (result == ERROR_MORE_DATA)
        continue;
      // ERROR_NO_MORE_ITEMS, or any other error, ends this hive.
      if (result != ERROR_SUCCESS)
        break;
      const base::string16 entry(name, length);
      if (!base::StartsWith(entry, entry_prefix,
                            base::CompareCase::INSENSITIVE_ASCII)) {
        continue;
      }
      // Cleared because a failed ReadValue could leave the previous entry's location in place and
      // cause a false match.
      location.clear();
      base::win::RegKey(
          hive, (base::string16(kUninstallEntries) + L"\\" + entry).c_str(),
          KEY_QUERY_VALUE)
          .ReadValue(L"InstallLocation", &location);
      if (NamesFolder(location, id))
        return true;
    }
  }
  return false;
}

bool HasUnfinishedRun(const base::FilePath& folder) {
  // Because && short-circuits, the registry search runs only when a transaction record exists.
  return HasTransactionRecord(folder) && HasInstallationEvidence(folder);
}

}  // namespace installer
}  // namespace brivo
