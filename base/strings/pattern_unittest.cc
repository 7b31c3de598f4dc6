/*
 * Checks MatchPattern against a table of text/pattern pairs, against wide strings and against a
 * depth limit. The table loop runs each row through the narrow overload and compares the boolean,
 * with SCOPED_TRACE naming the pair on failure. The expected results fix the matching rules. '*'
 * matches any run and '?' matches zero or one whole character. A backslash makes the next wildcard
 * or backslash literal, and case matters. Text that is not valid UTF-8 or UTF-16 does not match
 * even itself, though a wildcard may still pass over the bad unit.
 */
#include "base/strings/pattern.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// One table row: the text, the pattern and whether MatchPattern is expected to report a match. A
// trailing lone backslash in a pattern, as in the "abc\\" row, is expected to match nothing.
struct PatternCase {
  const char* text;
  const char* pattern;
  bool matches;
};

TEST(PatternTest, MatchPatternTable) {
  const PatternCase kCases[] = {
      {"www.google.com", "*.com", true},
      {"www.google.com", "*", true},
      {"www.google.com", "www*.g*.org", false},
      {"Hello", "H?l?o", true},
      {"www.google.com", "http://*)", false},
      {"www.msn.com", "*.COM", false},
      {"Hello*1234", "He??o\\*1*", true},
      {"", "*.*", false},
      {"", "*", true},
      {"", "?", true},
      {"", "", true},
      {"Hello", "", false},
      {"Hello*", "Hello*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", true},   // '?' also matches nothing
      {"abbc", "a?c", false},
      {"a*c", "a\\*c", true},
      {"abc", "a\\*c", false},
      {"a?c", "a\\?c", true},
      {"abc", "a\\?c", false},
      {"a\\c", "a\\\\c", true},
      {"abc", "abc\\", false},
      {"abc", "a**c", true},
      {"abc", "*?*", true},
      {"abc", "abc*", true},
      {"abc", "abc?", true},
      {"abcd", "abc", false},
      {"abc", "abcd", false},
      {"abc", "*b", false},
      {"abc", "*c", true},
      // UTF-8: '?' matches one whole character.
      {"caf\xc3\xa9", "caf?", true},
      {"caf\xc3\xa9", "caf\xc3\xa9", true},
      {"\xe4\xb8\xad\xe6\x96\x87", "?\xe6\x96\x87", true},
      {"\xe4\xb8\xad\xe6\x96\x87", "*\xe6\x96\x87", true},
      {"\xf0\x9d\x84\x9e!", "?!", true},
      // Invalid UTF-8 never matches, not even itself.
      {"\xff", "\xff", false},
      {"a\xff", "a\xff", false},
      {"\xc0\x80", "\xc0\x80", false},
      {"a\xff" "b", "a?b", true},  // a wildcard still skips it
      {"\xff", "*", true},
  };
  for (const PatternCase& c : kCases) {
    // Quotes both strings so that a failing row shows in the log even when its text or pattern is
    // empty.
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" vs \""
                                    << c.pattern << "\"");
    EXPECT_EQ(c.matches, MatchPattern(c.text, c.pattern));
  }
}

// The wide overload keeps the same rules. A surrogate pair counts as one character for '?', and a
// lone high surrogate does not match itself.
TEST(PatternTest, Wide) {
  EXPECT_TRUE(MatchPattern(L"www.google.com", L"*.com"));
  EXPECT_TRUE(MatchPattern(L"Hello", L"H?l?o"));
  EXPECT_FALSE(MatchPattern(L"www.msn.com", L"*.COM"));
  EXPECT_TRUE(MatchPattern(L"\x4e2d\x6587", L"?\x6587"));
  EXPECT_TRUE(MatchPattern(L"\xd834\xdd1e!", L"?!"));
  EXPECT_TRUE(MatchPattern(L"a*c", L"a\\*c"));
  EXPECT_FALSE(MatchPattern(L"abc", L"a\\*c"));
  EXPECT_FALSE(MatchPattern(std::wstring(1, 0xd800), std::wstring(1, 0xd800)));
}

TEST(PatternTest, DepthLimit) {
  // n levels of "*a" against n 'a's needs recursion depth n.
  for (int n = 1; n <= 20; ++n) {
    std::string text(n, 'a');
    std::string pattern;
    for (int i = 0; i < n; ++i)
      pattern += "*a";
    SCOPED_TRACE(n);
    // For n = 16 the pattern of sixteen "*a" pairs must match sixteen 'a's. For n = 17 the same
    // shape must fail, so going past the limit gives false rather than a deeper search.
    EXPECT_EQ(n <= 16, MatchPattern(text, pattern));
  }
  // Same with '?'.
  std::string text16(16, 'a'), pattern16;
  for (int i = 0; i < 16; ++i)
    pattern16 += "?";
  EXPECT_TRUE(MatchPattern(text16, pattern16));
  // Sixteen '?' match sixteen 'a's, but seventeen of each fail, so each '?' also costs one level
  // of depth.
  EXPECT_FALSE(MatchPattern(text16 + "a", pattern16 + "?"));

  // Runs of wildcards collapse and do not cost depth.
  EXPECT_TRUE(MatchPattern("Hello", "He********************************o"));
}

}  // namespace
}  // namespace base
