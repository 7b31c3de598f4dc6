// Registry templates: rows that each describe one registry change, with
// placeholders ("{Name}") in their texts, and the resolver that supplies the
// placeholder values and the install-log key list that records what an
// installation wrote.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_REGISTRY_TEMPLATE_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_REGISTRY_TEMPLATE_H_

#include <windows.h>

#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/install_status.h"

namespace brivo {
namespace installer {

// Row kinds besides the registry types REG_NONE, REG_SZ, REG_EXPAND_SZ,
// REG_BINARY and REG_DWORD.
constexpr int kRegistryDeleteKey = -2;
constexpr int kRegistryDeleteValue = -1;

// The data of a row: the text template of REG_SZ and REG_EXPAND_SZ rows
// (null: the empty string), the number of REG_DWORD rows, the bytes of
// REG_BINARY rows.
struct RegistryTemplateData {
  const wchar_t* text;
  DWORD number;
  const char* bytes;
  DWORD byte_count;
};

constexpr RegistryTemplateData NoData() {
  return {nullptr, 0, nullptr, 0};
}
constexpr RegistryTemplateData TextData(const wchar_t* text) {
  return {text, 0, nullptr, 0};
}
constexpr RegistryTemplateData NumberData(DWORD number) {
  return {nullptr, number, nullptr, 0};
}
constexpr RegistryTemplateData BytesData(const char* bytes, DWORD count) {
  return {nullptr, 0, bytes, count};
}

struct RegistryTemplateRow {
  // Key path under the hive, with placeholders.
  const wchar_t* key;
  // Value name with placeholders; null names the key's default value.
  const wchar_t* value_name;
  // kRegistryDeleteKey, kRegistryDeleteValue or a registry type.
  int kind;
  RegistryTemplateData data;
  // A base::win::Version: the row applies from this Windows version on.
  int min_windows_version;
  // Null: any hive; otherwise the only hive the row applies to.
  HKEY hive;
  // The row applies to builds whose stream number is at least this.
  int min_stream;
  // How much of the registry an uninstall removes for the key (see
  // RegistryKeyRecord).
  int clean_level;
};

// Supplies placeholder values to registry templates, and the install-log key
// list of a hive into which written values are recorded.
class RegistryTemplateResolver {
 public:
  // The text of placeholder |name| (without its braces).
  virtual base::string16 ExpandVariable(const base::string16& name) = 0;

  // The key list that records values written to |root|; null records
  // nothing.
  virtual RegistryKeyList* GetInstallLogKeys(HKEY root) = 0;

 protected:
  virtual ~RegistryTemplateResolver() = default;
};

// |text| with every placeholder (a name between "{" and the next "}")
// replaced by the resolver's text for it. Each placeholder is expanded once,
// left to right: braces inside an inserted text are kept as they are. A "{"
// without a later "}" is kept, and so is a "{" followed by another "{"
// before the "}".
base::string16 ExpandPlaceholders(const base::string16& text,
                                  RegistryTemplateResolver* resolver);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_REGISTRY_TEMPLATE_H_
