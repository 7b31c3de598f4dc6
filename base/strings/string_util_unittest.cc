/*
 * Tests the helpers declared in string_util.h with gtest: the whitespace and byte order mark
 * constants, trimming, collapsing, prefix and suffix checks, ASCII case mapping and comparison,
 * character classes, ASCII and UTF-8 validation, strlcpy, joining, character and substring
 * replacement, placeholder substitution with offsets, WriteInto and the shared empty strings. Most
 * tests are table-driven: a local struct array of inputs and expected results, looped with
 * SCOPED_TRACE so that a failing row can be identified. Narrow and wide overloads are often
 * checked from the same rows, with ASCIIToWideForTest widening the narrow text. The tests share no
 * state, and each one builds its own strings and buffers.
 */
#include "base/strings/string_util.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Widens each byte to one string16 unit by range construction, with no UTF-8 decoding, so the
// narrow and wide results agree only for ASCII text.
string16 ASCIIToWideForTest(const char* ascii) {
  return string16(ascii, ascii + strlen(ascii));
}

// The wcslen checks count up to the terminating NUL that the header promises for these arrays, so
// a missing or misplaced member changes the count of 25.
TEST(StringUtilTest, WhitespaceSets) {
  EXPECT_EQ(std::string("\t\n\v\f\r "), kWhitespaceASCII);
  EXPECT_EQ(25u, wcslen(kWhitespaceUTF16));
  EXPECT_EQ(25u, wcslen(kWhitespaceWide));
  EXPECT_EQ(string16(L"\t\n\v\f\r "), kWhitespaceASCIIAs16);
  const wchar_t kExpected[] =
      L"\x0009\x000a\x000b\x000c\x000d\x0020\x0085\x00a0\x1680\x2000\x2001"
      L"\x2002\x2003\x2004\x2005\x2006\x2007\x2008\x2009\x200a\x2028\x2029"
      L"\x202f\x205f\x3000";
  // Compares the whole UTF-16 set in order, not only its length.
  EXPECT_EQ(string16(kExpected), kWhitespaceUTF16);
  EXPECT_EQ(std::string("\xef\xbb\xbf"), kUtf8ByteOrderMark);
}

// One row: the input, the ends to trim, the expected text and the ends that TrimWhitespace should
// report as trimmed.
struct TrimCase {
  const wchar_t* input;
  TrimPositions positions;
  const wchar_t* output;
  TrimPositions return_value;
};

// For example, "   " with TRIM_LEADING gives an empty output and returns TRIM_LEADING, because
// all-whitespace input reports the positions asked. " a b " keeps its inner blank, because only
// the ends are trimmed.
TEST(StringUtilTest, TrimWhitespaceTable) {
  const TrimCase kCases[] = {
      {L"", TRIM_ALL, L"", TRIM_NONE},
      {L"", TRIM_NONE, L"", TRIM_NONE},
      {L"   ", TRIM_ALL, L"", TRIM_ALL},
      {L"   ", TRIM_LEADING, L"", TRIM_LEADING},
      {L"   ", TRIM_TRAILING, L"", TRIM_TRAILING},
      {L"   ", TRIM_NONE, L"   ", TRIM_NONE},
      {L"a ", TRIM_ALL, L"a", TRIM_TRAILING},
      {L" a", TRIM_ALL, L"a", TRIM_LEADING},
      {L" a ", TRIM_ALL, L"a", TRIM_ALL},
      {L" a ", TRIM_LEADING, L"a ", TRIM_LEADING},
      {L" a ", TRIM_TRAILING, L" a", TRIM_TRAILING},
      {L" a ", TRIM_NONE, L" a ", TRIM_NONE},
      {L"a", TRIM_ALL, L"a", TRIM_NONE},
      {L" a b ", TRIM_ALL, L"a b", TRIM_ALL},
      {L"\t\n\v\f\r a", TRIM_ALL, L"a", TRIM_LEADING},
      {L"\x3000\x2028" L"a\x00a0\x0085", TRIM_ALL, L"a", TRIM_ALL},
      {L"\x2000\x200a", TRIM_ALL, L"", TRIM_ALL},
      // U+200B (zero width space) and U+FEFF are not in the set.
      {L"\x200b" L"a\xfeff", TRIM_ALL, L"\x200b" L"a\xfeff", TRIM_NONE},
  };
  for (const TrimCase& c : kCases) {
    // The row index comes from pointer subtraction, which works because the range-for binds c by
    // reference into kCases.
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    string16 output;
    // Each row is checked twice: the owning form must return the same ends, and its output must
    // match what the view form returns.
    EXPECT_EQ(c.return_value,
              TrimWhitespace(string16(c.input), c.positions, &output));
    EXPECT_EQ(string16(c.output), output);
    // View form.
    EXPECT_EQ(StringPiece16(c.output),
              TrimWhitespace(StringPiece16(c.input), c.positions));
  }

  // In place.
  string16 in_place(L"  xyz  ");
  // Passes the same object as input and output, which the header allows.
  EXPECT_EQ(TRIM_ALL, TrimWhitespace(in_place, TRIM_ALL, &in_place));
  EXPECT_EQ(string16(L"xyz"), in_place);
  in_place = L"   ";
  EXPECT_EQ(TRIM_ALL, TrimWhitespace(in_place, TRIM_ALL, &in_place));
  EXPECT_EQ(string16(), in_place);
}

