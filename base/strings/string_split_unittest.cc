/*
 * Checks the splitting functions against a shared table of cases. Each row is run through every
 * entry point: the returning form, the out-parameter form, the StringPiece view form and the wide
 * overload, so all of them must agree on the same inputs. Separate tests check that views point
 * into the input buffer. They also check that wide text is trimmed with the UTF-16 whitespace set
 * while narrow text is trimmed only with ASCII. The single-character legacy form and key/value
 * splitting, including its failure cases, are covered last.
 */
#include "base/strings/string_split.h"

#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"
#include "gtest/gtest.h"

namespace base {
namespace {

typedef std::vector<std::string> Strings;
typedef std::vector<string16> Strings16;

// One table row: the input, the separator set, both options and the pieces expected; an empty
// expected vector means no pieces at all, as for empty input.
struct SplitCase {
  const char* input;
  const char* separators;
  WhitespaceHandling whitespace;
  SplitResult result_type;
  Strings expected;
};

TEST(StringSplitTest, SplitStringTable) {
  // Rows vary the options over the same inputs; for example "," gives two empty pieces (before and
  // after the separator) under SPLIT_WANT_ALL but none under SPLIT_WANT_NONEMPTY.
  const SplitCase kCases[] = {
      {"a,,b,", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"a", "", "b", ""}},
      {"a,,b,", ",", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY, {"a", "b"}},
      {"", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, {}},
      {"", ",", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY, {}},
      {",", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"", ""}},
      {",", ",", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY, {}},
      {"a", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"a"}},
      {" a , b ", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL, {" a ", " b "}},
      {" a , b ", ",", TRIM_WHITESPACE, SPLIT_WANT_ALL, {"a", "b"}},
      {"a, ,b", ",", TRIM_WHITESPACE, SPLIT_WANT_ALL, {"a", "", "b"}},
      {"a, ,b", ",", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY, {"a", "b"}},
      {"a, ,b", ",", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY, {"a", " ", "b"}},
      {"\t\v\fa\r\n", ",", TRIM_WHITESPACE, SPLIT_WANT_ALL, {"a"}},
      {"a,b;c", ",;", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"a", "b", "c"}},
      {"a,;b", ",;", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"a", "", "b"}},
      {"abc", "", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"abc"}},  // no separator
      {"a b\tc", " \t", KEEP_WHITESPACE, SPLIT_WANT_ALL, {"a", "b", "c"}},
      {"one\ntwo\n\nthree\n", "\n", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY,
       {"one", "two", "three"}},
  };
  for (const SplitCase& c : kCases) {
    // Labels any failure with the row's input and separators, so the failing entry can be found in
    // the table.
    SCOPED_TRACE(testing::Message() << "\"" << c.input << "\" / \""
                                    << c.separators << "\"");
    EXPECT_EQ(c.expected, SplitString(c.input, c.separators, c.whitespace,
                                      c.result_type));

    // Seeded with a stale entry so the check proves the out-parameter form clears the vector
    // before filling it.
    Strings out = {"stale"};
    SplitString(c.input, c.separators, c.whitespace, c.result_type, &out);
    EXPECT_EQ(c.expected, out);

    std::vector<StringPiece> pieces = SplitStringPiece(
        c.input, c.separators, c.whitespace, c.result_type);
    // A size mismatch ends the whole test here, so the loop below never indexes past the shorter
    // vector.
    ASSERT_EQ(c.expected.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
      EXPECT_EQ(c.expected[i], pieces[i]);

    // The wide twin (ASCII input behaves the same).
    const std::string input(c.input), separators(c.separators);
    // Widening byte by byte is valid only because every table input is ASCII, where each byte
    // equals its UTF-16 code unit.
    Strings16 expected16;
    for (const std::string& e : c.expected)
      expected16.push_back(string16(e.begin(), e.end()));
    EXPECT_EQ(expected16,
              SplitString(string16(input.begin(), input.end()),
                          string16(separators.begin(), separators.end()),
                          c.whitespace, c.result_type));
  }
}

TEST(StringSplitTest, PiecesViewTheInput) {
  const std::string input("ab, cd");
  std::vector<StringPiece> pieces =
      SplitStringPiece(input, ",", TRIM_WHITESPACE, SPLIT_WANT_ALL);
  ASSERT_EQ(2u, pieces.size());
  // Compares addresses, not text: the second piece starts at offset 4 ("cd") because the comma at
  // 2 and the space at 3 are skipped, which shows no copy was made.
  EXPECT_EQ(input.data(), pieces[0].data());
  EXPECT_EQ(input.data() + 4, pieces[1].data());
}

