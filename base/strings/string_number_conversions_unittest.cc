/*
 * Tests the conversions between numbers and text in both directions, for narrow and wide input.
 * Table tests run each row through the narrow form and through ASCIIToUTF16 of the same text. Each
 * starts the output at 12345 so a row also proves the function wrote its value. The expectations
 * fix the contract for whitespace, trailing text, signs, overflow clamping, empty input, hex
 * prefixes, embedded NULs and non-ASCII units. They also cover DoubleToString's layouts, the round
 * trip through StringToDouble, and errno handling.
 */
#include "base/strings/string_number_conversions.h"

#include <errno.h>
#include <stdint.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Covers each type's extremes; the minimums need the unsigned-negation path in IntegerToString.
// The size_t rows here and below expect 4294967295 as the maximum, so they assume a 32-bit size_t.
TEST(StringNumberConversionsTest, IntegersToText) {
  EXPECT_EQ("0", IntToString(0));
  EXPECT_EQ("-1", IntToString(-1));
  EXPECT_EQ("2147483647", IntToString(std::numeric_limits<int>::max()));
  EXPECT_EQ("-2147483648", IntToString(std::numeric_limits<int>::min()));
  EXPECT_EQ(L"-2147483648", IntToString16(std::numeric_limits<int>::min()));
  EXPECT_EQ("4294967295", UintToString(std::numeric_limits<unsigned>::max()));
  EXPECT_EQ(L"4294967295", UintToString16(std::numeric_limits<unsigned>::max()));
  EXPECT_EQ("-9223372036854775808",
            Int64ToString(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(L"9223372036854775807",
            Int64ToString16(std::numeric_limits<int64_t>::max()));
  EXPECT_EQ("18446744073709551615",
            Uint64ToString(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ(L"18446744073709551615",
            Uint64ToString16(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ("4294967295", SizeTToString(std::numeric_limits<size_t>::max()));
}

TEST(StringNumberConversionsTest, StringToInt) {
  // Rows that fail still name the value stored. Overflow clamps, so "2147483648" gives 2147483647.
  // A non-digit keeps the prefix, so "4x2" gives 4. Whitespace is skipped, so " 42" gives 42.
  // Anything that stops before the first digit stores 0, including "0x10", because base 10 stops
  // at 'x'.
  static const struct {
    const char* input;
    int output;
    bool success;
  } kCases[] = {
      {"0", 0, true},
      {"42", 42, true},
      {"+42", 42, true},
      {"-42", -42, true},
      {"000000000000000000000042", 42, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483647 - 1, true},
      {"2147483648", 2147483647, false},
      {"-2147483649", -2147483647 - 1, false},
      {"99999999999999999999", 2147483647, false},
      {" 42", 42, false},
      {"\t\n\v\f\r 42", 42, false},
      {"42 ", 42, false},
      {"42\x01", 42, false},
      {"4x2", 4, false},
      {"x42", 0, false},
      {"- 42", 0, false},
      {"+-42", 0, false},
      {"--42", 0, false},
      {"0x10", 0, false},
      {"", 0, false},
      {" ", 0, false},
      {"-", 0, false},
      {"+", 0, false},
      {"\xC2\xA0" "42", 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    // 12345 is a value no row expects, so an output the function never wrote fails the check.
    int output = 12345;
    EXPECT_EQ(c.success, StringToInt(c.input, &output));
    EXPECT_EQ(c.output, output);

    // The wide form parses the same ASCII text the same way.
    int wide_output = 12345;
    // The wide overload must give the same result and value as the narrow one for the same ASCII
    // text.
    EXPECT_EQ(c.success, StringToInt(ASCIIToUTF16(c.input), &wide_output));
    EXPECT_EQ(c.output, wide_output);
  }
}

TEST(StringNumberConversionsTest, StringToIntStopsAtEmbeddedNul) {
  // The length argument keeps the NUL inside the input. The NUL is a non-digit, so parsing stops
  // after "12" with false.
  const std::string with_nul("12\0" "34", 5);
  int output = 0;
  EXPECT_FALSE(StringToInt(with_nul, &output));
  EXPECT_EQ(12, output);

  const string16 wide_with_nul(L"12\0" L"34", 5);
  EXPECT_FALSE(StringToInt(wide_with_nul, &output));
  EXPECT_EQ(12, output);
}

TEST(StringNumberConversionsTest, WideLeadingWhitespace) {
  int output = 0;
  // Wide leading whitespace follows the narrow rule: the value is still parsed but the result is
  // false.
  EXPECT_FALSE(StringToInt(StringPiece16(L" 42"), &output));
  EXPECT_EQ(42, output);
  // Digits of other scripts are not digits.
  EXPECT_FALSE(StringToInt(StringPiece16(L"\x0661"), &output));
  EXPECT_EQ(0, output);
  // A wide unit whose low byte is a digit is not a digit.
  EXPECT_FALSE(StringToInt(StringPiece16(L"\x0131"), &output));
  EXPECT_EQ(0, output);
}

TEST(StringNumberConversionsTest, StringToUnsigned) {
  unsigned output = 1;
  // '-' is rejected for unsigned types before digits are read, so even "-0" fails with 0. One past
  // each maximum clamps to that maximum.
  EXPECT_FALSE(StringToUint("-1", &output));
  EXPECT_EQ(0u, output);
  EXPECT_FALSE(StringToUint("-0", &output));
  EXPECT_EQ(0u, output);
  EXPECT_TRUE(StringToUint("4294967295", &output));
  EXPECT_EQ(4294967295u, output);
  EXPECT_FALSE(StringToUint("4294967296", &output));
  EXPECT_EQ(4294967295u, output);

  uint64_t output64 = 1;
  EXPECT_TRUE(StringToUint64("18446744073709551615", &output64));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), output64);
  EXPECT_FALSE(StringToUint64("18446744073709551616", &output64));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), output64);
  EXPECT_FALSE(StringToUint64(StringPiece16(L"-5"), &output64));
  EXPECT_EQ(0u, output64);

  size_t size = 1;
  EXPECT_TRUE(StringToSizeT("4294967295", &size));
  EXPECT_EQ(std::numeric_limits<size_t>::max(), size);
  EXPECT_FALSE(StringToSizeT("4294967296", &size));
  EXPECT_EQ(std::numeric_limits<size_t>::max(), size);
  // A leading '+' is accepted for unsigned types in both widths.
  EXPECT_TRUE(StringToSizeT(StringPiece16(L"+7"), &size));
  EXPECT_EQ(7u, size);
}

TEST(StringNumberConversionsTest, StringToInt64) {
  int64_t output = 0;
  // Both int64 limits parse exactly, and one past either end clamps to it. The minimum is
  // reachable because negative text accumulates downward.
  EXPECT_TRUE(StringToInt64("9223372036854775807", &output));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), output);
  EXPECT_TRUE(StringToInt64("-9223372036854775808", &output));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), output);
  EXPECT_FALSE(StringToInt64("9223372036854775808", &output));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), output);
  EXPECT_FALSE(StringToInt64(StringPiece16(L"-9223372036854775809"), &output));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), output);
}