TEST(StringUtilTest, TrimWhitespaceASCII) {
  std::string output;
  EXPECT_EQ(TRIM_NONE, TrimWhitespaceASCII("", TRIM_ALL, &output));
  EXPECT_EQ("", output);
  EXPECT_EQ(TRIM_ALL, TrimWhitespaceASCII("   ", TRIM_ALL, &output));
  EXPECT_EQ("", output);
  EXPECT_EQ(TRIM_TRAILING, TrimWhitespaceASCII("a ", TRIM_ALL, &output));
  EXPECT_EQ("a", output);
  // '\v' and '\f' are trimmed here even though IsAsciiWhitespace rejects them, because this
  // function uses kWhitespaceASCII.
  EXPECT_EQ(TRIM_ALL, TrimWhitespaceASCII("\v\f a \r\n", TRIM_ALL, &output));
  EXPECT_EQ("a", output);
  EXPECT_EQ(TRIM_LEADING,
            TrimWhitespaceASCII(" a b ", TRIM_LEADING, &output));
  EXPECT_EQ("a b ", output);
  // Non-ASCII bytes are not whitespace (e.g. the UTF-8 of U+00A0).
  EXPECT_EQ(TRIM_NONE,
            TrimWhitespaceASCII("\xc2\xa0x\xc2\xa0", TRIM_ALL, &output));
  EXPECT_EQ("\xc2\xa0x\xc2\xa0", output);
  // The narrow alias.
  EXPECT_EQ(TRIM_ALL, TrimWhitespace(std::string(" q "), TRIM_ALL, &output));
  EXPECT_EQ("q", output);

  // View forms: they return a sub-view, so nothing is copied.
  EXPECT_EQ("a", TrimWhitespaceASCII(StringPiece(" a "), TRIM_ALL));
  EXPECT_EQ("a ", TrimWhitespaceASCII(StringPiece(" a "), TRIM_LEADING));
  EXPECT_EQ(" a", TrimWhitespaceASCII(StringPiece(" a "), TRIM_TRAILING));
  EXPECT_EQ("", TrimWhitespaceASCII(StringPiece("  "), TRIM_ALL));
  EXPECT_EQ("", TrimWhitespaceASCII(StringPiece("  "), TRIM_TRAILING));
  // A default StringPiece is empty and yields an empty view.
  EXPECT_EQ("", TrimWhitespaceASCII(StringPiece(), TRIM_ALL));
  // The view points into the input.
  const char kText[] = "  abc ";
  // The returned view starts two bytes into kText, so it points into the caller's storage and is
  // valid only while kText lives.
  EXPECT_EQ(kText + 2, TrimWhitespaceASCII(StringPiece(kText), TRIM_ALL).data());
}

// trim_chars is a set, not a sequence: "xyyx" with "xy" is removed entirely, because each end
// character belongs to the set.
TEST(StringUtilTest, TrimString) {
  std::string output;
  EXPECT_TRUE(TrimString("--a-b--", "-", &output));
  EXPECT_EQ("a-b", output);
  // Even when nothing is trimmed and the result is false, output receives a copy of the input.
  EXPECT_FALSE(TrimString("a-b", "-", &output));
  EXPECT_EQ("a-b", output);
  EXPECT_TRUE(TrimString("xyyx", "xy", &output));
  EXPECT_EQ("", output);
  EXPECT_FALSE(TrimString("", "xy", &output));
  // An empty trim set removes nothing, returns false, and still copies the input to output.
  EXPECT_FALSE(TrimString("abc", "", &output));
  EXPECT_EQ("abc", output);

  string16 output16;
  EXPECT_TRUE(TrimString(string16(L"\"quoted\""), L"\"", &output16));
  EXPECT_EQ(string16(L"quoted"), output16);

  // Only the requested ends change; TRIM_NONE returns the whole view.
  EXPECT_EQ("a-b--", TrimString(StringPiece("--a-b--"), "-", TRIM_LEADING));
  EXPECT_EQ("--a-b", TrimString(StringPiece("--a-b--"), "-", TRIM_TRAILING));
  EXPECT_EQ("--a-b--", TrimString(StringPiece("--a-b--"), "-", TRIM_NONE));
  EXPECT_EQ("", TrimString(StringPiece("---"), "-", TRIM_ALL));
  EXPECT_EQ(StringPiece16(L"q"),
            TrimString(StringPiece16(L"/q/"), StringPiece16(L"/"), TRIM_ALL));
}

