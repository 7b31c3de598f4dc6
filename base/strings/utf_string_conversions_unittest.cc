/*
 * Tests the UTF conversions and their helpers. It covers round trips through the bool and value
 * forms, and checks that the bool forms replace earlier output and report replacements.
 * Table-driven rows of malformed UTF-8 and UTF-16 must each turn every invalid sequence into
 * exactly one U+FFFD. It also checks the index rule of ReadUnicodeCharacter, the unit counts
 * returned by the encoder, the code point predicates and the output reservation. Each table row
 * runs through both the UTF-16 and Wide names, and their results must match.
 */
#include "base/strings/utf_string_conversions.h"

#include <stdint.h>

#include <string>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"
#include "base/strings/utf_string_conversion_utils.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(UTFStringConversionsTest, ASCIIRoundTrip) {
  const char kAscii[] = "Hello, world!\t\r\n~";
  string16 wide = UTF8ToUTF16(kAscii);
  EXPECT_EQ(string16(L"Hello, world!\t\r\n~"), wide);
  EXPECT_EQ(kAscii, UTF16ToUTF8(wide));
  EXPECT_EQ(wide, UTF8ToWide(kAscii));
  EXPECT_EQ(kAscii, WideToUTF8(wide));
  EXPECT_EQ(string16(), UTF8ToUTF16(""));
  EXPECT_EQ(std::string(), UTF16ToUTF8(L""));
}

TEST(UTFStringConversionsTest, NonASCIIRoundTrip) {
  // e-acute, euro sign, CJK, U+1D11E (musical G clef, a surrogate pair).
  const char kUtf8[] = "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad\xf0\x9d\x84\x9e";
  // U+1D11E minus 0x10000 is 0xD11E; its top ten bits, 0x34, give the lead 0xD834 and its low ten
  // bits, 0x11E, give the trail 0xDD1E.
  const wchar_t kUtf16[] = L"\x00e9\x20ac\x4e2d\xd834\xdd1e";
  string16 wide;
  EXPECT_TRUE(UTF8ToUTF16(kUtf8, strlen(kUtf8), &wide));
  EXPECT_EQ(string16(kUtf16), wide);
  std::string narrow;
  EXPECT_TRUE(UTF16ToUTF8(kUtf16, wcslen(kUtf16), &narrow));
  EXPECT_EQ(kUtf8, narrow);
  EXPECT_TRUE(WideToUTF8(kUtf16, wcslen(kUtf16), &narrow));
  EXPECT_EQ(kUtf8, narrow);
  EXPECT_TRUE(UTF8ToWide(kUtf8, strlen(kUtf8), &wide));
  EXPECT_EQ(string16(kUtf16), wide);

  // Mixed: ASCII first, then non-ASCII (the reservation rule takes the
  // ASCII branch, the conversion must still be complete).
  EXPECT_EQ(string16(L"ab\x00e9"), UTF8ToUTF16("ab\xc3\xa9"));
  EXPECT_EQ("ab\xc3\xa9", UTF16ToUTF8(L"ab\x00e9"));
}

TEST(UTFStringConversionsTest, BoolFormsReplaceOutput) {
  string16 wide(L"old contents");
  EXPECT_TRUE(UTF8ToUTF16("new", 3, &wide));
  EXPECT_EQ(string16(L"new"), wide);
  // 0xFF can never begin a sequence, so the non-ASCII path clears "new", writes one U+FFFD and
  // returns false.
  EXPECT_FALSE(UTF8ToUTF16("\xff", 1, &wide));
  EXPECT_EQ(string16(L"\xfffd"), wide);
  std::string narrow("old contents");
  EXPECT_TRUE(UTF16ToUTF8(L"new", 3, &narrow));
  EXPECT_EQ("new", narrow);
  // An empty input still empties the output, because whichever path runs either resizes it to zero
  // or clears it.
  EXPECT_TRUE(UTF16ToUTF8(L"", 0, &narrow));
  EXPECT_EQ("", narrow);
}

// One UTF-8 table row: the input bytes, the expected UTF-16 result and whether the conversion
// should report no replacements.
struct UTF8Case {
  const char* name;
  std::string input;
  string16 expected;
  bool success;
};