TEST(StringSplitTest, WideTrimsWithUTF16Set) {
  // The literals are broken up so that a hex escape such as \x3000 does not absorb the following
  // letter; U+3000, U+00A0 and U+2028 are all trimmed away.
  EXPECT_EQ((Strings16{L"a", L"b"}),
            SplitString(L"\x3000" L"a\x3000,\x00a0" L"b\x2028", L",",
                        TRIM_WHITESPACE, SPLIT_WANT_ALL));
  // A piece made only of wide whitespace trims to empty, so it is dropped here but kept as "" in
  // the next check.
  EXPECT_EQ((Strings16{L"a"}),
            SplitString(L"a,\x3000\x2029", L",", TRIM_WHITESPACE,
                        SPLIT_WANT_NONEMPTY));
  EXPECT_EQ((Strings16{L"a", L""}),
            SplitString(L"a,\x3000", L",", TRIM_WHITESPACE, SPLIT_WANT_ALL));
  // A non-ASCII separator.
  EXPECT_EQ((Strings16{L"x", L"y"}),
            SplitString(L"x\x3001y", L"\x3001", KEEP_WHITESPACE,
                        SPLIT_WANT_ALL));
  // Narrow text is trimmed with the ASCII set only: the UTF-8 of U+3000
  // stays.
  EXPECT_EQ((Strings{"\xe3\x80\x80" "a"}),
            SplitString("\xe3\x80\x80" "a ", ",", TRIM_WHITESPACE,
                        SPLIT_WANT_ALL));
  // The view form trims too: " p " becomes "p" and "\x3000q" becomes "q".
  EXPECT_EQ((std::vector<StringPiece16>{L"p", L"q"}),
            SplitStringPiece(L" p ;\x3000q", L";", TRIM_WHITESPACE,
                             SPLIT_WANT_ALL));
}

TEST(StringSplitTest, LegacyCharForm) {
  Strings out = {"stale"};
  // The pieces " a ", " b " and "" are trimmed, and the trailing separator still yields a final
  // empty piece.
  SplitString(std::string(" a , b ,"), ',', &out);
  EXPECT_EQ((Strings{"a", "b", ""}), out);
  // Empty input must still clear the pieces left from the previous call.
  SplitString(std::string(), ',', &out);
  EXPECT_TRUE(out.empty());
  Strings16 out16;
  SplitString(string16(L"en\n de \n"), L'\n', &out16);
  EXPECT_EQ((Strings16{L"en", L"de", L""}), out16);
}

TEST(StringSplitTest, SplitStringIntoKeyValuePairs) {
  // Reused across calls; each call clears it, so every check sees only the latest input's pairs.
  StringPairs kv;

  // Empty input.
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("", ':', ',', &kv));
  EXPECT_TRUE(kv.empty());

  // Ordinary pairs; whitespace around pairs is trimmed, not around keys and
  // values inside a pair.
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("key1:value1, key2:value2", ':',
                                           ',', &kv));
  ASSERT_EQ(2u, kv.size());
  EXPECT_EQ("key1", kv[0].first);
  EXPECT_EQ("value1", kv[0].second);
  EXPECT_EQ("key2", kv[1].first);
  EXPECT_EQ("value2", kv[1].second);

  // The value starts after the run of delimiters; later delimiters belong
  // to the value.
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("a::=b:c", ':', ',', &kv));
  // For "a::=b:c" the value skips both leading colons and starts at '='; the later colon stays
  // inside the value.
  ASSERT_EQ(1u, kv.size());
  EXPECT_EQ("a", kv[0].first);
  EXPECT_EQ("=b:c", kv[0].second);

  EXPECT_TRUE(SplitStringIntoKeyValuePairs("k = v", '=', ',', &kv));
  ASSERT_EQ(1u, kv.size());
  EXPECT_EQ("k ", kv[0].first);
  EXPECT_EQ(" v", kv[0].second);

  // Missing delimiter: false, an empty entry, but the other pairs are kept.
  EXPECT_FALSE(SplitStringIntoKeyValuePairs("a:1,nodelim,b:2", ':', ',', &kv));
  ASSERT_EQ(3u, kv.size());
  EXPECT_EQ("a", kv[0].first);
  EXPECT_EQ("1", kv[0].second);
  EXPECT_EQ("", kv[1].first);
  EXPECT_EQ("", kv[1].second);
  EXPECT_EQ("b", kv[2].first);
  EXPECT_EQ("2", kv[2].second);

  // Nothing after the delimiter: false, only the key.
  EXPECT_FALSE(SplitStringIntoKeyValuePairs("key:,x:y", ':', ',', &kv));
  ASSERT_EQ(2u, kv.size());
  EXPECT_EQ("key", kv[0].first);
  EXPECT_EQ("", kv[0].second);
  EXPECT_EQ("x", kv[1].first);
  EXPECT_EQ("y", kv[1].second);

  // Empty key.
  EXPECT_TRUE(SplitStringIntoKeyValuePairs(":v", ':', ',', &kv));
  ASSERT_EQ(1u, kv.size());
  EXPECT_EQ("", kv[0].first);
  EXPECT_EQ("v", kv[0].second);

  // Empty pairs are dropped; the output is cleared first.
  kv.assign(3, std::make_pair(std::string("old"), std::string("old")));
  // The pieces are "", "", " a=b ", "\t" and ""; after trimming only "a=b" is non-empty, and the
  // three "old" entries are gone.
  EXPECT_TRUE(SplitStringIntoKeyValuePairs(",, a=b ,\t,", '=', ',', &kv));
  ASSERT_EQ(1u, kv.size());
  EXPECT_EQ("a", kv[0].first);
  EXPECT_EQ("b", kv[0].second);
}

}  // namespace
}  // namespace base