TEST(StringUtilTest, CollapseWhitespace) {
  // One row: the input, the trim_sequences_with_line_breaks flag and the expected ASCII result.
  struct Case {
    const char* input;
    bool trim;
    const char* output;
  } kCases[] = {
      {"  a \r\n b  ", true, "ab"},
      {"  a \r\n b  ", false, "a b"},
      {"", false, ""},
      {"   ", false, ""},
      {"   ", true, ""},
      {"a", true, "a"},
      {"  Google Video ", false, "Google Video"},
      {"Google Video", false, "Google Video"},
      {"a\t\t\tb", false, "a b"},
      {"a\v\fb", false, "a b"},
      {"\r\n\r\na\r\n\r\n", true, "a"},
      {"a\nb", true, "ab"},
      {"a\n", true, "a"},
      {"a \n b \n", true, "ab"},
      {"a  b \n c", true, "a bc"},
      {"a\xc2\xa0" "b", false, "a\xc2\xa0" "b"},
  };
  // For "a  b \n c" with the flag set, the first inner run has no line break and becomes one
  // blank, while the second holds '\n' and vanishes, giving "a bc".
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.output, CollapseWhitespaceASCII(c.input, c.trim));
  }
  // The wide form uses the UTF-16 set: leading U+3000 is trimmed and the inner run of U+2028 and
  // U+00A0 becomes one blank.
  EXPECT_EQ(string16(L"a b"), CollapseWhitespace(L"\x3000" L"a\x2028\x00a0" L"b ", false));
  EXPECT_EQ(string16(L"ab"), CollapseWhitespace(L"a \r b", true));
  // Only CR and LF make a run vanish. U+2028 is whitespace but not one of them, so the run
  // collapses to a blank.
  EXPECT_EQ(string16(L"a b"), CollapseWhitespace(L"a \x2028 b", true));
}

// An empty search_for matches any string, but an out-of-range CompareCase returns false even then.
TEST(StringUtilTest, StartsWithEndsWith) {
  EXPECT_TRUE(StartsWith("Foo", "fo", INSENSITIVE_ASCII));
  EXPECT_FALSE(StartsWith("Foo", "fo", SENSITIVE));
  EXPECT_TRUE(StartsWith("Foo", "Fo", SENSITIVE));
  EXPECT_FALSE(StartsWith("Foo", "fo", static_cast<CompareCase>(2)));
  EXPECT_FALSE(StartsWith("Foo", "Fo", static_cast<CompareCase>(2)));
  EXPECT_FALSE(StartsWith("Foo", "", static_cast<CompareCase>(-1)));
  EXPECT_TRUE(StartsWith("Foo", "", SENSITIVE));
  EXPECT_TRUE(StartsWith("", "", INSENSITIVE_ASCII));
  EXPECT_FALSE(StartsWith("Fo", "Foo", INSENSITIVE_ASCII));
  EXPECT_FALSE(StartsWith("", "a", SENSITIVE));
  EXPECT_TRUE(StartsWith("FOOBAR", "foo", CompareCase::INSENSITIVE_ASCII));
  // Only ASCII letters fold.
  EXPECT_FALSE(StartsWith("\xc3\x89", "\xc3\xa9", INSENSITIVE_ASCII));
  // '[' and '{' differ by the same 0x20 as upper- and lower-case letters, but only letters are
  // folded.
  EXPECT_FALSE(StartsWith("[", "{", INSENSITIVE_ASCII));

  EXPECT_TRUE(StartsWith(L"Foo", L"fo", INSENSITIVE_ASCII));
  EXPECT_FALSE(StartsWith(L"Foo", L"fo", SENSITIVE));
  EXPECT_FALSE(StartsWith(L"Foo", L"Fo", static_cast<CompareCase>(2)));
  EXPECT_FALSE(StartsWith(L"\x00c9", L"\x00e9", INSENSITIVE_ASCII));

  EXPECT_TRUE(EndsWith("Foo.TXT", ".txt", INSENSITIVE_ASCII));
  EXPECT_FALSE(EndsWith("Foo.TXT", ".txt", SENSITIVE));
  EXPECT_TRUE(EndsWith("Foo.txt", ".txt", SENSITIVE));
  EXPECT_FALSE(EndsWith("Foo.txt", ".txt", static_cast<CompareCase>(2)));
  // A string shorter than the suffix is rejected before any comparison.
  EXPECT_FALSE(EndsWith("txt", ".txt", INSENSITIVE_ASCII));
  EXPECT_TRUE(EndsWith("abc", "", SENSITIVE));
  EXPECT_TRUE(EndsWith(L"Foo.TXT", L".txt", INSENSITIVE_ASCII));
  EXPECT_FALSE(EndsWith(L"Foo.TXT", L".txt", SENSITIVE));
  EXPECT_FALSE(EndsWith(L"Foo.txt", L".txt", static_cast<CompareCase>(2)));
  EXPECT_FALSE(EndsWith(L"t", L".txt", SENSITIVE));
}