TEST(UTFStringConversionsTest, UTF8DecodingTable) {
  // Boundary rows pin each length's range: C2 80 and DF BF are the smallest and largest two-byte
  // values, E0 A0 80 is the smallest three-byte one and F4 8F BF BF is the largest code point. The
  // overlong rows E0 9F BF (0x7FF) and F0 8F BF BF (0xFFFF) sit just below their minimums. F7 BF
  // BF BF decodes to 0x1FFFFF, which is above 0x10FFFF. The F8 and FC rows reach their minimums
  // 0x200000 and 0x4000000 exactly, so they fail only on range and their five or six bytes become
  // a single U+FFFD.
  const UTF8Case kCases[] = {
      {"invalid byte between letters", "\x61\xff\x62", L"a\xfffd" L"b", false},
      {"plain", "abc", L"abc", true},
      {"two byte", "\xc2\x80", L"\x0080", true},
      {"two byte max", "\xdf\xbf", L"\x07ff", true},
      {"three byte", "\xe0\xa0\x80", L"\x0800", true},
      {"last BMP", "\xef\xbf\xbf", L"\xffff", true},
      {"before surrogates", "\xed\x9f\xbf", L"\xd7ff", true},
      {"after surrogates", "\xee\x80\x80", L"\xe000", true},
      {"four byte", "\xf0\x90\x80\x80", L"\xd800\xdc00", true},
      {"max code point", "\xf4\x8f\xbf\xbf", L"\xdbff\xdfff", true},
      {"lone continuation", "\x80", L"\xfffd", false},
      {"two continuations", "\x80\xbf", L"\xfffd\xfffd", false},
      {"FE", "\xfe", L"\xfffd", false},
      {"FF", "a\xff", L"a\xfffd", false},
      {"overlong NUL C0 80", "\xc0\x80", L"\xfffd", false},
      {"overlong C1 BF", "\xc1\xbf", L"\xfffd", false},
      {"overlong E0 80 80", "\xe0\x80\x80", L"\xfffd", false},
      {"overlong E0 9F BF", "\xe0\x9f\xbf", L"\xfffd", false},
      {"overlong F0 80 80 80", "\xf0\x80\x80\x80", L"\xfffd", false},
      {"overlong F0 8F BF BF", "\xf0\x8f\xbf\xbf", L"\xfffd", false},
      {"surrogate ED A0 80", "\xed\xa0\x80", L"\xfffd", false},
      {"surrogate ED BF BF", "\xed\xbf\xbf", L"\xfffd", false},
      {"surrogate pair in UTF-8", "\xed\xa0\x80\xed\xb0\x80",
       L"\xfffd\xfffd", false},
      {"above 10FFFF F4 90 80 80", "\xf4\x90\x80\x80", L"\xfffd", false},
      {"F7 BF BF BF", "\xf7\xbf\xbf\xbf", L"\xfffd", false},
      {"five byte", "\xf8\x88\x80\x80\x80", L"\xfffd", false},
      {"six byte", "\xfc\x84\x80\x80\x80\x80", L"\xfffd", false},
      {"truncated at end 2", "a\xc3", L"a\xfffd", false},
      {"truncated at end 3", "a\xe2\x82", L"a\xfffd", false},
      {"truncated at end 4", "\xf0\x9d\x84", L"\xfffd", false},
      {"truncated before ASCII", "\xe2\x82" "A", L"\xfffd" L"A", false},
      {"truncated before lead", "\xe2\xc3\xa9", L"\xfffd\x00e9", false},
      {"continuation after complete", "\xc3\xa9\xa9", L"\x00e9\xfffd", false},
      {"overlong consumes only its count", "\xc0\x80\x80",
       L"\xfffd\xfffd", false},
      {"valid after invalid", "\xff\xc3\xa9", L"\xfffd\x00e9", false},
  };
  // For C0 80 80, C0 announces one trail and gives 0, which is below 0x80, so C0 80 becomes one
  // U+FFFD and the lone third byte a second. For E2 C3 A9, C3 is not a continuation byte, so only
  // E2 is consumed and C3 A9 then decodes to U+00E9.
  for (const UTF8Case& c : kCases) {
    SCOPED_TRACE(c.name);
    string16 out;
    EXPECT_EQ(c.success, UTF8ToUTF16(c.input.data(), c.input.size(), &out));
    EXPECT_EQ(c.expected, out);
    std::wstring wide_out;
    EXPECT_EQ(c.success,
              UTF8ToWide(c.input.data(), c.input.size(), &wide_out));
    EXPECT_EQ(c.expected, wide_out);
  }
}

TEST(UTFStringConversionsTest, EmbeddedNulPreserved) {
  const std::string with_nul("a\0b", 3);
  const string16 expected(L"a\0b", 3);
  EXPECT_EQ(expected, UTF8ToUTF16(with_nul));
  EXPECT_EQ(with_nul, UTF16ToUTF8(expected));
  // The ASCII pair above uses the fast path; this pair goes through the decoder, which must write
  // code point 0 and carry on past it.
  const std::string non_ascii_nul("\xc3\xa9\0\xc3\xa9", 5);
  const string16 non_ascii_expected(L"\x00e9\0\x00e9", 3);
  EXPECT_EQ(non_ascii_expected, UTF8ToUTF16(non_ascii_nul));
  EXPECT_EQ(non_ascii_nul, UTF16ToUTF8(non_ascii_expected));
}

