/*
 * Table tests for the three parsers of Content-Length and Content-Range values. Each row gives a
 * header value, whether it must be accepted, and the numbers it must yield. The rows probe the
 * 64-bit edge, signs, spaces, other radixes, non-ASCII characters and ranges whose bounds are out
 * of order.
 */
#include "desktop/xp_installer/content_range.h"

#include "gtest/gtest.h"

namespace xp_installer {
namespace {

TEST(ContentRangeTest, ParsesOnlyAPlainContentLength) {
  // The row 18446744073709551615 is 2^64 - 1, the largest value accepted; one more makes
  // from_chars report out of range, so the parser refuses it.
  const struct {
    const wchar_t* text;
    bool valid;
    uint64_t length;
  } kCases[] = {
      {L"0", true, 0},
      {L"8000", true, 8000},
      {L"107374182400", true, 107374182400},  // Past 32 bits.
      {L"18446744073709551615", true, 18446744073709551615u},
      {L"18446744073709551616", false},
      {L"-1", false},
      {L"+8000", false},
      {L" 8000", false},
      {L"8000 ", false},
      {L"8 000", false},
      {L"0x10", false},
      {L"1e9", false},
      {L"\x0661", false},
      {L"", false},
  };
  for (const auto& c : kCases) {
    uint64_t length = 0;
    // ASSERT ends the whole test at the first row whose acceptance is wrong, and the streamed text
    // names that row.
    ASSERT_EQ(c.valid, ParseContentLength(c.text, &length)) << c.text;
    // A refused value is not compared: for "8000 " ParseContentLength has already stored 8000
    // before the trailing space fails it.
    if (c.valid) {
      EXPECT_EQ(c.length, length) << c.text;
    }
  }
}

TEST(ContentRangeTest, ParsesOnlyACompleteSatisfiedRange) {
  const struct {
    const wchar_t* text;
    bool valid;
    uint64_t first, last, total;
  } kCases[] = {
      {L"bytes 100-199/200", true, 100, 199, 200},
      {L"Bytes 0-0/1", true, 0, 0, 1},
      {L"bytes 4294967296-4294967296/4294967297", true, 4294967296,
       4294967296, 4294967297},
      {L"bytes 100-199/*", false},
      {L"bytes */200", false},
      {L"bytes 100-/200", false},
      {L"bytes 100-199/200 ", false},
      {L"bytes  100-199/200", false},
      {L"bytes +100-199/200", false},
      {L"bytes 200-100/300", false},
      {L"bytes 100-200/200", false},
      {L"bytes 0-1/18446744073709551616", false},
      {L"items 100-199/200", false},
      {L"bytes=100-199/200", false},
      {L"bytes 1\x0661-199/200", false},
      {L"", false},
  };
  for (const auto& c : kCases) {
    ContentRange range;
    // ParseContentRange assigns to range only on success, so on a refused row range keeps its zero
    // defaults.
    ASSERT_EQ(c.valid, ParseContentRange(c.text, &range)) << c.text;
    if (c.valid) {
      EXPECT_EQ(c.first, range.first) << c.text;
      EXPECT_EQ(c.last, range.last) << c.text;
      EXPECT_EQ(c.total, range.total) << c.text;
    }
  }
}

TEST(ContentRangeTest, ParsesOnlyAPlainUnsatisfiedRange) {
  const struct {
    const wchar_t* text;
    bool valid;
    uint64_t total;
  } kCases[] = {
      {L"bytes */200", true, 200},
      {L"BYTES */0", true, 0},
      {L"bytes */", false},
      {L"bytes */-1", false},
      {L"bytes */200 ", false},
      {L"bytes 0-1/200", false},
      {L"bytes */18446744073709551616", false},
      {L"*/200", false},
  };
  for (const auto& c : kCases) {
    uint64_t total = 0;
    ASSERT_EQ(c.valid, ParseUnsatisfiedRange(c.text, &total)) << c.text;
    if (c.valid) {
      EXPECT_EQ(c.total, total) << c.text;
    }
  }
}

}  // namespace
}  // namespace xp_installer