TEST(StringUtilTest, CaseHelpers) {
  // The UTF-8 bytes of non-ASCII letters pass through unchanged, because only 'A'-'Z' or 'a'-'z'
  // are mapped.
  EXPECT_EQ("hello, world 123 \xc3\x89", ToLowerASCII("HeLLo, World 123 \xc3\x89"));
  EXPECT_EQ("HELLO, WORLD 123 \xc3\xa9", ToUpperASCII("HeLLo, World 123 \xc3\xa9"));
  EXPECT_EQ(string16(L"abc\x00c9"), ToLowerASCII(L"AbC\x00c9"));
  EXPECT_EQ(string16(L"ABC\x00e9"), ToUpperASCII(L"aBc\x00e9"));
  EXPECT_EQ('a', ToLowerASCII('A'));
  EXPECT_EQ('[', ToLowerASCII('['));
  EXPECT_EQ(L'Z', ToUpperASCII(L'z'));
  EXPECT_EQ(L'{', ToUpperASCII(L'{'));
  EXPECT_EQ("", ToLowerASCII(""));

  EXPECT_TRUE(LowerCaseEqualsASCII(L"FooBar", "foobar"));
  EXPECT_TRUE(LowerCaseEqualsASCII(L"foobar", "foobar"));
  // Only str is folded, so a lowercase_ascii argument holding capitals can never match.
  EXPECT_FALSE(LowerCaseEqualsASCII(L"FooBar", "FooBar"));  // ascii not lower
  EXPECT_FALSE(LowerCaseEqualsASCII(L"FooBa", "foobar"));
  EXPECT_FALSE(LowerCaseEqualsASCII(L"FooBarX", "foobar"));
  // The low bytes of U+0161 and U+0141 equal 'a' and 'A'. These false results show that whole
  // units are compared, not truncated bytes.
  EXPECT_FALSE(LowerCaseEqualsASCII(L"\x0161", "a"));  // no low-byte match
  EXPECT_FALSE(LowerCaseEqualsASCII(L"\x0141", "A"));
  EXPECT_TRUE(LowerCaseEqualsASCII(L"", ""));
  EXPECT_TRUE(LowerCaseEqualsASCII("ABC", "abc"));

  EXPECT_TRUE(EqualsASCII(L"abc", "abc"));
  EXPECT_FALSE(EqualsASCII(L"abC", "abc"));
  EXPECT_FALSE(EqualsASCII(L"\x0161", "a"));

  EXPECT_TRUE(EqualsCaseInsensitiveASCII("FOO", "foo"));
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("FOO", "fooo"));
  EXPECT_TRUE(EqualsCaseInsensitiveASCII(L"FoO", L"fOo"));
  EXPECT_EQ(0, CompareCaseInsensitiveASCII("Abc", "aBC"));
  // When one string is a prefix of the other, the shorter one sorts first, so the result is
  // negative.
  EXPECT_GT(0, CompareCaseInsensitiveASCII("Abc", "aBCd"));
  EXPECT_LT(0, CompareCaseInsensitiveASCII("b", "A"));
  // 'a' (0x61) sorts before 0x80, so bytes are compared as unsigned values. A signed char would
  // make 0x80 negative and reverse the order.
  EXPECT_GT(0, CompareCaseInsensitiveASCII("a", "\x80"));
  // The wide form compares whole units, so U+3000 sorts after 'a'.
  EXPECT_LT(0, CompareCaseInsensitiveASCII(L"\x3000", L"a"));
}

TEST(StringUtilTest, CharacterClasses) {
  EXPECT_TRUE(IsAsciiWhitespace(' '));
  EXPECT_TRUE(IsAsciiWhitespace('\t'));
  EXPECT_TRUE(IsAsciiWhitespace(L'\n'));
  EXPECT_TRUE(IsAsciiWhitespace('\r'));
  EXPECT_FALSE(IsAsciiWhitespace('x'));
  EXPECT_FALSE(IsAsciiWhitespace(L'\x3000'));
  EXPECT_TRUE(IsAsciiDigit('0'));
  EXPECT_TRUE(IsAsciiDigit(L'9'));
  EXPECT_FALSE(IsAsciiDigit('a'));
  // Fullwidth digits are not ASCII, so only '0'-'9' count.
  EXPECT_FALSE(IsAsciiDigit(L'\xff10'));  // fullwidth digit zero
  EXPECT_TRUE(IsAsciiAlpha('Q'));
  EXPECT_FALSE(IsAsciiAlpha('1'));
  EXPECT_TRUE(IsAsciiUpper('Q'));
  EXPECT_TRUE(IsAsciiLower('q'));
  EXPECT_TRUE(IsHexDigit('f'));
  EXPECT_TRUE(IsHexDigit('F'));
  EXPECT_FALSE(IsHexDigit('g'));
  // HexDigitToInt returns a char, which is compared here as a small integer.
  EXPECT_EQ(15, HexDigitToInt('f'));
  EXPECT_EQ(10, HexDigitToInt(L'A'));
  EXPECT_EQ(7, HexDigitToInt('7'));
}

