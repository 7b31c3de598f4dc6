/*
 * Tests how ReadCrashReporterFeatureStates layers its sources. Each test builds small
 * FeatureFlagTables over test channel and feature rows, writes a "Local State" file into a
 * temporary directory and parses a made-up command line. The fixture's Read helper rebuilds the
 * file and command line for each call and starts from the defaults, so cases do not leak into each
 * other. A table-driven test checks each source's effect and whether a warning was logged.
 * Separate tests cover the starting values and a null command line.
 */
#include "desktop/product/crash_reporter_feature_states.h"

#include <iterator>
#include <string>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/product/feature_table.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace {

// Two stream-4 channels with the same masks as the built-in product and white-label rows: "Brivo"
// has 0x2 and "Kestrel" has 0x4. kLoggingOn's bits 0x2 therefore share a bit only with "Brivo".
const FeatureChannel kChannels[] = {
    {"Brivo", 4, 0x2, 0x2},
    {"Kestrel", 4, 0x4, 0x4},
};
// On by default in the product and overridable there; in the white-label
// build off and locked.
const FeatureFlag kLoggingOn[] = {{"alternative-crash-logging", 0x2, 0x2}};
// A table that does not know the feature.
const FeatureFlag kOther[] = {{"other", 0x2, 0x2}};

// Read compares |local_state| against this string by content, so no case can use it as real file
// text.
const char kNoFile[] = "<missing>";

class CrashReporterFeatureStatesTest : public testing::Test {
 protected:
  // Each test gets its own directory, which ScopedTempDir deletes when the fixture is destroyed.
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  // Runs the reader over a "Local State" holding |local_state| (kNoFile: no
  // file at all) and the switches |switches|.
  CrashReporterFeatureStates Read(const FeatureFlagTable& table,
                                  const wchar_t* switches,
                                  const char* local_state) {
    base::FilePath file = temp_.GetPath().Append(L"Local State");
    // Deleted first so that a kNoFile case sees no file, even if an earlier case in the same loop
    // wrote one.
    base::DeleteFile(file, false);
    if (std::string(local_state) != kNoFile) {
      // WriteFile returns the number of bytes written. A mismatch fails the case, but Read still
      // runs.
      EXPECT_EQ(static_cast<int>(strlen(local_state)),
                base::WriteFile(file, local_state,
                                static_cast<int>(strlen(local_state))));
    }
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    // ParseFromString takes the first token as the program, so the switches must follow a program
    // name. With an empty |switches| only that token remains.
    command_line.ParseFromString(std::wstring(L"reporter.exe ") + switches);
    // Fills a local copy of the defaults, so the process-wide array is never touched by these
    // cases.
    CrashReporterFeatureStates states = GetDefaultCrashReporterFeatureStates();
    ReadCrashReporterFeatureStates(table, &command_line, file, &states);
    return states;
  }

  base::ScopedTempDir temp_;
};

TEST_F(CrashReporterFeatureStatesTest, StartingValues) {
  CrashReporterFeatureStates states = GetDefaultCrashReporterFeatureStates();
  const CrashReporterFeatureState& reporting = states[CRASH_REPORTER_REPORTING];
  EXPECT_EQ(nullptr, reporting.feature_name);
  EXPECT_STREQ("user_experience_metrics.reporting_enabled",
               reporting.preference_path);
  EXPECT_TRUE(reporting.enabled);
  EXPECT_TRUE(reporting.overridable);
  const CrashReporterFeatureState& logging =
      states[CRASH_REPORTER_ALTERNATIVE_LOGGING];
  EXPECT_STREQ("alternative-crash-logging", logging.feature_name);
  EXPECT_EQ(nullptr, logging.preference_path);
  EXPECT_FALSE(logging.enabled);
  EXPECT_TRUE(logging.overridable);
  // Nothing in these tests fills the process-wide array, so reporting still reads as its default,
  // on.
  EXPECT_TRUE(IsCrashReporterFeatureEnabled(CRASH_REPORTER_REPORTING));
}

