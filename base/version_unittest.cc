/*
 * Table-driven checks of Version parsing, ordering and printing against expected component lists
 * and comparison signs.
 */
#include "base/version.h"

#include <stdint.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(VersionTest, Parsing) {
  // Malformed cases cover empty parts, signs, white space, leading zeros in the first part, an
  // embedded NUL, non-digits and values beyond 32 bits.
  const struct {
    std::string text;
    std::vector<uint32_t> components;  // Empty: invalid.
  } kCases[] = {
      {"1", {1}},
      {"0", {0}},
      {"0.1", {0, 1}},
      {"1.2.3.4", {1, 2, 3, 4}},
      {"51.0.2704.106", {51, 0, 2704, 106}},
      {"1.02", {1, 2}},
      {"1.00", {1, 0}},
      {"4294967295.4294967295", {4294967295u, 4294967295u}},
      {std::string("1.2\0" "3", 5), {}},
      {"", {}},
      {".", {}},
      {"1..2", {}},
      {"1.2.", {}},
      {".1", {}},
      {"01.2", {}},
      {"00", {}},
      {"+1.2", {}},
      {"1.+2", {}},
      {"-1.2", {}},
      {"1.-2", {}},
      {" 1.2", {}},
      {"1.2 ", {}},
      {"1. 2", {}},
      {"1.2a", {}},
      {"a.b", {}},
      {"1,2", {}},
      {"0x1.2", {}},
      {"4294967296", {}},
      {"1.4294967296", {}},
      {"1.99999999999999999999", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    Version version(c.text);
    // Validity and components are checked together, so a partly parsed input would show up as a
    // mismatch.
    EXPECT_EQ(!c.components.empty(), version.IsValid());
    EXPECT_EQ(c.components, version.components());
  }
  EXPECT_FALSE(Version().IsValid());
}

TEST(VersionTest, Comparison) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } kCases[] = {
      {"1.2", "1.2", 0},
      {"1.2", "1.2.0.0", 0},
      {"1.02", "1.2", 0},
      {"1.2.0.1", "1.2", 1},
      {"1.3", "1.2.9.9", 1},
      {"51.0.2704.106", "51.0.2704.79", 1},
      {"10.0", "9.99", 1},
      {"4294967295", "4294967294.9", 1},
      {"0", "0.0.0", 0},
      {"0.0.0.1", "0", 1},
  };
  // Each pair is checked in both orders, so the sign must flip, and the operators must agree with
  // CompareTo.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Version a(c.a);
    Version b(c.b);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(c.expected, a.CompareTo(b));
    EXPECT_EQ(-c.expected, b.CompareTo(a));
    EXPECT_EQ(c.expected == 0, a == b);
    EXPECT_EQ(c.expected < 0, a < b);
    EXPECT_EQ(c.expected > 0, a > b);
  }
}

TEST(VersionTest, GetString) {
  // Leading zeros after the first component are dropped on printing, and an invalid version prints
  // as empty.
  EXPECT_EQ("1.2.0.4294967295", Version("1.002.0.4294967295").GetString());
  EXPECT_EQ("", Version("1..2").GetString());
}

}  // namespace
}  // namespace base
