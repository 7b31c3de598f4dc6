// The installer's registry templates: what the write-registry step writes
// (URL protocol and document class, file associations, App Paths, the
// StartMenuInternet client and its capabilities, RegisteredApplications and
// the uninstall entry), the uninstall key of an installation, and the
// conversion of the rows into operations in table order.
//
//   base::string16 uninstall_key = FindFreeUninstallKeyPath(hive, product,
//                                                           version);
//   ... (the resolver answers "Uninstall" with it and records into the log)
//   if (!ExecuteRegistryStepOperations(
//           BuildRegistryStepOperations(hive, hide, resolver,
//                                       RegistryTemplateConditions::Current()),
//           &transaction))
//     ... report the failed uninstall entry

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_STEP_TEMPLATES_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_STEP_TEMPLATES_H_

#include <windows.h>

#include <memory>
#include <vector>

#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/transactions/create_registry_operation.h"
#include "desktop/launcher/installer/service/transactions/registry_template.h"

namespace brivo {
namespace installer {

class Operation;
class Transaction;

// The feature that adds the hide row to the step's rows.
extern const char kHideFromProgramsFeature[];

// "Software\Microsoft\Windows\CurrentVersion\Uninstall".
extern const wchar_t kUninstallKeyParent[];

// The key template of the uninstall entry's rows: "{Uninstall}".
extern const wchar_t kUninstallKeyTemplate[];

// The table of the write-registry step, in order (57 rows).
const std::vector<RegistryTemplateRow>& GetInstallRegistryTemplates();

// "SystemComponent" = 1 under the uninstall key: hides the installation from
// Programs and Features.
const RegistryTemplateRow& GetHideFromProgramsRow();

// "Last {Stream} Install Path" under "{CompanyRegistryKey}": written for
// HKEY_CURRENT_USER before a run, read back by the settings.
const RegistryTemplateRow& GetLastInstallPathRow();

// The rows of the write-registry step: the table, then the hide row when
// |hide_from_programs|.
std::vector<const RegistryTemplateRow*> GetRegistryStepRows(
    bool hide_from_programs);

// Whether a failure of |row| fails the run: the uninstall entry's rows are
// essential, all others best effort.
bool IsFatalRegistryRow(const RegistryTemplateRow& row);

// The uninstall key of a new installation in |root|: kUninstallKeyParent +
// "\" + |product| + " " + |version|, followed by "1", "2", ... while a key
// of that name can be opened.
base::string16 FindFreeUninstallKeyPath(HKEY root,
                                        const base::string16& product,
                                        const base::string16& version);

// One row of the write-registry step, converted.
struct RegistryStepOperation {
  RegistryStepOperation();
  RegistryStepOperation(RegistryStepOperation&& other);
  RegistryStepOperation& operator=(RegistryStepOperation&& other);
  ~RegistryStepOperation();

  const RegistryTemplateRow* row = nullptr;
  // False when the row could not be converted.
  bool converted = false;
  // Null when the row does not apply here (or was not converted).
  std::unique_ptr<Operation> operation;
};

// The step's rows for |root| in order, each converted through |resolver|
// (which records the values into the install log when it gives a key list).
std::vector<RegistryStepOperation> BuildRegistryStepOperations(
    HKEY root,
    bool hide_from_programs,
    RegistryTemplateResolver* resolver,
    const RegistryTemplateConditions& conditions);

// Executes the operations through |transaction| in order, logging each row.
// Failures of best-effort rows are ignored; the first failed fatal row logs
// "Failed writing uninstallation information" and ends it with false (the
// caller reports the error; the rows done stay in the transaction).
bool ExecuteRegistryStepOperations(
    std::vector<RegistryStepOperation> operations,
    Transaction* transaction);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_REGISTRY_STEP_TEMPLATES_H_