// One UTF-16 table row: the input units, the expected UTF-8 bytes and the expected success flag.
struct UTF16Case {
  const char* name;
  string16 input;
  std::string expected;
  bool success;
};

TEST(UTFStringConversionsTest, UTF16DecodingTable) {
  // For D800 D800 DC00, the first lead is followed by another lead, so only it is consumed, as EF
  // BF BD; the next two units then pair up to U+10000, F0 90 80 80.
  const UTF16Case kCases[] = {
      {"lone lead", string16(1, 0xd800), "\xef\xbf\xbd", false},
      {"lone trail", string16(1, 0xdc00), "\xef\xbf\xbd", false},
      {"lead at end", L"a\xd800", "a\xef\xbf\xbd", false},
      {"lead then ASCII", L"\xd800" L"a", "\xef\xbf\xbd" "a", false},
      {"lead then lead then trail", L"\xd800\xd800\xdc00",
       "\xef\xbf\xbd\xf0\x90\x80\x80", false},
      {"trail then lead", L"\xdc00\xd800", "\xef\xbf\xbd\xef\xbf\xbd", false},
      {"valid pair", L"\xd800\xdc00", "\xf0\x90\x80\x80", true},
      {"max pair", L"\xdbff\xdfff", "\xf4\x8f\xbf\xbf", true},
      {"BMP", L"\x00e9\xffff", "\xc3\xa9\xef\xbf\xbf", true},
  };
  for (const UTF16Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(c.success, UTF16ToUTF8(c.input.data(), c.input.size(), &out));
    EXPECT_EQ(c.expected, out);
    // out is reused here, and because the bool form replaces its contents, the second result does
    // not append to the first.
    EXPECT_EQ(c.success, WideToUTF8(c.input.data(), c.input.size(), &out));
    EXPECT_EQ(c.expected, out);
  }
}

TEST(UTFStringConversionsTest, ASCIIConversionsDoNotValidate) {
  EXPECT_EQ(string16(L"abc"), ASCIIToUTF16("abc"));
  // Each byte is widened as it is (no UTF-8 decoding).
  EXPECT_EQ(string16(L"\x00c3\x00a9"), ASCIIToUTF16("\xc3\xa9"));
  // The length comes from the StringPiece, so the embedded NUL is widened along with the other
  // bytes.
  EXPECT_EQ(string16(L"a\0b", 3), ASCIIToUTF16(StringPiece("a\0b", 3)));
  EXPECT_EQ("abc", UTF16ToASCII(L"abc"));
  // The low byte of each unit.
  EXPECT_EQ("\x34\xe9", UTF16ToASCII(L"\x1234\x00e9"));
  EXPECT_EQ(string16(), ASCIIToUTF16(""));
  EXPECT_EQ(std::string(), UTF16ToASCII(L""));
}

TEST(UTFStringConversionsTest, WideUTF16Identity) {
  // A decoding conversion would replace the lone surrogate, so keeping it shows these forms only
  // copy.
  const string16 s(L"x\xd800y");
  EXPECT_EQ(s, WideToUTF16(s));
  EXPECT_EQ(s, UTF16ToWide(s));
  string16 out;
  EXPECT_TRUE(WideToUTF16(s.data(), s.size(), &out));
  EXPECT_EQ(s, out);
}

TEST(UTFStringConversionUtilsTest, ReadUnicodeCharacterIndexes) {
  // The index ends on the last unit consumed.
  const char kUtf8[] = "\xe2\x82\xac" "a";
  int32_t i = 0;
  uint32_t cp = 0;
  // Reading the euro sign from index 0 leaves i on its last byte, 2, so a caller's ++i reaches 'a'
  // at 3.
  EXPECT_TRUE(ReadUnicodeCharacter(kUtf8, 4, &i, &cp));
  EXPECT_EQ(2, i);
  EXPECT_EQ(0x20acu, cp);
  i = 3;
  EXPECT_TRUE(ReadUnicodeCharacter(kUtf8, 4, &i, &cp));
  EXPECT_EQ(3, i);
  EXPECT_EQ(static_cast<uint32_t>('a'), cp);

  // Invalid: the lead plus the continuation bytes that follow, up to the
  // announced count.
  const char kBad[] = "\xf0\x9d\x84" "b";
  i = 0;
  // F0 announces three trails, but 'b' at index 3 is not a continuation byte, so the two trails
  // consumed leave i at 2 and 'b' is read next.
  EXPECT_FALSE(ReadUnicodeCharacter(kBad, 4, &i, &cp));
  EXPECT_EQ(2, i);
  EXPECT_EQ(kUnicodeReplacementCharacter, cp);
  const char kLone[] = "\xbf\xbf";
  i = 0;
  // 0xBF is below 0xC0, so it is consumed alone and i stays 0; the second 0xBF would be rejected
  // by a separate read.
  EXPECT_FALSE(ReadUnicodeCharacter(kLone, 2, &i, &cp));
  EXPECT_EQ(0, i);

  const wchar_t kUtf16[] = L"\xd834\xdd1e\xd834";
  i = 0;
  EXPECT_TRUE(ReadUnicodeCharacter(kUtf16, 3, &i, &cp));
  EXPECT_EQ(1, i);
  EXPECT_EQ(0x1d11eu, cp);
  i = 2;
  // A lead surrogate at the last index has no trail to pair with, so the read fails and i stays on
  // it.
  EXPECT_FALSE(ReadUnicodeCharacter(kUtf16, 3, &i, &cp));
  EXPECT_EQ(2, i);
}

