/*
 * Checks version parsing on dotted text with edge cases, the acceptance bounds, and the probe. The
 * probe runs against signed test programs from the build tree, so it uses real processes and
 * pipes.
 */
#include "desktop/xp_installer/version_check.h"

#include "desktop/xp_installer/xp_test_support.h"
#include "gtest/gtest.h"

namespace xp_installer {
namespace {

TEST(VersionCheckTest, ParsesDottedDecimalNumbers) {
  struct Case {
    const char* text;
    bool parses;
    std::vector<int32_t> version;
  } cases[] = {
      {"2130.75", true, {2130, 75}},
      {"2130.75.1\r\n", true, {2130, 75, 1}},
      {"7", true, {7}},
      {"2147483647.0", true, {2147483647, 0}},
      {"0.1", false, {}},            // First number 0.
      {"2130.+75", false, {}},       // Sign.
      {"2130.-75", false, {}},
      {"2130.x5", false, {}},        // Not a number.
      {"2130.7x", false, {}},
      {"2130..75", false, {}},       // Empty piece.
      {"2130.", false, {}},
      {"", false, {}},
      {"2147483648.1", false, {}},   // Beyond 32 bits.
      {"2130.99999999999", false, {}},
  };
  for (const Case& c : cases) {
    // The {-1} sentinel shows that a failed parse leaves the output vector exactly as it was.
    std::vector<int32_t> version = {-1};
    EXPECT_EQ(c.parses, ParseVersion(c.text, &version)) << c.text;
    if (c.parses)
      EXPECT_EQ(c.version, version) << c.text;
    else
      EXPECT_EQ(std::vector<int32_t>{-1}, version) << c.text;
  }
}

TEST(VersionCheckTest, AcceptsOnly2130WithSecondNumberFrom75) {
  EXPECT_TRUE(IsAcceptedVersion({2130, 75}));
  EXPECT_TRUE(IsAcceptedVersion({2130, 80, 0, 1}));
  EXPECT_FALSE(IsAcceptedVersion({2130, 74}));
  EXPECT_FALSE(IsAcceptedVersion({2131, 80}));
  EXPECT_FALSE(IsAcceptedVersion({2129, 99}));
  EXPECT_FALSE(IsAcceptedVersion({2130}));
}

// good.exe's printed text must arrive byte for byte, including the line end that ParseVersion
// trims later.
TEST(VersionCheckTest, ProbeCollectsOutputAndNeedsExitCodeZero) {
  std::string output;
  ASSERT_TRUE(RunVersionProbe(
      VersionProbeCommandLine(test::SignedInstaller("good.exe")), &output));
  EXPECT_EQ("2130.75.1\r\n", output);

  // Output is cleared because RunVersionProbe appends to it.
  output.clear();
  EXPECT_FALSE(RunVersionProbe(
      VersionProbeCommandLine(test::SignedInstaller("probe_fails.exe")),
      &output));
  // missing.exe cannot start, so this expects false without any output to read.
  EXPECT_FALSE(RunVersionProbe(
      VersionProbeCommandLine(test::SignedInstaller("missing.exe")), &output));
}

}  // namespace
}  // namespace xp_installer