TEST(StringNumberConversionsTest, HexStringToInteger) {
  // Expected values are int64_t so the table can hold int32 min, but parsing goes into int32_t.
  // "00x1" stores 0 because the prefix is only stripped right after the sign, so '0', '0' are
  // digits and 'x' stops the parse. "0xg" strips the prefix and then stops at 'g' with 0.
  static const struct {
    const char* input;
    int64_t output;
    bool success;
  } kIntCases[] = {
      {"0", 0, true},
      {"7fffffff", 0x7fffffff, true},
      {"-80000000", -0x7fffffffLL - 1, true},
      {"80000000", 0x7fffffff, false},
      {"-80000001", -0x7fffffffLL - 1, false},
      {"0x1f", 0x1f, true},
      {"0X1F", 0x1f, true},
      {"-0x1f", -0x1f, true},
      {"+0xaB", 0xab, true},
      {"0x", 0, false},
      {"0x0", 0, true},
      {"0xg", 0, false},
      {"00x1", 0, false},
      {"x1", 0, false},
      {"1g", 1, false},
      {" 1f", 0x1f, false},
      {"", 0, false},
  };
  for (const auto& c : kIntCases) {
    SCOPED_TRACE(c.input);
    int32_t output = 12345;
    // In "80000000", seven digits give 0x8000000, which exceeds int32 max / 16 = 0x7ffffff, so the
    // value clamps to 0x7fffffff before the last digit.
    EXPECT_EQ(c.success, HexStringToInt(c.input, &output));
    EXPECT_EQ(c.output, output);
    output = 12345;
    EXPECT_EQ(c.success, HexStringToInt(ASCIIToUTF16(c.input), &output));
    EXPECT_EQ(c.output, output);
  }

  uint32_t output = 0;
  EXPECT_TRUE(HexStringToUInt("0xFFFFFFFF", &output));
  EXPECT_EQ(0xFFFFFFFFu, output);
  // Nine hex digits overflow uint32_t and clamp to its maximum.
  EXPECT_FALSE(HexStringToUInt("1FFFFFFFF", &output));
  EXPECT_EQ(0xFFFFFFFFu, output);
  EXPECT_FALSE(HexStringToUInt("-1", &output));
  EXPECT_EQ(0u, output);

  int64_t output64 = 0;
  EXPECT_TRUE(HexStringToInt64("-0x8000000000000000", &output64));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), output64);
  EXPECT_FALSE(HexStringToInt64("8000000000000000", &output64));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), output64);

  uint64_t outputu64 = 0;
  EXPECT_TRUE(HexStringToUInt64(StringPiece16(L"0xffffffffffffffff"), &outputu64));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), outputu64);
  EXPECT_FALSE(HexStringToUInt64("10000000000000000", &outputu64));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), outputu64);
}

