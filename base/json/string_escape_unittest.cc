/*
 * Checks EscapeJSONString and GetQuotedJSONString against a table of inputs and their escaped
 * forms. Each case is run twice: once appended after existing text without quotes, and once in
 * quotes, comparing the return flag each time. A second test feeds every quoted result, and every
 * single byte value, to JSONReader. Every result must parse, and valid inputs must come back
 * unchanged.
 */
#include "base/json/string_escape.h"

#include <memory>
#include <string>

#include "base/json/json_reader.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// |valid| is the expected return value, false exactly when some sequence was replaced.
struct EscapeCase {
  std::string input;
  std::string expected;  // Without the quotes.
  bool valid;
};

const EscapeCase kCases[] = {
    {"", "", true},
    {"plain ASCII /~", "plain ASCII /~", true},
    {"\b\f\n\r\t", "\\b\\f\\n\\r\\t", true},
    {"\"\\", "\\\"\\\\", true},
    {"</script>", "\\u003C/script>", true},
    {"\x01\x1F\x0B\x7F", "\\u0001\\u001F\\u000B\x7F", true},
    {std::string("a\0b", 3), "a\\u0000b", true},
    {"\xE2\x80\xA8|\xE2\x80\xA9", "\\u2028|\\u2029", true},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC "
                                                  "\xF0\x9F\x98\x80",
     true},
    {"\xEF\xBF\xBD", "\xEF\xBF\xBD", true},
    // Invalid UTF-8: one U+FFFD per bad sequence.
    {"a\xFF" "b", "a\xEF\xBF\xBD" "b", false},
    {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    {"x\xC3", "x\xEF\xBF\xBD", false},
    {"\xC0\xAF", "\xEF\xBF\xBD", false},
    {"\xED\xA0\x80", "\xEF\xBF\xBD", false},
    // Noncharacters would make the reader reject the document.
    {"\xEF\xBF\xBF", "\xEF\xBF\xBD", false},
    {"\xEF\xB7\x90", "\xEF\xBF\xBD", false},
    {"\xF4\x8F\xBF\xBE", "\xEF\xBF\xBD", false},
};

TEST(StringEscapeTest, Escapes) {
  for (const EscapeCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    // Starting from "prefix:" proves the function appends to |dest| rather than overwriting it.
    std::string out = "prefix:";
    EXPECT_EQ(c.valid, EscapeJSONString(c.input, false, &out));
    EXPECT_EQ("prefix:" + c.expected, out);

    out.clear();
    EXPECT_EQ(c.valid, EscapeJSONString(c.input, true, &out));
    EXPECT_EQ("\"" + c.expected + "\"", out);
    EXPECT_EQ(out, GetQuotedJSONString(c.input));
  }
}

// Escaped text always reads back; valid text reads back unchanged.
TEST(StringEscapeTest, ReaderAcceptsEveryEscapedString) {
  for (const EscapeCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    std::unique_ptr<Value> value =
        JSONReader::Read(GetQuotedJSONString(c.input));
    ASSERT_TRUE(value);
    std::string decoded;
    ASSERT_TRUE(value->GetAsString(&decoded));
    // Invalid inputs decode to replacement characters, so only valid ones can be compared with the
    // input.
    if (c.valid) {
      EXPECT_EQ(c.input, decoded);
    }
  }

  // Every single byte value, too.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // A lone byte of 0x80 or more is never complete UTF-8, so it becomes a replacement character,
    // and its result must still parse.
    const std::string text(1, static_cast<char>(byte));
    EXPECT_TRUE(JSONReader::Read(GetQuotedJSONString(text)));
  }
}

}  // namespace
}  // namespace base
