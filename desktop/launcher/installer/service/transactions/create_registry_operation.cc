/*
 * Builds one registry change from a template row. The row is first tested against the Windows
 * version, the hive and the stream. Its key, value name and text data are then expanded through
 * the resolver, and the data is laid out as the raw bytes the registry stores. A
 * DeleteRegKeyOperation or a ChangeRegValueOperation comes back through the out parameter. Written
 * values are also recorded in the resolver's install-log key list for the hive, and this happens
 * when the operation is created rather than when it runs.
 */
#include "desktop/launcher/installer/service/transactions/create_registry_operation.h"

#include <vector>

#include "base/logging.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_reg_key_operation.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

RegistryTemplateConditions RegistryTemplateConditions::Current() {
  return {static_cast<int>(base::win::GetVersion()), product::GetStreamId()};
}

bool CreateRegistryOperation(const RegistryTemplateRow& row,
                             HKEY root,
                             RegistryTemplateResolver* resolver,
                             const RegistryTemplateConditions& conditions,
                             std::unique_ptr<Operation>* operation) {
  // Cleared first, so a skipped row and an unwritable kind both leave the out parameter null.
  operation->reset();
  // A null row.hive matches any root. Example: a row needing VERSION_VISTA, checked under
  // VERSION_XP, returns true with no operation.
  if (conditions.windows_version < row.min_windows_version ||
      (row.hive && row.hive != root) || conditions.stream < row.min_stream) {
    return true;
  }
  const base::string16 key = ExpandPlaceholders(row.key, resolver);
  // Deleting a key needs no value name or data. The delete-value kind goes on below to
  // ChangeRegValueOperation with empty data.
  if (row.kind == kRegistryDeleteKey) {
    *operation = std::make_unique<DeleteRegKeyOperation>(root, key);
    return true;
  }

  // A null name becomes the empty string, the key's default value.
  const base::string16 value_name =
      row.value_name ? ExpandPlaceholders(row.value_name, resolver)
                     : base::string16();
  std::vector<BYTE> data;
  switch (row.kind) {
    case kRegistryDeleteValue:
    case REG_NONE:
      break;
    case REG_SZ:
    case REG_EXPAND_SZ: {
      const base::string16 text =
          row.data.text ? ExpandPlaceholders(row.data.text, resolver)
                        : base::string16();
      const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
      // Includes the terminating null: "ab" gives (2 + 1) * 2 = 6 bytes, and an empty or null text
      // gives 2 zero bytes.
      data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
      break;
    }
    case REG_BINARY:
      // A row with null bytes writes a value with no data.
      if (row.data.bytes) {
        data.assign(row.data.bytes, row.data.bytes + row.data.byte_count);
      }
      break;
    case REG_DWORD: {
      // The DWORD's bytes are taken in memory order, and the tests expect 0x01020304 to be stored
      // as 04 03 02 01.
      const BYTE* bytes = reinterpret_cast<const BYTE*>(&row.data.number);
      data.assign(bytes, bytes + sizeof(DWORD));
      break;
    }
    default:
      // Other kinds such as REG_MULTI_SZ end here with a null operation.
      LOG(ERROR) << "Registry template of kind " << row.kind << " for key "
                 << key << " cannot be written";
      return false;
  }
  const DWORD size = static_cast<DWORD>(data.size());
  *operation = std::make_unique<ChangeRegValueOperation>(
      root, key, value_name, data.empty() ? nullptr : data.data(), row.kind,
      size);
  // The value is recorded at creation, so it counts as logged even if the operation later fails to
  // execute. Delete-value rows reach this call as well.
  if (RegistryKeyList* keys = resolver->GetInstallLogKeys(root)) {
    RecordRegistryValue(keys, key, value_name,
                        data.empty() ? nullptr : data.data(), row.kind, size,
                        row.clean_level);
  }
  return true;
}

bool CreateRegistryOperation(const RegistryTemplateRow& row,
                             HKEY root,
                             RegistryTemplateResolver* resolver,
                             std::unique_ptr<Operation>* operation) {
  // The overload that tests the row against the running system's version and stream.
  return CreateRegistryOperation(row, root, resolver,
                                 RegistryTemplateConditions::Current(),
                                 operation);
}

}  // namespace installer
}  // namespace brivo