TEST(StringUtilTest, IsStringASCII) {
  EXPECT_TRUE(IsStringASCII(""));
  EXPECT_TRUE(IsStringASCII(StringPiece16()));
  EXPECT_TRUE(IsStringASCII("abc\x7f"));
  EXPECT_FALSE(IsStringASCII("abc\x80"));
  EXPECT_TRUE(IsStringASCII(L"abc\x7f"));
  EXPECT_FALSE(IsStringASCII(L"abc\x0080"));
  // The whole 16-bit unit is tested against 0x80, so a set high byte counts even when the low byte
  // is zero.
  EXPECT_FALSE(IsStringASCII(L"abc\x0100"));  // high byte alone counts
  EXPECT_FALSE(IsStringASCII(L"abc\x8000"));

  // Every position and alignment of one non-ASCII character, through the
  // aligned word loop and both ends.
  char buffer[64];
  // Eight start offsets cover every alignment against an 8-byte word. Lengths up to 48 minus the
  // offset make the aligned word loop run, with unaligned head and tail bytes on either side.
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length + offset <= 48; ++length) {
      memset(buffer, 'a', sizeof(buffer));
      EXPECT_TRUE(IsStringASCII(StringPiece(buffer + offset, length)));
      for (size_t bad = 0; bad < length; ++bad) {
        // 0x80 | bad gives each position a distinct non-ASCII byte, and the byte is restored
        // before the next position.
        buffer[offset + bad] = static_cast<char>(0x80 | bad);
        EXPECT_FALSE(IsStringASCII(StringPiece(buffer + offset, length)))
            << offset << " " << length << " " << bad;
        buffer[offset + bad] = 'a';
      }
      // Non-ASCII right outside the range does not count.
      if (offset > 0)
        buffer[offset - 1] = '\xff';
      // Bytes set to 0xFF right before and right after the view must not affect the result. The
      // 64-byte buffer leaves room for the byte after the view.
      buffer[offset + length] = '\xff';
      EXPECT_TRUE(IsStringASCII(StringPiece(buffer + offset, length)));
    }
  }
  wchar_t wbuffer[40];
  // Same sweep for units: four offsets cover the unit alignments within an 8-byte word.
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t length = 0; length + offset <= 32; ++length) {
      for (size_t i = 0; i < 40; ++i)
        wbuffer[i] = L'a';
      EXPECT_TRUE(IsStringASCII(StringPiece16(wbuffer + offset, length)));
      for (size_t bad = 0; bad < length; ++bad) {
        // The shift moves one set bit from 0x80 up to 0x8000 as bad % 9 runs from 0 to 8, so each
        // bit at or above bit 7 of a unit is tested alone.
        wbuffer[offset + bad] = static_cast<wchar_t>(0x80 << (bad % 9));
        EXPECT_FALSE(IsStringASCII(StringPiece16(wbuffer + offset, length)))
            << offset << " " << length << " " << bad;
        wbuffer[offset + bad] = L'a';
      }
    }
  }
}

TEST(StringUtilTest, IsStringUTF8) {
  EXPECT_TRUE(IsStringUTF8(""));
  EXPECT_TRUE(IsStringUTF8("abc"));
  EXPECT_TRUE(IsStringUTF8("\xc3\xa9\xf0\x9d\x84\x9e"));
  // An explicit length lets an embedded NUL through, and NUL is valid UTF-8.
  EXPECT_TRUE(IsStringUTF8(StringPiece("a\0b", 3)));
  // The rejected inputs are an overlong encoding, an encoded surrogate, a code point above
  // U+10FFFF and a sequence cut short at the end.
  EXPECT_FALSE(IsStringUTF8("\xc0\x80"));
  EXPECT_FALSE(IsStringUTF8("\xed\xa0\x80"));
  EXPECT_FALSE(IsStringUTF8("\xf4\x90\x80\x80"));
  EXPECT_FALSE(IsStringUTF8("a\xc3"));
  EXPECT_FALSE(IsStringUTF8("\xef\xbf\xbe"));  // noncharacter U+FFFE
}

TEST(StringUtilTest, ContainsOnlyChars) {
  // Empty input is accepted even with an empty set. Any non-empty input fails against an empty
  // set.
  EXPECT_TRUE(ContainsOnlyChars("", ""));
  EXPECT_TRUE(ContainsOnlyChars("", "ab"));
  EXPECT_FALSE(ContainsOnlyChars("a", ""));
  EXPECT_TRUE(ContainsOnlyChars("abba", "ab"));
  EXPECT_FALSE(ContainsOnlyChars("abca", "ab"));
  EXPECT_TRUE(ContainsOnlyChars(L"\x3000 ", kWhitespaceUTF16));
  EXPECT_FALSE(ContainsOnlyChars(L"\x3000x", kWhitespaceUTF16));
}

TEST(StringUtilTest, Strlcpy) {
  char dst[10];
  memset(dst, 'x', sizeof(dst));
  // Seven characters and a NUL fit in ten bytes, and the return value equals the source length.
  EXPECT_EQ(7u, strlcpy(dst, "abcdefg", sizeof(dst)));
  EXPECT_STREQ("abcdefg", dst);

  memset(dst, 'x', sizeof(dst));
  // The return value of 12 is at least dst_size (10), which signals truncation: nine characters
  // and a NUL are stored.
  EXPECT_EQ(12u, strlcpy(dst, "abcdefghijkl", sizeof(dst)));
  EXPECT_STREQ("abcdefghi", dst);

  memset(dst, 'x', sizeof(dst));
  // dst_size 0 writes nothing, not even a NUL, but the return value is still the source length.
  EXPECT_EQ(3u, strlcpy(dst, "abc", 0));
  EXPECT_EQ('x', dst[0]);  // nothing written

  // dst_size 1 leaves room only for the NUL, so dst[1] keeps its old value.
  EXPECT_EQ(3u, strlcpy(dst, "abc", 1));
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ('x', dst[1]);

  EXPECT_EQ(0u, strlcpy(dst, "", sizeof(dst)));
  EXPECT_EQ(0, dst[0]);

  wchar_t wdst[4];
  // Four units hold three characters and a NUL; the return value of 5 exceeds 4, so the copy was
  // truncated.
  EXPECT_EQ(5u, strlcpy(wdst, L"\x3000" L"bcde", 4));
  EXPECT_EQ(std::wstring(L"\x3000" L"bc"), wdst);
  EXPECT_EQ(2u, wcslcpy(wdst, L"xy", 4));
  EXPECT_EQ(std::wstring(L"xy"), wdst);
}

