// The install log: what an installation put on the machine (mode flags,
// application id, install path, version, shortcuts, installed files and the
// registry values it wrote), kept in the install folder as
// "installation_status.xml".
//
//   InstallStatus status;
//   if (InstallLog::Load(&status, folder + L"\\" + kInstallStatusFileName))
//     ...

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_INSTALL_STATUS_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_INSTALL_STATUS_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

extern const wchar_t kInstallStatusFileName[];  // "installation_status.xml"

// One registry value that an installation wrote.
struct RegistryValueRecord {
  std::string type;  // "REG_SZ", "REG_DWORD", ...
  std::string name;  // UTF-8.
  std::string data;  // Encoded by type (see EncodeRegistryData).
};

// One registry key that an installation wrote values to. The clean level
// says how much an uninstall removes: <= 0 only the values, n >= 1 the key
// tree n - 1 levels above the key.
struct RegistryKeyRecord {
  RegistryKeyRecord();
  RegistryKeyRecord(const RegistryKeyRecord& other);
  ~RegistryKeyRecord();

  int clean_level = 0;
  std::string path;  // UTF-8.
  std::vector<RegistryValueRecord> values;
};

using RegistryKeyList = std::vector<RegistryKeyRecord>;

struct InstallStatus {
  InstallStatus();
  InstallStatus(const InstallStatus& other);
  InstallStatus& operator=(const InstallStatus& other);
  ~InstallStatus();

  bool copy_only = false;
  bool all_users = true;
  bool pinned = false;
  std::string app_id;
  base::string16 path;
  base::string16 subfolder;
  std::string version;
  base::string16 shortcut_desktop;
  base::string16 shortcut_menu;
  base::string16 shortcut_quick_launch;
  std::vector<base::FilePath> files;
  std::vector<base::FilePath> root_files;
  RegistryKeyList hklm_keys;
  RegistryKeyList hkcu_keys;
};

class InstallLog {
 public:
  InstallLog() = delete;

  // Empties the four lists of |out| and reads the log at |path| into it.
  // False when the file is missing or unreadable, or the document breaks
  // the log's structure; |out| may then be partly filled. COM must be
  // initialised on the calling thread.
  static bool Load(InstallStatus* out, const base::string16& path);

  // Writes |status| to |path|, replacing any old log only once the new one
  // is complete. On failure |error| (when given) is the system's error of
  // the file operation that failed, 0 when none did. COM must be initialised
  // on the calling thread.
  static bool Save(const InstallStatus& status,
                   const base::string16& path,
                   DWORD* error = nullptr);

  // The document text that Save() writes.
  static bool Serialize(const InstallStatus& status, std::string* text);
};

// The name of a registry type number ("REG_NONE" .. "REG_QWORD"); empty for
// an unknown number.
std::string GetRegistryTypeName(int type);

// Registry data as the log keeps it: REG_SZ and REG_EXPAND_SZ as UTF-8 up
// to the first NUL; REG_BINARY as "0a,ff,00"; REG_DWORD as eight hex digits;
// anything else empty. |size| is in bytes.
std::string EncodeRegistryData(int type, const void* data, DWORD size);

// Adds one written registry value to |keys| (the list of its hive). Type -1
// (a deletion) records nothing. The key is looked up from the end of the
// list ignoring case; an existing key keeps the larger clean level.
void RecordRegistryValue(RegistryKeyList* keys,
                         const base::string16& key_path,
                         const base::string16& value_name,
                         const void* data,
                         int type,
                         DWORD size,
                         int clean_level);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_INSTALL_STATUS_H_