TEST_F(CrashReporterFeatureStatesTest, TableThenSwitchThenLocalState) {
  const char kLoggingFlag1[] =
      R"({"browser": {"flags": {"alternative-crash-logging": 1}}})";
  const char kLoggingFlag2[] =
      R"({"browser": {"flags": {"alternative-crash-logging": 2}}})";
  const char kReportingOff[] =
      R"({"user_experience_metrics": {"reporting_enabled": false}})";
  // reporting and logging are the expected enabled values of the two rows. logged says whether any
  // warning was captured.
  struct Case {
    const char* label;
    const FeatureFlag* features;
    const char* user_agent_name;
    const wchar_t* switches;
    const char* local_state;
    bool reporting;
    bool logging;
    bool logged;
  };
  // Traces: "white label" uses Kestrel, where mask 0x4 AND bits 0x2 gives 0, so logging is off and
  // locked and the later "on" switch and file flag are ignored. The first two cases log only
  // because no file exists. kOther lacks the feature, so logging keeps its default (off but
  // overridable), which lets switches and the file turn it on. In "corrupt file" the switch's "on"
  // survives because the file is dropped whole.
  const Case kCases[] = {
      {"table default", kLoggingOn, "Brivo", L"", kNoFile, true, true, true},
      {"white label", kLoggingOn, "Kestrel", L"", kNoFile, true, false, true},
      {"unknown to table", kOther, "Brivo", L"", "{}", true, false, false},
      {"switch off", kLoggingOn, "Brivo",
       L"--with-feature:alternative-crash-logging=off", "{}", true, false,
       false},
      {"switch on, table unknown", kOther, "Brivo",
       L"--with-feature:alternative-crash-logging=on", "{}", true, true,
       false},
      {"switch capital On", kOther, "Brivo",
       L"--with-feature:alternative-crash-logging=On", "{}", true, false,
       true},
      {"switch empty", kOther, "Brivo",
       L"--with-feature:alternative-crash-logging", "{}", true, false, true},
      {"locked: switch ignored", kLoggingOn, "Kestrel",
       L"--with-feature:alternative-crash-logging=on", "{}", true, false,
       false},
      {"file overrules switch", kLoggingOn, "Brivo",
       L"--with-feature:alternative-crash-logging=on", kLoggingFlag2, true,
       false, false},
      {"file turns on", kOther, "Brivo", L"", kLoggingFlag1, true, true,
       false},
      {"locked: file ignored", kLoggingOn, "Kestrel", L"", kLoggingFlag1, true,
       false, false},
      {"reporting off", kOther, "Brivo", L"", kReportingOff, false, false,
       false},
      {"reporting on", kOther, "Brivo", L"",
       R"({"user_experience_metrics": {"reporting_enabled": true}})", true,
       false, false},
      // Bad input: the earlier steps stand, and it is logged.
      {"flag 3", kLoggingOn, "Brivo", L"",
       R"({"browser": {"flags": {"alternative-crash-logging": 3}}})", true,
       true, true},
      {"flag as text", kLoggingOn, "Brivo", L"",
       R"({"browser": {"flags": {"alternative-crash-logging": "2"}}})", true,
       true, true},
      {"flag as double", kOther, "Brivo", L"",
       R"({"browser": {"flags": {"alternative-crash-logging": 1.0}}})", true,
       false, true},
      {"flags not an object", kLoggingOn, "Brivo", L"",
       R"({"browser": {"flags": [1, 2]}})", true, true, true},
      {"reporting as text", kOther, "Brivo", L"",
       R"({"user_experience_metrics": {"reporting_enabled": "false"}})", true,
       false, true},
      {"corrupt file", kOther, "Brivo",
       L"--with-feature:alternative-crash-logging=on",
       R"({"user_experience_metrics": {"reporting_enabled": fal)", true, true,
       true},
      {"root not an object", kLoggingOn, "Brivo",
       L"--with-feature:alternative-crash-logging=off", "[false]", true, false,
       true},
      {"empty file", kOther, "Brivo", L"", "", true, false, true},
  };
  for (const Case& c : kCases) {
    // A new capture for each case, so the logged check counts only this case's warnings. Both
    // user-agent names have a channel row, so the table itself adds none.
    ScopedLogCaptureForTesting log;
    // One feature row, zero installer rows and stream 4. The user-agent name alone picks the
    // channel row.
    FeatureFlagTable table(kChannels, std::size(kChannels), c.features, 1, 0,
                           c.user_agent_name, 4);
    CrashReporterFeatureStates states =
        Read(table, c.switches, c.local_state);
    EXPECT_EQ(c.reporting, states[CRASH_REPORTER_REPORTING].enabled)
        << c.label;
    EXPECT_EQ(c.logging, states[CRASH_REPORTER_ALTERNATIVE_LOGGING].enabled)
        << c.label;
    // Any warning from any step counts, not one specific message.
    EXPECT_EQ(c.logged, log.CountAtLeast(logging::LOG_WARNING) > 0)
        << c.label;
  }
}

// With a null command line the switch pass is skipped with a warning, yet both file entries still
// apply. Reporting is read from its preference path, and logging from browser.flags, because
// kOther leaves that row overridable.
TEST_F(CrashReporterFeatureStatesTest, WithoutCommandLineTheFileStillApplies) {
  ScopedLogCaptureForTesting log;
  FeatureFlagTable table(kChannels, std::size(kChannels), kOther, 1, 0,
                         "Brivo", 4);
  base::FilePath file = temp_.GetPath().Append(L"Local State");
  // The raw string breaks the line inside JSON whitespace, which the parser accepts.
  const char kJson[] = R"({"user_experience_metrics": {"reporting_enabled":
      false}, "browser": {"flags": {"alternative-crash-logging": 1}}})";
  ASSERT_EQ(static_cast<int>(strlen(kJson)),
            base::WriteFile(file, kJson, static_cast<int>(strlen(kJson))));
  CrashReporterFeatureStates states = GetDefaultCrashReporterFeatureStates();
  ReadCrashReporterFeatureStates(table, nullptr, file, &states);
  EXPECT_FALSE(states[CRASH_REPORTER_REPORTING].enabled);
  EXPECT_TRUE(states[CRASH_REPORTER_ALTERNATIVE_LOGGING].enabled);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "command line"));
}

}  // namespace
}  // namespace brivo