TEST(StringNumberConversionsTest, HexEncode) {
  // A zero size gives empty text without reading the pointer, so nullptr is accepted.
  EXPECT_EQ("", HexEncode(nullptr, 0));
  const uint8_t bytes[] = {0x01, 0xAB, 0x00, 0xFF, 0x7E};
  EXPECT_EQ("01AB00FF7E", HexEncode(bytes, sizeof(bytes)));
}

TEST(StringNumberConversionsTest, HexStringToBytes) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(HexStringToBytes("01ab00FF", &bytes));
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0xAB, 0x00, 0xFF}), bytes);

  // Appends to what is there.
  EXPECT_TRUE(HexStringToBytes("7e", &bytes));
  EXPECT_EQ(5u, bytes.size());
  EXPECT_EQ(0x7E, bytes.back());

  // Each input is empty, has odd length, or has a non-hex character in a pair. "0x", "-1" and "+1"
  // show that no prefix or sign is accepted.
  static const char* const kInvalid[] = {"", "abc", "0", "0x", "-1", "+1",
                                         " 1", "1 ", "gg"};
  for (const char* input : kInvalid) {
    SCOPED_TRACE(input);
    std::vector<uint8_t> out;
    EXPECT_FALSE(HexStringToBytes(input, &out));
  }

  // Bytes before the first bad pair stay appended.
  std::vector<uint8_t> partial;
  // The pairs "01" and "02" are appended before "zz" stops the conversion.
  EXPECT_FALSE(HexStringToBytes("0102zz03", &partial));
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0x02}), partial);

  // An embedded NUL is not a digit.
  std::vector<uint8_t> with_nul;
  // The four-character input "01", NUL, "2" keeps 0x01, then fails on the NUL.
  EXPECT_FALSE(HexStringToBytes(StringPiece("01\0" "2", 4), &with_nul));
  EXPECT_EQ((std::vector<uint8_t>{0x01}), with_nul);
}

TEST(StringNumberConversionsTest, DoubleToString) {
  static const struct {
    double input;
    const char* expected;
  } kCases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.5, ".5"},
      {0.1, ".1"},
      {-0.1, "-.1"},
      {0.0012, ".0012"},
      {0.0001, ".0001"},
      {0.00001, "1e-05"},
      {0.000123, ".000123"},
      {0.0000123, "1.23e-05"},
      {123.45, "123.45"},
      {100000.0, "100000"},
      {1000000.0, "1e+06"},
      {1234567.0, "1234567"},
      {1234500000.0, "1234500000"},
      {12345000000.0, "1.2345e+10"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {-1e-100, "-1e-100"},
      {1.0 / 3.0, ".3333333333333333"},
      {2.0 / 3.0, ".6666666666666666"},
      {0.1 + 0.2, ".30000000000000004"},
      {9007199254740993.0, "9007199254740992"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, DoubleToString(c.input));
  }
}