TEST(StringUtilTest, JoinString) {
  EXPECT_EQ("", JoinString(std::vector<std::string>(), ","));
  EXPECT_EQ("a", JoinString(std::vector<std::string>{"a"}, ","));
  EXPECT_EQ("a, b, c", JoinString({"a", "b", "c"}, ", "));
  // Three empty parts still give two separators, one between each pair of neighbours.
  EXPECT_EQ(",,", JoinString({"", "", ""}, ","));
  EXPECT_EQ("abc", JoinString({"a", "b", "c"}, ""));
  EXPECT_EQ(string16(L"x\x3000y"),
            JoinString(std::vector<string16>{L"x", L"y"}, L"\x3000"));
  EXPECT_EQ(string16(), JoinString(std::vector<string16>(), L","));
}

TEST(StringUtilTest, ReplaceChars) {
  // One row: the input, the set of characters to replace, the replacement, the expected output and
  // the expected return value.
  struct Case {
    const char* input;
    const char* chars;
    const char* replace_with;
    const char* output;
    bool result;
  } kCases[] = {
      {"", "", "", "", false},
      {"test", "", "", "test", false},
      {"test", "", "!", "test", false},
      {"test", "z", "!", "test", false},
      {"test", "e", "!", "t!st", true},
      {"test", "e", "!?", "t!?st", true},
      {"test", "ez", "!", "t!st", true},
      {"test", "zed", "!?", "t!?st", true},
      {"test", "t", "!?", "!?es!?", true},
      {"test", "et", "!>", "!>!>s!>", true},
      {"test", "zest", "!", "!!!!", true},
      {"test", "szt", "!", "!e!!", true},
      {"test", "t", "test", "testestest", true},
      {"tetst", "t", "test", "testeteststest", true},
      {"ttttttt", "t", "-", "-------", true},
      {"aaa", "a", "", "", true},
  };
  // For example, "tetst" with "t" replaced by "test" gives "testeteststest": each 't' is replaced
  // by the whole string, and the inserted text is not scanned again.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.input << " / " << c.chars);
    std::string output;
    EXPECT_EQ(c.result,
              ReplaceChars(c.input, c.chars, c.replace_with, &output));
    EXPECT_EQ(c.output, output);
    // In place.
    std::string in_place(c.input);
    // In-place calls must give the same result and return value as calls into a separate output.
    EXPECT_EQ(c.result,
              ReplaceChars(in_place, c.chars, c.replace_with, &in_place));
    EXPECT_EQ(c.output, in_place);
  }
  string16 out16;
  // Backslash and slash both belong to the set, so both become '_'.
  EXPECT_TRUE(ReplaceChars(string16(L"a\\b/c"), L"\\/", string16(L"_"), &out16));
  EXPECT_EQ(string16(L"a_b_c"), out16);

  std::string removed;
  // RemoveChars reports whether anything was removed; when nothing was, output still receives the
  // input.
  EXPECT_TRUE(RemoveChars("a-b-c", "-", &removed));
  EXPECT_EQ("abc", removed);
  EXPECT_FALSE(RemoveChars("abc", "-", &removed));
  EXPECT_EQ("abc", removed);
}

