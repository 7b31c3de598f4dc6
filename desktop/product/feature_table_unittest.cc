/*
 * Tests FeatureFlagTable in two ways. On the built-in rows it checks the browser/installer split,
 * name lookup and channel matches. On a small table shaped like them it checks how the build's
 * channel masks turn each row's bits into a default and an overridability. Registration tests pass
 * a real base::FeatureList and check what it records. The last test applies a list of tokens to
 * show that the built-in installer features take overrides.
 */
#include "desktop/product/feature_table.h"

#include <iterator>
#include <string>

#include "base/features/feature_list.h"
#include "base/features/list_value_feature_reader.h"
#include "base/values.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace {

// The expected installer rows, in table order. They must match the tail of the built-in feature
// array.
const char* const kInstallerFeatures[] = {
    "installer-experiment-test",
    "installer-ui-stats",
    "installer-hide-from-program-and-features",
    "installer-pref-default-overrides-support",
};

TEST(FeatureFlagTableTest, BuiltInRows) {
  FeatureFlagTable table("Brivo", 4);
  // 113 built-in rows minus the 4 installer rows.
  EXPECT_EQ(109u, table.browser_feature_count());
  size_t count = 0;
  const FeatureFlag* installer = table.GetInstallerFeatures(&count);
  ASSERT_EQ(std::size(kInstallerFeatures), count);
  for (size_t i = 0; i < count; ++i)
    EXPECT_STREQ(kInstallerFeatures[i], installer[i].name);

  const FeatureFlag* logging = table.Find("alternative-crash-logging");
  ASSERT_TRUE(logging);
  EXPECT_STREQ("alternative-crash-logging", logging->name);
  // Find searches the browser rows only, by exact name.
  for (const char* name : kInstallerFeatures)
    EXPECT_FALSE(table.Find(name)) << name;
  EXPECT_FALSE(table.Find("Alternative-Crash-Logging"));
  EXPECT_FALSE(table.Find("alternative-crash-logging "));
  EXPECT_FALSE(table.Find(""));
}

TEST(FeatureFlagTableTest, ChannelsOfTheBuiltInTable) {
  ScopedLogCaptureForTesting log;
  struct Case {
    const char* user_agent_name;
    int stream;
    int index;
    uint32_t enabled_mask;
    uint32_t overridable_mask;
  };
  // index is the position in the built-in channel array: Kestrel 2 is row 3 and Kestrel 4 is row
  // 5. Names are case-sensitive, so "brivo" and the empty name match no row.
  const Case kCases[] = {
      {"Brivo", 2, 0, 0x3, 0x3},   {"Brivo", 3, 1, 0x2, 0x2},
      {"Brivo", 4, 2, 0x2, 0x2},   {"Kestrel", 2, 3, 0x4, 0x4},
      {"Kestrel", 4, 5, 0x4, 0x4}, {"Brivo", 5, -1, 0, 0},
      {"brivo", 4, -1, 0, 0},      {"", 4, -1, 0, 0},
  };
  for (const Case& c : kCases) {
    // Cleared for each case, so only this table's missing-channel warning is counted.
    log.Clear();
    FeatureFlagTable table(c.user_agent_name, c.stream);
    EXPECT_EQ(c.index, table.FindChannel(c.user_agent_name, c.stream))
        << c.user_agent_name << " " << c.stream;
    // Seeded with 1 to prove that GetChannelMasks writes 0 for an unmatched build rather than
    // leaving the value unchanged.
    uint32_t enabled = 1;
    uint32_t overridable = 1;
    table.GetChannelMasks(&enabled, &overridable);
    EXPECT_EQ(c.enabled_mask, enabled) << c.user_agent_name << c.stream;
    EXPECT_EQ(c.overridable_mask, overridable) << c.user_agent_name
                                               << c.stream;
    // A build without a channel is logged.
    EXPECT_EQ(c.index < 0, log.Contains(logging::LOG_WARNING, "channel"));
  }
}

// Rows shaped like the built-in ones.
const FeatureChannel kChannels[] = {
    {"Brivo", 2, 0x3, 0x3},   {"Brivo", 4, 0x2, 0x2},
    {"Kestrel", 4, 0x4, 0x4}, {"Brivo", 4, 0xff, 0xff},  // Shadowed.
};
// MakeTable marks the last two rows as the installer's, so Find sees only the first four.
const FeatureFlag kFeatures[] = {
    {"most-builds", 0xfffb, 0x3},
    {"white-label-only", 0x4, 0x0},
    {"developer-only", 0x1, 0x1},
    {"everywhere-locked", 0xffff, 0x0},
    {"installer-a", 0x2, 0x7},
    {"installer-b", 0x0, 0x4},
};

// Returned by value even though copying is deleted. C++17 guaranteed copy elision allows that for
// a returned temporary.
FeatureFlagTable MakeTable(const char* user_agent_name, int stream) {
  return FeatureFlagTable(kChannels, std::size(kChannels), kFeatures,
                          std::size(kFeatures), 2, user_agent_name, stream);
}

