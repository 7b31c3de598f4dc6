// The crash reporter's two settings: whether crashes are reported at all and
// whether extra minidumps are written ("alternative-crash-logging"). Each
// starts from a built-in value, then the feature table, the process's
// feature switches and the profile's "Local State" file may change it.

#ifndef DESKTOP_PRODUCT_CRASH_REPORTER_FEATURE_STATES_H_
#define DESKTOP_PRODUCT_CRASH_REPORTER_FEATURE_STATES_H_

#include <array>

namespace base {
class CommandLine;
class FilePath;
}

namespace brivo {

class FeatureFlagTable;

struct CrashReporterFeatureState {
  // Name in the feature table and in feature switches; null when none.
  const char* feature_name;
  // Dotted path of a boolean preference in "Local State"; null when none.
  const char* preference_path;
  bool enabled;
  bool overridable;
};

enum CrashReporterFeature {
  CRASH_REPORTER_REPORTING = 0,
  CRASH_REPORTER_ALTERNATIVE_LOGGING = 1,
  CRASH_REPORTER_FEATURE_COUNT = 2,
};

using CrashReporterFeatureStates =
    std::array<CrashReporterFeatureState, CRASH_REPORTER_FEATURE_COUNT>;

// The starting values: reporting on and overridable through the preference
// "user_experience_metrics.reporting_enabled"; alternative crash logging off
// and overridable.
CrashReporterFeatureStates GetDefaultCrashReporterFeatureStates();

// The process-wide states, starting at the defaults. Read and changed on the
// main thread only.
CrashReporterFeatureStates* GetCrashReporterFeatureStates();
bool IsCrashReporterFeatureEnabled(CrashReporterFeature feature);

// Fills the process-wide states from FeatureFlagTable::Get(), the process
// command line and the "Local State" file |local_state|.
void ReadCrashReporterFeatureStates(const base::FilePath& local_state);

// Fills |states|, in this order:
//  1. a row with a feature name that |table| knows takes its default and
//     overridability from the table;
//  2. an overridable row with a feature name takes the switch
//     "with-feature:<name>" of |command_line| (may be null): exactly "on" or
//     "off"; any other value is logged and changes nothing;
//  3. when |local_state| parses to a JSON object, each overridable row takes
//     the integer at "browser.flags.<name>" (1 on, 2 off) or, without a
//     feature name, the boolean at its preference path.
// A missing, unreadable or corrupt file, and entries of the wrong type or
// value, are logged and leave the earlier steps' values.
void ReadCrashReporterFeatureStates(const FeatureFlagTable& table,
                                    const base::CommandLine* command_line,
                                    const base::FilePath& local_state,
                                    CrashReporterFeatureStates* states);

}  // namespace brivo

#endif  // DESKTOP_PRODUCT_CRASH_REPORTER_FEATURE_STATES_H_