TEST(StringUtilTest, ReplaceSubstringsAfterOffset) {
  // One row: the string, the offset where the search starts, the text to find, its replacement and
  // the expected result.
  struct Case {
    const char* str;
    size_t start_offset;
    const char* find_this;
    const char* replace_with;
    const char* expected;
  } kCases[] = {
      {"aaa", 0, "", "b", "aaa"},  // empty find: nothing
      {"aaa", 1, "", "b", "aaa"},
      {"aaa", 0, "a", "b", "bbb"},  // equal lengths
      {"aaa", 1, "a", "b", "abb"},
      {"aaa", 3, "a", "b", "aaa"},
      {"aaa", 10, "a", "b", "aaa"},  // offset past the end
      {"abababab", 2, "ab", "c", "abccc"},  // shorter
      {"abababab", 0, "ab", "", ""},
      {"abababab", 1, "ab", "", "ab"},
      {"xababab", 0, "ab", "", "x"},
      {"xabcx", 0, "abc", "", "xx"},
      {"Hello, World!", 0, "World", "There", "Hello, There!"},
      {"aaa", 0, "aa", "b", "ba"},  // non-overlapping, left to right
      {"aaaa", 0, "aa", "b", "bb"},
      {"a", 0, "a", "xyz", "xyz"},  // longer
      {"abc", 0, "b", "xyz", "axyzc"},
      {"abab", 0, "ab", "xyz", "xyzxyz"},
      {"abababab", 2, "ab", "xyz", "abxyzxyzxyz"},
      {"aaa", 0, "aa", "xyz", "xyza"},  // longer, overlapping find
      {"aaaaa", 0, "aa", "xyz", "xyzxyza"},
      {"banana", 0, "ana", "[ana]", "b[ana]na"},
      {"one,two,three", 0, ",", ", ", "one, two, three"},
      {"no match here", 0, "xyz", "abc", "no match here"},
      {"aXbXc", 0, "X", "XX", "aXXbXXc"},
  };
  // Matches are non-overlapping and found left to right: "aaa" with "aa"→"b" replaces positions
  // 0-1 and resumes at 2, leaving "ba". "aXbXc" with "X"→"XX" shows that inserted text is not
  // searched again.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.str << " " << c.start_offset << " "
                                    << c.find_this << " " << c.replace_with);
    std::string str(c.str);
    ReplaceSubstringsAfterOffset(&str, c.start_offset, c.find_this,
                                 c.replace_with);
    EXPECT_EQ(c.expected, str);

    // The wide twin.
    string16 str16(ASCIIToWideForTest(c.str));
    ReplaceSubstringsAfterOffset(&str16, c.start_offset,
                                 ASCIIToWideForTest(c.find_this),
                                 ASCIIToWideForTest(c.replace_with));
    EXPECT_EQ(ASCIIToWideForTest(c.expected), str16);
  }

  // Arguments that view the string itself.
  std::string self("abcabc");
  // find_this ("a") and replace_with ("abc") view str's own buffer, and the result "abcbcabcbc"
  // shows that both 'a's were replaced with the views' original contents while the string grew.
  ReplaceSubstringsAfterOffset(&self, 0, StringPiece(self.data(), 1),
                               StringPiece(self.data(), 3));
  EXPECT_EQ("abcbcabcbc", self);
}

TEST(StringUtilTest, ReplaceFirstSubstringAfterOffset) {
  struct Case {
    const char* str;
    size_t start_offset;
    const char* find_this;
    const char* replace_with;
    const char* expected;
  } kCases[] = {
      {"aaa", 0, "a", "b", "baa"},
      {"aaa", 1, "a", "b", "aba"},
      {"aaa", 3, "a", "b", "aaa"},
      {"aaa", 0, "", "b", "aaa"},
      {"abcabc", 1, "abc", "x", "abcx"},
      {"abcabc", 0, "abc", "xyzw", "xyzwabc"},
      {"abcabc", 0, "zzz", "x", "abcabc"},
  };
  // For example, "abcabc" with offset 1 skips the match at 0 and replaces the one at 3, giving
  // "abcx".
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.str);
    std::string str(c.str);
    ReplaceFirstSubstringAfterOffset(&str, c.start_offset, c.find_this,
                                     c.replace_with);
    EXPECT_EQ(c.expected, str);
    string16 str16(ASCIIToWideForTest(c.str));
    ReplaceFirstSubstringAfterOffset(&str16, c.start_offset,
                                     ASCIIToWideForTest(c.find_this),
                                     ASCIIToWideForTest(c.replace_with));
    EXPECT_EQ(ASCIIToWideForTest(c.expected), str16);
  }
}

TEST(StringUtilTest, ReplaceStringPlaceholders) {
  const std::vector<std::string> xy = {"x", "y"};
  // "$1" becomes x, "$$2" becomes a literal "$2", and "$3" exceeds the two substitutions and
  // expands to nothing.
  EXPECT_EQ("x $2 ", ReplaceStringPlaceholders("$1 $$2 $3", xy, nullptr));
  EXPECT_EQ("x $2 ", ReplaceStringPlaceholders("$1 $$2 $3", {"x", "y"}));

  struct Case {
    const char* format;
    const char* expected;
  } kCases[] = {
      {"", ""},
      {"plain", "plain"},
      {"$1$2", "xy"},
      {"$2$1$2", "yxy"},
      {"$$", "$"},
      {"$$$", "$$"},
      {"$$$$1", "$$$1"},
      {"a$", "a"},              // a '$' at the very end is dropped
      {"$", ""},
      {"$a", "a"},              // '$' + other: the '$' is dropped
      {"$ 1", " 1"},
      {"$0", ""},               // no parameter 0
      {"[$0]", "[]"},
      {"$3", ""},               // beyond the substitutions
      {"$01", "x"},             // leading zeros
      {"$10", ""},
      {"$12", ""},
      {"$999999999", ""},       // 9 digits: a valid number, no substitution
      {"$1000000000", ""},      // 10 digits: invalid
      {"$4294967297", ""},      // would wrap around to 1 in 32 bits
      {"$18446744073709551617", ""},
      {"$99999999999999999999999999999999999999", ""},
      {"$1x", "xx"},
      {"$2$", "y"},
  };
  // "$$$$1" gives "$$$1": the four '$' produce three, and the '1' is then literal. "$4294967297"
  // gives nothing even though 32-bit wrapping would turn it into 1.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(c.expected, ReplaceStringPlaceholders(c.format, xy));
    // Each row is also run through the wide overload with the widened format and expected text.
    EXPECT_EQ(ASCIIToWideForTest(c.expected),
              ReplaceStringPlaceholders(ASCIIToWideForTest(c.format),
                                        std::vector<string16>{L"x", L"y"}));
  }

  // Nine substitutions, all used.
  std::vector<string16> nine;
  for (int i = 0; i < 9; ++i)
    nine.push_back(string16(1, static_cast<wchar_t>(L'a' + i)));
  // All nine single-digit placeholders map to their substitutions in order.
  EXPECT_EQ(string16(L"[a][b][c][d][e][f][g][h][i]"),
            ReplaceStringPlaceholders(L"[$1][$2][$3][$4][$5][$6][$7][$8][$9]",
                                      nine, nullptr));
  // Ten substitutions: "$10" is the tenth.
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i)
    ten.push_back(std::string(1, static_cast<char>('a' + i)));
  // The whole digit run is read as one index, so "$10" picks the tenth entry here, while with two
  // substitutions it expands to nothing. "$$0" yields a literal "$0".
  EXPECT_EQ("j-a$0", ReplaceStringPlaceholders("$10-$1$$0", ten));
  EXPECT_EQ("ja", ReplaceStringPlaceholders("$10$1", ten));
}

