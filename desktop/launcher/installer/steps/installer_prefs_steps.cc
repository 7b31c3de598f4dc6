/*
 * Writes the installation's choices into the installer prefs JSON file of the install folder as
 * one step of the run. WriteInstallerPrefs first hands the transaction a backup of the file and of
 * its damaged-file twin, so a rollback restores both; if that backup cannot be registered, it logs
 * and goes on without writing. It then opens the file and the package's include file through
 * PrefStoreFactory and sets each key with the default write flags. Finally it waits for the
 * factory's queued tasks, so later steps read the finished file. MakeExperimentLists builds the
 * two feature-token lists stored under the experiments keys.
 */
#include "desktop/launcher/installer/steps/installer_prefs_steps.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/command_line.h"
#include "base/features/feature_list.h"
#include "base/features/list_value_feature_reader.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "components/prefs/json_pref_store.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/pref_store_factory.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/transactions/file_content_backup_operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/product/feature_table.h"

namespace brivo {
namespace installer {

namespace {

const char kWelcomeUrlPref[] = "welcome-url";
const char kLanguagePref[] = "language";
const char kExperimentsPref[] = "installer-experiments";
const char kAllExperimentsPref[] = "all-installer-experiments";
const char kTempFolderPref[] = "temp_folder";
const char kImportBrowserDataPref[] = "import_browser_data";
const char kEnableStatsPref[] = "enable_stats";
// What the store names a damaged file it sets aside.
const wchar_t kDamagedExtension[] = L"bad";

// Every key goes through here, so all writes use the store's default write flags; |value| is
// passed on to the store by unique_ptr.
void SetPref(JsonPrefStore* store,
             const char* key,
             std::unique_ptr<base::Value> value) {
  store->SetValue(key, std::move(value),
                  WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
}

void SetString(JsonPrefStore* store, const char* key, const std::string& text) {
  SetPref(store, key, std::make_unique<base::StringValue>(text));
}

void SetBool(JsonPrefStore* store, const char* key, bool value) {
  SetPref(store, key, std::make_unique<base::FundamentalValue>(value));
}

}  // namespace

// Neither list is cleared first; tokens are appended after whatever the caller already put in
// them.
void MakeExperimentLists(base::ListValue* all, base::ListValue* changed) {
  const FeatureFlagTable& table = FeatureFlagTable::Get();
  size_t count = 0;
  const FeatureFlag* features = table.GetInstallerFeatures(&count);
  for (size_t i = 0; i < count; ++i) {
    const bool enabled = base::IsFeatureEnabled(features[i].name);
    const std::string token =
        base::ListValueFeatureReader::MakeToken(features[i].name, enabled);
    all->AppendString(token);
    if (enabled != table.IsEnabledByDefault(features[i]))
      changed->AppendString(token);
  }
}

InstallerPrefsSteps::InstallerPrefsSteps(StepContext* context)
    : context_(context) {}

StepResult InstallerPrefsSteps::WriteInstallerPrefs() {
  const base::FilePath path =
      context_->install_path().Append(kInstallerPrefsFileName);
  LOG(INFO) << "Writing installer prefs to" << path.value();
  // The file as it is now comes back with a rollback; so does a damaged
  // file that the store would set aside.
  if (!context_->transaction->Execute(
          std::make_unique<FileContentBackupOperation>(
              std::vector<base::FilePath>{
                  path, path.ReplaceExtension(kDamagedExtension)}))) {
    LOG(ERROR) << "Could not write installer prefs: the file cannot be kept "
                  "for a rollback";
    // Returning Next rather than a failure keeps the run going without prefs, instead of writing a
    // file that a rollback could not put back.
    return StepResult::Next();
  }

  const Settings& settings = *context_->settings;
  const base::CommandLine& command_line = *context_->command_line;
  PrefStoreFactory* factory = PrefStoreFactory::GetInstance();
  {
    // The store works on the existing file, so keys this step does not set keep their earlier
    // values.
    scoped_refptr<JsonPrefStore> prefs =
        factory->CreatePrefStore(path.value());
    // The include file is read from the launcher's own folder, and only its welcome-url is copied;
    // its other keys are ignored.
    scoped_refptr<JsonPrefStore> include = factory->CreatePrefStore(
        context_->own_folder.Append(kInstallerPrefsIncludeFileName).value());

    const base::Value* value = nullptr;
    std::string welcome_url;
    // A welcome url that is absent or is not a string leaves any earlier value in the prefs file
    // untouched.
    if (include->GetValue(kWelcomeUrlPref, &value) &&
        value->GetAsString(&welcome_url)) {
      VLOG(1) << "Writing welcome page url pref";
      SetString(prefs.get(), kWelcomeUrlPref, welcome_url);
    }
    // single_profile is written on every run, while the optional keys below are written only when
    // given, so an earlier run's value otherwise stays.
    SetBool(prefs.get(), kSingleProfilePref, settings.single_profile());
    if (!settings.profile_folder().empty()) {
      VLOG(1) << "Writing profile folder pref";
      SetString(prefs.get(), kProfilePathPref,
                base::UTF16ToUTF8(settings.profile_folder().value()));
    }
    if (!settings.install_language().empty()) {
      VLOG(1) << "Writing install language pref";
      SetString(prefs.get(), kLanguagePref,
                base::UTF16ToUTF8(settings.install_language()));
    }
    std::unique_ptr<base::ListValue> all(new base::ListValue);
    std::unique_ptr<base::ListValue> changed(new base::ListValue);
    MakeExperimentLists(all.get(), changed.get());
    // Both lists are written on every run and replace the earlier lists, even when |changed| is
    // empty because every feature is at its default.
    SetPref(prefs.get(), kExperimentsPref, std::move(changed));
    SetPref(prefs.get(), kAllExperimentsPref, std::move(all));
    if (command_line.HasSwitch(switches::kTempFolder)) {
      VLOG(1) << "Writing temp folder pref";
      SetString(prefs.get(), kTempFolderPref,
                base::UTF16ToUTF8(
                    command_line.GetSwitchValueNative(switches::kTempFolder)));
    }
    // On an autoupdate these two keys are not touched, so the choices made at the first install
    // survive later updates.
    if (!settings.autoupdate()) {
      VLOG(1) << "Writing import browser data and enables stats prefs.";
      SetBool(prefs.get(), kImportBrowserDataPref,
              settings.import_browser_data());
      SetBool(prefs.get(), kEnableStatsPref, settings.enable_brivo_stats());
    }
  }
  // Released: the writes are queued. Later steps read the file again.
  factory->WaitForQueuedTasks();
  return StepResult::Next();
}

}  // namespace installer
}  // namespace brivo
