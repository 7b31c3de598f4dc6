/*
 * Runs the installer's registry work in the Transaction shared through the step context.
 * WriteRegistry picks the hive from the all-users setting, reserves a free uninstall key path and
 * executes the template rows for it. It fails only when that execution reports failure.
 * CleanupRegistry walks the keys an existing installation logged for HKCU and HKLM, and rewrites
 * legacy-engine names into the spelling the log used. It then lets a RegistryCleanupGuard decide,
 * key by key, whether to skip it, delete some of its values, or delete it whole.
 */
#include "desktop/launcher/installer/steps/registry_steps.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "base/features/feature_list.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/installer_errors.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/delete_reg_key_operation.h"
#include "desktop/launcher/installer/service/transactions/registry_template.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/steps/registry_cleanup_guard.h"
#include "desktop/launcher/installer/steps/registry_step_templates.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

// Answers the product names of a legacy-engine installation; every other
// placeholder as the engine does. Records nothing.
class LegacyNameResolver : public RegistryTemplateResolver {
 public:
  LegacyNameResolver(RegistryTemplateResolver* engine, int product_type)
      : engine_(engine),
        stream_(base::UTF8ToUTF16(GetLegacyStreamName(product_type))) {}
  ~LegacyNameResolver() override = default;

  // With product type 1, for example, {Product} expands to "Next" and {SPProduct} to " Next". Any
  // other name goes to the wrapped resolver.
  base::string16 ExpandVariable(const base::string16& name) override {
    if (name == L"Product")
      return stream_;
    if (name == L"SPProduct")
      return L" " + stream_;
    return engine_->ExpandVariable(name);
  }
  RegistryKeyList* GetInstallLogKeys(HKEY root) override { return nullptr; }

 private:
  RegistryTemplateResolver* engine_;
  const base::string16 stream_;
};

}  // namespace

std::string GetLegacyStreamName(int product_type) {
  switch (product_type) {
    case 0:
      return std::string();
    case 1:
      return "Next";
    case 2:
      return "Labs";
    default:
      return "Invalid";
  }
}

// Both placeholders are replaced everywhere from the start of the text. With type 0 the stream
// name is empty, so {SPProduct} becomes a single space.
base::string16 ReplaceLegacyProductNames(const base::string16& text,
                                         int product_type) {
  const base::string16 stream =
      base::UTF8ToUTF16(GetLegacyStreamName(product_type));
  base::string16 result = text;
  base::ReplaceSubstringsAfterOffset(&result, 0, L"{SPProduct}",
                                     L" " + stream);
  base::ReplaceSubstringsAfterOffset(&result, 0, L"{Product}", stream);
  return result;
}

RegistrySteps::RegistrySteps(StepContext* context) : context_(context) {}

StepResult RegistrySteps::WriteRegistry() {
  // A copy-only run writes no registry data at all.
  if (context_->settings->copy_only())
    return StepResult::Next();
  LOG(INFO) << "Setting up the registry";
  const HKEY hive =
      context_->settings->all_users() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  // Kept in the context so later steps use the same path the rows were built with.
  context_->uninstall_key_path = FindFreeUninstallKeyPath(
      hive, base::UTF8ToUTF16(product::GetProductName()),
      base::UTF8ToUTF16(product::GetVersion()));
  VLOG(1) << "Uninstall key: " << context_->uninstall_key_path;

  // The flag is set only around this execution and cleared before the result is checked, so it is
  // false again after either outcome.
  context_->record_registry_keys = true;
  const bool written = ExecuteRegistryStepOperations(
      BuildRegistryStepOperations(hive,
                                  base::IsFeatureEnabled(kHideFromProgramsFeature),
                                  context_->resolver,
                                  RegistryTemplateConditions::Current()),
      context_->transaction);
  context_->record_registry_keys = false;
  // A false result means the uninstall entry could not be written. Best-effort rows do not cause
  // it.
  if (!written) {
    return StepResult::Error(kErrorGeneral, base::string16(),
                             "Failed writing uninstallation information");
  }
  return StepResult::Next();
}

StepResult RegistrySteps::CleanupRegistry() {
  LOG(INFO) << "Cleaning up registry";
  const Status& status = context_->status();
  const bool legacy = status.has_legacy_log();
  const InstallStatus& log = status.install_status();
  // The guard limits deletions to this installation's keys, identified by the logged version and
  // the install path. It is seeded first with the key names known through each resolver.
  RegistryCleanupGuard guard(base::UTF8ToUTF16(log.version),
                             context_->install_path());
  guard.AddInstallationKeys(context_->resolver);
  LegacyNameResolver legacy_resolver(context_->resolver, status.product_type());
  // Legacy installations spelled product names differently, so their key names are added as well.
  if (legacy)
    guard.AddInstallationKeys(&legacy_resolver);

  const struct {
    HKEY hive;
    const RegistryKeyList* keys;
  } kHives[] = {{HKEY_CURRENT_USER, &log.hkcu_keys},
                {HKEY_LOCAL_MACHINE, &log.hklm_keys}};
  // HKCU records are handled before HKLM records.
  for (const auto& hive : kHives) {
    for (const RegistryKeyRecord& record : *hive.keys) {
      VLOG(1) << "Cleanup for key " << record.path << " with depth "
              << record.clean_level;
      base::string16 key_path = base::UTF8ToUTF16(record.path);
      std::vector<base::string16> value_names;
      for (const RegistryValueRecord& value : record.values)
        value_names.push_back(base::UTF8ToUTF16(value.name));
      // Legacy logs hold placeholder text, so both the key path and each value name are rewritten
      // before the guard compares them.
      if (legacy) {
        key_path = ReplaceLegacyProductNames(key_path, status.product_type());
        for (base::string16& name : value_names)
          name = ReplaceLegacyProductNames(name, status.product_type());
      }

      const RegistryCleanupAction action =
          guard.Check(hive.hive, key_path, record.clean_level, value_names);
      // Cleanup is best effort: transaction results are not checked, and the step always
      // continues.
      switch (action.kind) {
        case RegistryCleanupAction::kRefuse:
          break;
        case RegistryCleanupAction::kDeleteValues:
          for (const base::string16& name : action.value_names) {
            // A null data pointer combined with kRegistryDeleteValue removes the named value
            // rather than writing it.
            context_->transaction->Execute(
                std::make_unique<ChangeRegValueOperation>(
                    hive.hive, action.key_path, name, nullptr,
                    kRegistryDeleteValue, 0));
          }
          break;
        case RegistryCleanupAction::kDeleteKey:
          context_->transaction->Execute(
              std::make_unique<DeleteRegKeyOperation>(hive.hive,
                                                      action.key_path));
          break;
      }
    }
  }
  return StepResult::Next();
}

}  // namespace installer
}  // namespace brivo