TEST(StringUtilTest, ReplaceStringPlaceholdersOffsets) {
  const std::vector<string16> subst = {L"aa", L"bbb", L"c"};
  std::vector<size_t> offsets;
  // Output: "bbb-aa-c-bbb-" ; records ordered by index, equal indices in
  // order of appearance, invalid ones ($0, $7) still recorded.
  const string16 result = ReplaceStringPlaceholders(
      L"$2-$1-$3-$2-$7$0", subst, &offsets);
  EXPECT_EQ(string16(L"bbb-aa-c-bbb-"), result);
  // Indices: $2@0, $1@4, $3@7, $2@9, $7@13 (index 6), $0@13 (invalid, last).
  const std::vector<size_t> expected = {4, 0, 9, 7, 13, 13};
  // Sorting by index puts $1 first (offset 4), then both $2 in order of appearance (0, 9), then $3
  // (7), then $7 (13), and the invalid $0 (13) last.
  EXPECT_EQ(expected, offsets);

  // Offsets are appended to what the vector held.
  std::vector<size_t> more = {99};
  // The offset 1 is appended after the existing 99, and the vector is not cleared first.
  ReplaceStringPlaceholders("a$1", std::vector<std::string>{"z"}, &more);
  EXPECT_EQ((std::vector<size_t>{99, 1}), more);

  // "$$1" is not a placeholder: nothing recorded; "$x" neither.
  std::vector<size_t> none;
  ReplaceStringPlaceholders("$$1 $x", std::vector<std::string>{"z"}, &none);
  EXPECT_TRUE(none.empty());

  // Huge digit runs are recorded as invalid and sort last.
  std::vector<size_t> huge;
  // The huge run expands to nothing at output offset 0, and $1 also starts at 0. Both are
  // recorded, with the invalid one last.
  EXPECT_EQ("zz", ReplaceStringPlaceholders("$99999999999999$1z",
                                            std::vector<std::string>{"z"},
                                            &huge));
  EXPECT_EQ((std::vector<size_t>{0, 0}), huge);

  size_t offset = 0;
  // The offset 7 is the length of "Hello, ", where "World" is inserted.
  EXPECT_EQ(string16(L"Hello, World"),
            ReplaceStringPlaceholders(L"Hello, $1", string16(L"World"),
                                      &offset));
  EXPECT_EQ(7u, offset);
  EXPECT_EQ(string16(L"none"),
            ReplaceStringPlaceholders(L"none", string16(L"x"), &offset));
  // With no placeholder, the offset is set to npos.
  EXPECT_EQ(string16::npos, offset);
  EXPECT_EQ(string16(L"x"),
            ReplaceStringPlaceholders(L"$1", string16(L"x"), nullptr));
}

TEST(StringUtilTest, WriteInto) {
  std::string s;
  // A length of 6 gives a size of 5, and strcpy's terminating NUL lands in the sixth slot that
  // WriteInto reserves.
  char* p = WriteInto(&s, 6);
  ASSERT_EQ(5u, s.size());
  strcpy(p, "hello");
  EXPECT_EQ("hello", s);

  string16 w(L"old");
  // The old contents are resized to three units. After the NUL written at index 1, resizing to
  // wcslen trims the string to "n", as the header says callers must.
  wchar_t* wp = WriteInto(&w, 4);
  ASSERT_EQ(3u, w.size());
  wp[0] = L'n';
  wp[1] = 0;
  w.resize(wcslen(w.c_str()));
  EXPECT_EQ(string16(L"n"), w);
}

TEST(StringUtilTest, EmptyStrings) {
  EXPECT_TRUE(EmptyString().empty());
  EXPECT_TRUE(EmptyString16().empty());
  // Repeated calls return the same address, so a single shared object is handed out.
  EXPECT_EQ(&EmptyString(), &EmptyString());
}

}  // namespace
}  // namespace base
