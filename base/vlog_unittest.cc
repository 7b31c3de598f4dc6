/*
 * Tests module-name extraction, wildcard matching and the levels VlogInfo derives from its two
 * switches.
 */
#include "base/vlog.h"

#include "gtest/gtest.h"

namespace logging {
namespace {

TEST(VlogTest, ModuleNames) {
  // Cases cover mixed separators, dots inside the base name, a name that is only the "-inl"
  // suffix, and the empty path.
  const struct {
    const char* file;
    const char* module;
  } kCases[] = {
      {"foo_util.cc", "foo_util"},
      {"a/b\\c/thing-inl.h", "thing"},
      {"C:\\src\\bar.baz.cc", "bar.baz"},
      {"noext", "noext"},
      {"dir/-inl.h", ""},
      {"dir.d/file", "file"},
      {"", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.module, GetVlogModuleName(c.file).as_string()) << c.file;
}

TEST(VlogTest, PatternMatching) {
  const struct {
    const char* string;
    const char* pattern;
    bool match;
  } kCases[] = {
      {"", "", true},
      {"", "*", true},
      {"a", "", false},
      {"abc", "abc", true},
      {"abc", "ab", false},
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abcbc", "a*bc", true},
      {"abcbd", "a*bc", false},
      {"a/b", "a\\b", true},
      {"a\\b", "a/b", true},
      {"a?b", "a/b", false},
      {"x/bar/y.cc", "*/bar/*", true},
      {"x\\bar\\y.cc", "*/bar/*", true},
      {"bar/y.cc", "*/bar/*", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.match, MatchVlogPattern(c.string, c.pattern))
        << c.string << " ~ " << c.pattern;
  }
}

TEST(VlogTest, LevelsFromSwitches) {
  int min_log_level = 0;
  // "baz=x" keeps a pattern at level 0, so baz.cc gets 0 from it rather than from the fallback.
  VlogInfo vlog_info("", "foo*=3,*/bar/*=1,baz=x", &min_log_level);
  EXPECT_EQ(0, min_log_level);
  EXPECT_EQ(3, vlog_info.GetVlogLevel("src/a/foo_util.cc"));
  EXPECT_EQ(3, vlog_info.GetVlogLevel("foo_util.cc"));
  EXPECT_EQ(1, vlog_info.GetVlogLevel("src\\bar\\baz.cc"));
  EXPECT_EQ(0, vlog_info.GetVlogLevel("src/other/baz.cc"));  // "x" is 0.
  EXPECT_EQ(0, vlog_info.GetVlogLevel("src/other/qux.cc"));
  // The level is read through the pointer on each call, so changing the variable moves the
  // fallback to 4.
  min_log_level = -4;
  EXPECT_EQ(4, vlog_info.GetVlogLevel("src/other/qux.cc"));
  // A module pattern never sees the folders.
  EXPECT_EQ(4, vlog_info.GetVlogLevel("foo/qux.cc"));
}

TEST(VlogTest, VSwitch) {
  // A failing or empty switch keeps the preset 7, and "-1" is accepted, giving a positive minimum
  // of 1.
  const struct {
    const char* v;
    int min_log_level;
  } kCases[] = {{"2", -2}, {"0", 0}, {"", 7}, {"two", 7}, {"-1", 1}};
  for (const auto& c : kCases) {
    int min_log_level = 7;
    VlogInfo vlog_info(c.v, "", &min_log_level);
    EXPECT_EQ(c.min_log_level, min_log_level) << c.v;
    EXPECT_EQ(-c.min_log_level, vlog_info.GetVlogLevel("any.cc"));
  }
}

TEST(VlogTest, FirstMatchingPatternWins) {
  int min_log_level = 0;
  // Both "a*" and "ab*" match "abc", and the earlier one wins. "=7" has an empty pattern that
  // matches only an empty module name, and "novalue" lacks '=' and is dropped.
  VlogInfo vlog_info("1", "a*=2,ab*=5,=7,novalue", &min_log_level);
  EXPECT_EQ(-1, min_log_level);
  EXPECT_EQ(2, vlog_info.GetVlogLevel("abc.cc"));
  // No pattern matches "xyz", so the level is minus the minimum level that "1" set.
  EXPECT_EQ(1, vlog_info.GetVlogLevel("xyz.cc"));
}

}  // namespace
}  // namespace logging
