/*
 * Table-driven tests for the three header parsers. Each test runs a list of texts through one
 * function and checks the verdict and, for accepted texts, the parsed numbers. The refused cases
 * pin the strict grammar: signs, extra or tab blanks, hex, reversed or out-of-bounds ranges,
 * numbers past 64 bits, wrong units, non-ASCII characters and empty text. The unsatisfied-range
 * and length tests seed the output with 7 to show that a refusal writes nothing.
 */
#include "desktop/common/download/content_range.h"

#include "gtest/gtest.h"

namespace brivo {
namespace download {
namespace {

TEST(ContentRangeTest, ParsesOnlyACompleteSatisfiedRange) {
  const struct {
    const wchar_t* text;
    bool valid;
    uint64_t first, last, total;
  } kCases[] = {
      {L"bytes 100-199/200", true, 100, 199, 200},
      {L"Bytes 0-0/1", true, 0, 0, 1},
      // Past 32 bits: a body of 100 GB.
      {L"bytes 3000-107374182399/107374182400", true, 3000, 107374182399,
       107374182400},
      {L"bytes 0-18446744073709551613/18446744073709551615", true, 0,
       18446744073709551613u, 18446744073709551615u},
      {L"bytes +3000-7999/8000", false},
      {L"bytes -3000-7999/8000", false},
      {L"bytes 3000-+7999/8000", false},
      {L"bytes 3000--7999/8000", false},
      {L"bytes  3000-7999/8000", false},
      {L"bytes 3000 -7999/8000", false},
      {L"bytes 3000-7999/ 8000", false},
      {L"bytes 3000-7999/8000 ", false},
      {L"bytes\t3000-7999/8000", false},
      {L"bytes 3000-7999/*", false},
      {L"bytes */8000", false},
      {L"bytes 3000-/8000", false},
      {L"bytes 0x10-7999/8000", false},
      {L"bytes 7999-3000/8000", false},
      {L"bytes 3000-8000/8000", false},
      {L"bytes 0-1/18446744073709551616", false},
      {L"bytes 18446744073709551616-1/2", false},
      {L"items 3000-7999/8000", false},
      {L"bytes=3000-7999/8000", false},
      {L"bytes 3\x0661-7999/8000", false},
      {L"bytes ", false},
      {L"", false},
  };
  for (const auto& c : kCases) {
    ContentRange range;
    // ASSERT ends the whole test at the first wrong verdict, before any field of an unfilled range
    // is compared.
    ASSERT_EQ(c.valid, ParseContentRange(c.text, &range)) << c.text;
    if (c.valid) {
      EXPECT_EQ(c.first, range.first) << c.text;
      EXPECT_EQ(c.last, range.last) << c.text;
      EXPECT_EQ(c.total, range.total) << c.text;
    }
  }
}

// Only "*" in place of first-last is accepted, and the '/' and total must follow it with nothing
// in between.
TEST(ContentRangeTest, ParsesOnlyAPlainUnsatisfiedRange) {
  const struct {
    const wchar_t* text;
    bool valid;
    uint64_t total;
  } kCases[] = {
      {L"bytes */200", true, 200},
      {L"BYTES */0", true, 0},
      {L"bytes */107374182400", true, 107374182400},
      {L"bytes */", false},
      {L"bytes */-1", false},
      {L"bytes */+200", false},
      {L"bytes */200 ", false},
      {L"bytes * /200", false},
      {L"bytes 0-1/200", false},
      {L"bytes */18446744073709551616", false},
      {L"*/200", false},
  };
  for (const auto& c : kCases) {
    // No valid case here has a total of 7, so a refusal that still wrote the output shows up as a
    // mismatch.
    uint64_t total = 7;
    ASSERT_EQ(c.valid, ParseUnsatisfiedRange(c.text, &total)) << c.text;
    EXPECT_EQ(c.valid ? c.total : 7, total) << c.text;
  }
}

TEST(ContentRangeTest, ParsesOnlyAPlainLength) {
  const struct {
    const wchar_t* text;
    bool valid;
    uint64_t length;
  } kCases[] = {
      {L"0", true, 0},
      {L"8000", true, 8000},
      {L"4294967296", true, 4294967296},
      {L"107374182400", true, 107374182400},
      {L"18446744073709551615", true, 18446744073709551615u},
      {L"18446744073709551616", false},
      {L"+8000", false},
      {L"-1", false},
      {L" 8000", false},
      {L"8000 ", false},
      {L"80 00", false},
      {L"8000, 8000", false},
      {L"0x1f", false},
      {L"", false},
  };
  for (const auto& c : kCases) {
    uint64_t length = 7;
    // 18446744073709551615 is accepted and the next number up is refused, so the overflow check
    // sits exactly at the type's limit.
    ASSERT_EQ(c.valid, ParseContentLength(c.text, &length)) << c.text;
    EXPECT_EQ(c.valid ? c.length : 7, length) << c.text;
  }
}

}  // namespace
}  // namespace download
}  // namespace brivo