TEST(StringNumberConversionsTest, DoubleToStringRoundTrips) {
  static const double kValues[] = {0.1,     1.0 / 7.0, 123456.789, 6.02214076e23,
                                   1e-7,    4.35,      0.3,        1e22,
                                   1e23,    5e-324,    1.5e300,    -987.654e-12};
  for (double value : kValues) {
    const std::string text = DoubleToString(value);
    SCOPED_TRACE(text);
    double parsed = 0;
    // Subnormals read back but report underflow.
    StringToDouble(text, &parsed);
    EXPECT_EQ(value, parsed);
  }
}

TEST(StringNumberConversionsTest, StringToDouble) {
  static const struct {
    const char* input;
    double output;
    bool success;
  } kCases[] = {
      {"0", 0.0, true},
      {"1.5", 1.5, true},
      {"-1.5", -1.5, true},
      {"+1.5", 1.5, true},
      {".5", 0.5, true},
      {"5.", 5.0, true},
      {"1e3", 1000.0, true},
      {"1E-3", 0.001, true},
      {"0x1p4", 16.0, true},
      {"0.1", 0.1, true},
      {"1e400", HUGE_VAL, false},
      {"-1e400", -HUGE_VAL, false},
      {"1e-400", 0.0, false},
      {" 1.5", 1.5, false},
      {"\t1.5", 1.5, false},
      {"1.5 ", 1.5, false},
      {"1.5x", 1.5, false},
      {"x1.5", 0.0, false},
      {"", 0.0, false},
      {"-", 0.0, false},
      {"e5", 0.0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    double output = 12345;
    EXPECT_EQ(c.success, StringToDouble(c.input, &output));
    EXPECT_EQ(c.output, output);
    output = 12345;
    EXPECT_EQ(c.success, StringToDouble(ASCIIToUTF16(c.input), &output));
    EXPECT_EQ(c.output, output);
  }
}

TEST(StringNumberConversionsTest, StringToDoubleEdgeInput) {
  double output = 0;
  // Subnormal results count as underflow, but the value is kept.
  EXPECT_FALSE(StringToDouble("1e-310", &output));
  EXPECT_EQ(1e-310, output);

  // The NUL ends strtod after "1.5", so 1.5 is stored but the end test fails.
  EXPECT_FALSE(StringToDouble(std::string("1.5\0" "7", 5), &output));
  EXPECT_EQ(1.5, output);

  // Wide text must be ASCII.
  EXPECT_FALSE(StringToDouble(StringPiece16(L"1.5\x2212"), &output));
  EXPECT_FALSE(StringToDouble(StringPiece16(L"\x0661"), &output));
  // A unit whose low byte is a digit must not be read as that digit.
  EXPECT_FALSE(StringToDouble(StringPiece16(L"\x0131"), &output));

  // A 100001-digit integer overflows to HUGE_VAL with false. A fraction of 100000 threes still
  // rounds to exactly 1/3 and succeeds, so long input alone is not a failure.
  const std::string huge = "1" + std::string(100000, '0');
  EXPECT_FALSE(StringToDouble(huge, &output));
  EXPECT_EQ(HUGE_VAL, output);
  const std::string long_fraction = "0." + std::string(100000, '3');
  EXPECT_TRUE(StringToDouble(long_fraction, &output));
  EXPECT_EQ(1.0 / 3.0, output);
}

TEST(StringNumberConversionsTest, StringToDoubleRestoresErrno) {
  double output = 0;
  // errno is set to 7 first to show that a successful parse keeps the caller's value. A range
  // error leaves ERANGE, and errno is reset afterwards so later tests start from 0.
  errno = 7;
  EXPECT_TRUE(StringToDouble("2.5", &output));
  EXPECT_EQ(7, errno);
  // A range error is left for the caller to see.
  EXPECT_FALSE(StringToDouble("1e400", &output));
  EXPECT_EQ(ERANGE, errno);
  errno = 0;
}

}  // namespace
}  // namespace base
