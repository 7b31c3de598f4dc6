/*
 * Builds the crash reporter's per-feature settings by layering three sources over built-in
 * defaults: the feature table first, then command-line feature switches, then the "Local State"
 * JSON file. Each later step may overwrite what an earlier one set, but only when it yields a
 * valid value. The helpers in the anonymous namespace each apply one source to one row, and
 * ReadCrashReporterFeatureStates runs them over every row in that fixed order. The table step also
 * sets overridable, which the switch and file steps check, so it must run first. The process-wide
 * array lives in a function-local static that starts at the defaults.
 */
#include "desktop/product/crash_reporter_feature_states.h"

#include <memory>
#include <string>

#include "base/command_line.h"
#include "base/features/feature_list.h"
#include "base/files/file_path.h"
#include "base/json/json_file_value_serializer.h"
#include "base/logging.h"
#include "base/values.h"
#include "desktop/product/feature_table.h"

namespace brivo {

namespace {

// Joined with a feature name to form a dotted path, e.g.
// "browser.flags.alternative-crash-logging". LookUp splits that path at every dot, so it is read
// as browser, then flags, then the name. A feature name containing a dot would be split as well.
const char kBrowserFlagsPrefix[] = "browser.flags.";
// These are the only integers accepted under browser.flags.<name>. ApplyLocalState logs and
// ignores any other integer.
const int kFlagStateEnabled = 1;
const int kFlagStateDisabled = 2;

// A row with no feature name keeps its built-in enabled and overridable values, and so does a name
// the table's browser rows lack. Otherwise both values are replaced, so the table can lock a row
// that starts out overridable.
void ApplyFeatureTable(const FeatureFlagTable& table,
                       CrashReporterFeatureState* state) {
  if (!state->feature_name)
    return;
  const FeatureFlag* feature = table.Find(state->feature_name);
  if (!feature)
    return;
  state->enabled = table.IsEnabledByDefault(*feature);
  state->overridable = table.IsOverridable(*feature);
}

// Runs after ApplyFeatureTable, so a row the table locked (overridable false) ignores its switch
// entirely, even a valid "on".
void ApplySwitch(const base::CommandLine& command_line,
                 CrashReporterFeatureState* state) {
  if (!state->feature_name || !state->overridable)
    return;
  const std::string switch_name =
      base::MakeFeatureSwitchName(state->feature_name);
  if (!command_line.HasSwitch(switch_name))
    return;
  // A switch given without a value yields an empty string here. That string reaches the warning
  // branch, so it is logged and changes nothing.
  const std::string value = command_line.GetSwitchValueASCII(switch_name);
  // The comparison is case-sensitive: "On" or "OFF" falls through to the warning and leaves the
  // earlier value.
  if (value == "off") {
    state->enabled = false;
  } else if (value == "on") {
    state->enabled = true;
  } else {
    LOG(WARNING) << switch_name << " has unhandled value: \""
                 << command_line.GetSwitchValueNative(switch_name)
                 << "\"; only \"on\" or \"off\" change the setting";
  }
}

// The value at the dotted |path| of |root|, like DictionaryValue::Get, but a
// step of the path that holds something other than an object is logged.
const base::Value* LookUp(const base::DictionaryValue& root,
                          const std::string& path) {
  // Walks one segment per loop. For "a.b.c" it looks up "a" in root, then "b" in that object, and
  // returns whatever "c" holds, of any type; the caller checks the type.
  const base::DictionaryValue* dictionary = &root;
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    // On the last segment dot is npos, so substr takes the rest of the path. An empty segment, as
    // in "a..b", is looked up as the key "".
    std::string key = path.substr(start, dot - start);
    const base::Value* value = nullptr;
    // A key missing at any depth returns null silently. Only a non-object in the middle of the
    // path is logged.
    if (!dictionary->GetWithoutPathExpansion(key, &value))
      return nullptr;
    if (dot == std::string::npos)
      return value;
    // On success, GetAsDictionary re-points |dictionary| at the nested object that the next
    // segment is looked up in.
    if (!value->GetAsDictionary(&dictionary)) {
      LOG(WARNING) << "\"Local State\" entry " << path.substr(0, dot)
                   << " is not an object; " << path << " ignored";
      return nullptr;
    }
    start = dot + 1;
  }
}

// Rows the table locked skip the file entirely. A row with a feature name reads only its
// browser.flags entry, even if it also has a preference path; the preference path is used only
// when the feature name is null.
void ApplyLocalState(const base::DictionaryValue& local_state,
                     CrashReporterFeatureState* state) {
  if (!state->overridable)
    return;
  if (state->feature_name) {
    const std::string path =
        std::string(kBrowserFlagsPrefix) + state->feature_name;
    const base::Value* value = LookUp(local_state, path);
    if (!value)
      return;
    int flag = 0;
    // A double such as 1.0 or a string such as "2" fails GetAsInteger, so it is logged just like
    // an out-of-range 3. A missing entry already returned silently above.
    if (!value->GetAsInteger(&flag) ||
        (flag != kFlagStateEnabled && flag != kFlagStateDisabled)) {
      LOG(WARNING) << "\"Local State\" entry " << path
                   << " is not 1 or 2; ignored";
      return;
    }
    state->enabled = flag == kFlagStateEnabled;
  } else if (state->preference_path) {
    const base::Value* value = LookUp(local_state, state->preference_path);
    if (!value)
      return;
    // GetAsBoolean writes to enabled only when the value is a boolean. A string "false" therefore
    // leaves the earlier value in place and is logged.
    if (!value->GetAsBoolean(&state->enabled)) {
      LOG(WARNING) << "\"Local State\" entry " << state->preference_path
                   << " is not a boolean; ignored";
    }
  }
}

}  // namespace