TEST(UTFStringConversionUtilsTest, WriteUnicodeCharacter) {
  std::string narrow;
  EXPECT_EQ(1u, WriteUnicodeCharacter(0x41, &narrow));
  EXPECT_EQ(2u, WriteUnicodeCharacter(0xe9, &narrow));
  EXPECT_EQ(3u, WriteUnicodeCharacter(0x20ac, &narrow));
  EXPECT_EQ(4u, WriteUnicodeCharacter(0x10ffff, &narrow));
  // The surrogate 0xD800 is not a valid code point, so U+FFFD is written as EF BF BD, which is why
  // three bytes are counted.
  EXPECT_EQ(3u, WriteUnicodeCharacter(0xd800, &narrow));  // -> U+FFFD
  EXPECT_EQ("A\xc3\xa9\xe2\x82\xac\xf4\x8f\xbf\xbf\xef\xbf\xbd", narrow);

  string16 wide;
  EXPECT_EQ(1u, WriteUnicodeCharacter(0x41, &wide));
  // 0x1D11E is above 0xFFFF, so a surrogate pair is written and the return counts two units, not
  // one code point.
  EXPECT_EQ(2u, WriteUnicodeCharacter(0x1d11e, &wide));
  EXPECT_EQ(1u, WriteUnicodeCharacter(0x110000, &wide));  // -> U+FFFD
  EXPECT_EQ(string16(L"A\xd834\xdd1e\xfffd"), wide);
}

TEST(UTFStringConversionUtilsTest, IsValidCodepoint) {
  EXPECT_TRUE(IsValidCodepoint(0));
  EXPECT_TRUE(IsValidCodepoint(0xd7ff));
  EXPECT_FALSE(IsValidCodepoint(0xd800));
  EXPECT_FALSE(IsValidCodepoint(0xdfff));
  EXPECT_TRUE(IsValidCodepoint(0xe000));
  EXPECT_TRUE(IsValidCodepoint(0xfffe));  // a noncharacter, but valid
  EXPECT_TRUE(IsValidCodepoint(0x10ffff));
  EXPECT_FALSE(IsValidCodepoint(0x110000));
  // IsValidCharacter also rejects noncharacters: 0xFFFE matches the plane-end mask and 0xFDD0
  // starts the U+FDD0-U+FDEF block, while 0xFDF0 lies just past that block.
  EXPECT_FALSE(IsValidCharacter(0xfffe));
  EXPECT_FALSE(IsValidCharacter(0xfdd0));
  EXPECT_TRUE(IsValidCharacter(0xfdf0));
}

TEST(UTFStringConversionUtilsTest, PrepareForOutput) {
  std::string narrow("junk");
  PrepareForUTF8Output(L"abcd", 4, &narrow);
  EXPECT_TRUE(narrow.empty());
  // Only a lower bound is checked, since reserve may allocate more capacity than asked.
  EXPECT_GE(narrow.capacity(), 4u);
  PrepareForUTF8Output(L"\x00e9" L"bcdefghijklmnop", 16, &narrow);
  // The first unit, U+00E9, is not ASCII, so 16 units reserve 16 * 3 = 48 bytes.
  EXPECT_GE(narrow.capacity(), 48u);  // tripled

  string16 wide(L"junk");
  PrepareForUTF16Output("abcdefghijklmnopqrstuvwxyz", 26, &wide);
  EXPECT_TRUE(wide.empty());
  EXPECT_GE(wide.capacity(), 26u);
  // A zero length only clears the output and reserves nothing.
  PrepareForUTF16Output("", 0, &wide);
  EXPECT_TRUE(wide.empty());
}

}  // namespace
}  // namespace base
