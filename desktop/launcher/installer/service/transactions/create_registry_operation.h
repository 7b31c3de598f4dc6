// Turns one registry template row into the operation that makes its change.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_REGISTRY_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_REGISTRY_OPERATION_H_

#include <windows.h>

#include <memory>

#include "desktop/launcher/installer/service/transactions/registry_template.h"

namespace brivo {
namespace installer {

class Operation;

// What a row's conditions are tested against.
struct RegistryTemplateConditions {
  // The running system's: base::win::GetVersion() and the build's stream
  // number.
  static RegistryTemplateConditions Current();

  int windows_version;  // A base::win::Version.
  int stream;
};

// Builds the operation of |row| for the hive |root|, its texts expanded
// through |resolver|: a DeleteRegKeyOperation for kRegistryDeleteKey, a
// ChangeRegValueOperation for every other kind. When the resolver gives an
// install-log key list for |root|, the value is recorded there with the
// row's clean level.
//
// True with a null |*operation| when the row does not apply (Windows
// version, hive or stream below the row's conditions); false for a kind it
// cannot write.
bool CreateRegistryOperation(const RegistryTemplateRow& row,
                             HKEY root,
                             RegistryTemplateResolver* resolver,
                             const RegistryTemplateConditions& conditions,
                             std::unique_ptr<Operation>* operation);

// As above, under RegistryTemplateConditions::Current().
bool CreateRegistryOperation(const RegistryTemplateRow& row,
                             HKEY root,
                             RegistryTemplateResolver* resolver,
                             std::unique_ptr<Operation>* operation);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_CREATE_REGISTRY_OPERATION_H_