// Initializers follow the field order: feature_name, preference_path, enabled, overridable. The =
// {} zeroes every row before the two assignments.
CrashReporterFeatureStates GetDefaultCrashReporterFeatureStates() {
  CrashReporterFeatureStates states = {};
  states[CRASH_REPORTER_REPORTING] = {
      nullptr, "user_experience_metrics.reporting_enabled", true, true};
  states[CRASH_REPORTER_ALTERNATIVE_LOGGING] = {"alternative-crash-logging",
                                                nullptr, false, true};
  return states;
}

// Created from the defaults on first call and returned by pointer, so
// ReadCrashReporterFeatureStates can fill it in place. Until that happens, callers see the
// defaults.
CrashReporterFeatureStates* GetCrashReporterFeatureStates() {
  static CrashReporterFeatureStates states =
      GetDefaultCrashReporterFeatureStates();
  return &states;
}

bool IsCrashReporterFeatureEnabled(CrashReporterFeature feature) {
  // |feature| must be below CRASH_REPORTER_FEATURE_COUNT, because std::array's operator[] does not
  // check its index.
  return (*GetCrashReporterFeatureStates())[feature].enabled;
}

void ReadCrashReporterFeatureStates(const base::FilePath& local_state) {
  // Binds the general overload to the built-in table for this build, the current process's command
  // line and the process-wide array.
  ReadCrashReporterFeatureStates(FeatureFlagTable::Get(),
                                 base::CommandLine::ForCurrentProcess(),
                                 local_state, GetCrashReporterFeatureStates());
}

void ReadCrashReporterFeatureStates(const FeatureFlagTable& table,
                                    const base::CommandLine* command_line,
                                    const base::FilePath& local_state,
                                    CrashReporterFeatureStates* states) {
  // The table pass covers every row before any switch is read, because it sets the overridable
  // flag that the next two passes test.
  for (CrashReporterFeatureState& state : *states)
    ApplyFeatureTable(table, &state);

  // Without a command line only the switch pass is skipped, with a warning. The file is still read
  // below.
  if (command_line) {
    for (CrashReporterFeatureState& state : *states)
      ApplySwitch(*command_line, &state);
  } else {
    LOG(WARNING) << "No process command line; feature switches not read";
  }

  // The deserializer reports failure through a null result; error_code and error_message feed only
  // the log. A missing, empty or truncated file ends here and keeps the table and switch results.
  int error_code = 0;
  std::string error_message;
  std::unique_ptr<base::Value> root =
      base::JSONFileValueDeserializer(local_state)
          .Deserialize(&error_code, &error_message);
  if (!root) {
    LOG(WARNING) << "Cannot read \"Local State\" " << local_state.value()
                 << " (" << error_code << "): " << error_message
                 << "; crash reporter settings kept";
    return;
  }
  const base::DictionaryValue* dictionary = nullptr;
  // Valid JSON that is not an object, such as "[false]", also keeps the earlier results.
  if (!root->GetAsDictionary(&dictionary)) {
    LOG(WARNING) << "\"Local State\" " << local_state.value()
                 << " is not a JSON object; crash reporter settings kept";
    return;
  }
  for (CrashReporterFeatureState& state : *states)
    ApplyLocalState(*dictionary, &state);
}

}  // namespace brivo