TEST(FeatureFlagTableTest, DefaultsAndOverridabilityFollowTheChannel) {
  ScopedLogCaptureForTesting log;
  struct Case {
    const char* user_agent_name;
    int stream;
    const char* feature;
    bool enabled;
    bool overridable;
  };
  // Traces: Kestrel 4 with white-label-only gives 0x4 AND 0x4, so on, and 0x4 AND 0x0, so locked.
  // Brivo 4 with developer-only gives 0x2 AND 0x1 = 0, so off, while Brivo 2's mask 0x3 shares
  // 0x1, so on. "Unknown" matches no row, so both masks stay 0.
  const Case kCases[] = {
      {"Brivo", 4, "most-builds", true, true},
      {"Brivo", 2, "most-builds", true, true},
      {"Kestrel", 4, "most-builds", false, false},
      {"Kestrel", 4, "white-label-only", true, false},
      {"Brivo", 4, "white-label-only", false, false},
      {"Brivo", 2, "developer-only", true, true},
      {"Brivo", 4, "developer-only", false, false},
      {"Kestrel", 4, "everywhere-locked", true, false},
      // A build in no channel row: everything off, nothing overridable.
      {"Unknown", 4, "most-builds", false, false},
      {"Unknown", 4, "everywhere-locked", false, false},
  };
  for (const Case& c : kCases) {
    FeatureFlagTable table = MakeTable(c.user_agent_name, c.stream);
    const FeatureFlag* feature = table.Find(c.feature);
    ASSERT_TRUE(feature) << c.feature;
    EXPECT_EQ(c.enabled, table.IsEnabledByDefault(*feature))
        << c.user_agent_name << c.stream << " " << c.feature;
    EXPECT_EQ(c.overridable, table.IsOverridable(*feature))
        << c.user_agent_name << c.stream << " " << c.feature;
  }
  // The first matching channel row decides.
  EXPECT_EQ(1, MakeTable("Brivo", 4).FindChannel("Brivo", 4));
}

TEST(FeatureFlagTableTest, RegistersInstallerFeaturesForTheBuild) {
  ScopedLogCaptureForTesting log;
  struct Case {
    const char* user_agent_name;
    bool a_enabled;
    bool a_overridable;
    bool b_enabled;
    bool b_overridable;
  };
  // At stream 4, Brivo's mask 0x2 makes installer-a on (bits 0x2) and overridable (0x7), and
  // leaves installer-b off and locked. Kestrel's mask 0x4 leaves both off, but both are
  // overridable through 0x7 and 0x4.
  const Case kCases[] = {
      {"Brivo", true, true, false, false},
      {"Kestrel", false, true, false, true},
      {"Unknown", false, false, false, false},
  };
  for (const Case& c : kCases) {
    base::FeatureList features;
    MakeTable(c.user_agent_name, 4).RegisterInstallerFeatures(&features);
    const auto& registered = features.registered_features();
    // Only the two trailing rows are registered; the four browser rows never reach the feature
    // list.
    ASSERT_EQ(2u, registered.size());
    EXPECT_EQ("installer-a", registered[0].name);
    EXPECT_EQ(c.a_enabled, registered[0].enabled_by_default)
        << c.user_agent_name;
    EXPECT_EQ(c.a_overridable, registered[0].overridable)
        << c.user_agent_name;
    EXPECT_EQ("installer-b", registered[1].name);
    EXPECT_EQ(c.b_enabled, registered[1].enabled_by_default)
        << c.user_agent_name;
    EXPECT_EQ(c.b_overridable, registered[1].overridable)
        << c.user_agent_name;
  }
}

TEST(FeatureFlagTableTest, BuiltInInstallerFeaturesInTheProductBuild) {
  ScopedLogCaptureForTesting log;
  base::FeatureList features;
  FeatureFlagTable("Brivo", 4).RegisterInstallerFeatures(&features);
  ASSERT_EQ(4u, features.registered_features().size());
  for (const auto& feature : features.registered_features())
    EXPECT_TRUE(feature.overridable) << feature.name;
  // installer-experiment-test has enabled bits 0x0. installer-ui-stats has 0x3, which shares 0x2
  // with the product mask.
  EXPECT_FALSE(features.IsEnabled("installer-experiment-test"));
  EXPECT_TRUE(features.IsEnabled("installer-ui-stats"));

  // The assertions that follow show the reader turning a feature on with "@1" and off with "@2".
  // Each token here flips a built-in default.
  base::ListValue tokens;
  tokens.AppendString("installer-experiment-test@1");
  tokens.AppendString("installer-ui-stats@2");
  features.ApplyReader(base::ListValueFeatureReader(tokens));
  EXPECT_TRUE(features.IsEnabled("installer-experiment-test"));
  EXPECT_FALSE(features.IsEnabled("installer-ui-stats"));
}

}  // namespace
}  // namespace brivo
