/*
 * Tests the resume helpers case by case: which of ETag and Last-Modified becomes the validator,
 * the exact header text for a small offset and one past 32 bits, and which characters count as
 * plain.
 */
#include "desktop/common/download/resume_request.h"

#include "gtest/gtest.h"

namespace brivo {
namespace download {
namespace {

TEST(ResumeRequestTest, TheStrongETagElseTheLastModifiedProvesTheVersion) {
  const std::wstring kDate = L"Wed, 01 Jan 2025 00:00:00 GMT";
  // A weak or non-plain ETag falls back to the Last-Modified, which must itself be plain, else the
  // expected validator is empty; a plain strong ETag wins even when the Last-Modified holds a
  // newline.
  const struct {
    std::wstring etag;
    std::wstring last_modified;
    std::wstring validator;
  } kCases[] = {
      {L"\"v1\"", kDate, L"\"v1\""},
      {L"", kDate, kDate},
      {L"W/\"v1\"", kDate, kDate},
      {L"W/\"v1\"", L"", L""},
      // A value that would end the header line is never sent back.
      {L"\"v1\"\r\nX-Evil: 1", kDate, kDate},
      {L"\"v1\"", L"Wed\n", L"\"v1\""},
      {L"\"v\x00e9\"", L"Wed\n", L""},
      {L"", L"", L""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.validator, ResumeValidator(c.etag, c.last_modified))
        << c.etag << " " << c.last_modified;
  }
}

TEST(ResumeRequestTest, AsksForTheRestOfThatVersionOnly) {
  EXPECT_EQ(L"Range: bytes=3000-\r\nIf-Range: \"v1\"",
            ResumeHeaders(3000, L"\"v1\""));
  // This offset is above 2^32, so the expected text checks that every digit of the uint64_t
  // survives std::to_wstring.
  EXPECT_EQ(L"Range: bytes=107374182400-\r\nIf-Range: \"v1\"",
            ResumeHeaders(107374182400, L"\"v1\""));
  // Nothing to resume: the body starts again.
  EXPECT_EQ(L"", ResumeHeaders(0, L"\"v1\""));
  EXPECT_EQ(L"", ResumeHeaders(3000, L""));
}

TEST(ResumeRequestTest, PlainHeaderValuesArePrintableAscii) {
  EXPECT_TRUE(IsPlainHeaderValue(L"\"abc\" ~!"));
  EXPECT_TRUE(IsPlainHeaderValue(L""));
  EXPECT_FALSE(IsPlainHeaderValue(L"a\rb"));
  EXPECT_FALSE(IsPlainHeaderValue(L"a\x7f"));
  // The hex escape takes all four digits, so this is one wide character, 0x100, above the 0x7e
  // limit.
  EXPECT_FALSE(IsPlainHeaderValue(L"\x0100"));
}

}  // namespace
}  // namespace download
}  // namespace brivo
