/*
 * Tests JSONReader through its static and instance entry points. Valid documents are checked
 * against their compact form from JSONWriter, and invalid ones against the exact error code, line,
 * column and formatted message. Further tests cover number typing, string decoding, literal
 * dictionary keys, the nesting limit, and whether parsed strings survive the input. The two case
 * tables are reused by a Windows guard-page test that places each input, and every prefix of two
 * longer documents, at the very end of a readable page, so any read past the input faults.
 */
#include "base/json/json_reader.h"

#include <windows.h>

#include <string.h>

#include <memory>
#include <string>

#include "base/json/json_writer.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Holds text at the very end of a committed page that is followed by an
// inaccessible page, so that any read past the end of the text faults.
class GuardedText {
 public:
  // data_pages is size_ / page + 1, which always leaves room for the text and gives at least one
  // page. With a 4096-byte page, 0 bytes need 1 page and 4096 bytes need 2.
  explicit GuardedText(const std::string& text) : size_(text.size()) {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t data_pages = size_ / page + 1;
    // The data pages and one extra page are reserved in one region, so the guard page directly
    // follows the text.
    region_ = static_cast<char*>(::VirtualAlloc(
        nullptr, (data_pages + 1) * page, MEM_RESERVE | MEM_COMMIT,
        PAGE_READWRITE));
    DWORD old_protection = 0;
    // ok() is true only when both the allocation and the protection change succeeded; the test
    // asserts it before parsing.
    guard_ok_ = region_ &&
                ::VirtualProtect(region_ + data_pages * page, page,
                                 PAGE_NOACCESS, &old_protection);
    if (region_) {
      // The text ends exactly at the guard page boundary. For empty text, data_ is the boundary
      // itself and piece() is empty.
      data_ = region_ + data_pages * page - size_;
      memcpy(data_, text.data(), size_);
    }
  }
  ~GuardedText() {
    // With MEM_RELEASE the size must be 0 and the address must be the base returned by
    // VirtualAlloc.
    if (region_)
      ::VirtualFree(region_, 0, MEM_RELEASE);
  }

  bool ok() const { return guard_ok_; }
  // The piece is not NUL-terminated: the byte after its last one lies in the inaccessible page.
  StringPiece piece() const { return StringPiece(data_, size_); }

 private:
  char* region_ = nullptr;
  char* data_ = nullptr;
  size_t size_;
  bool guard_ok_ = false;
};

std::string Compact(const Value& value) {
  std::string json;
  // EXPECT rather than ASSERT, so a write failure is recorded and whatever was written is still
  // returned for comparison.
  EXPECT_TRUE(JSONWriter::Write(value, &json));
  return json;
}

// Documents that parse, shown by their compact form.
struct ValidCase {
  const char* input;
  int options;
  const char* expected;
};

// The expected strings are in the writer's form: dictionary keys come out sorted and doubles keep
// a decimal point. Thus "-0" becomes integer 0 while "-0.0" stays a double, and 2147483648, one
// past the largest 32-bit integer, prints as 2147483648.0.
const ValidCase kValidCases[] = {
    {"null", 0, "null"},
    {"true", 0, "true"},
    {"false", 0, "false"},
    {"0", 0, "0"},
    {"-0", 0, "0"},  // Fits an integer.
    {"42", 0, "42"},
    {"2147483647", 0, "2147483647"},
    {"-2147483648", 0, "-2147483648"},
    {"2147483648", 0, "2147483648.0"},  // Too big for an integer.
    {"-2147483649", 0, "-2147483649.0"},
    {"1.0", 0, "1.0"},
    {"-0.0", 0, "-0.0"},
    {"0.5e-3", 0, "0.0005"},
    {"1E2", 0, "100.0"},
    {"1e+2", 0, "100.0"},
    {"12.5e-1", 0, "1.25"},
    {"123456789012345678901234567890", 0, "1.2345678901234568e+29"},
    {"1e-400", 0, "0.0"},    // Underflow is finite.
    {"5e-324", 0, "5e-324"},  // Subnormal.
    {"1.7976931348623157e308", 0, "1.7976931348623157e+308"},
    {"\"\"", 0, "\"\""},
    {"[]", 0, "[]"},
    {"{}", 0, "{}"},
    {"[[[]]]", 0, "[[[]]]"},
    {" \t\r\n[ 1 ,\t2\r\n]\r\n ", 0, "[1,2]"},
    {"{\"b\":1,\"a\":[true,null]}", 0, "{\"a\":[true,null],\"b\":1}"},
    {"{\"a\":1,\"a\":2}", 0, "{\"a\":2}"},  // The last one wins.
    {"[1,]", JSON_ALLOW_TRAILING_COMMAS, "[1]"},
    {"{\"a\":1 , }", JSON_ALLOW_TRAILING_COMMAS, "{\"a\":1}"},
    {"[1]", JSON_DETACHABLE_CHILDREN, "[1]"},
    // Comments.
    {"// leading\n[1, /* inside */ 2] // trailing", 0, "[1,2]"},
    {"/**/1/**/", 0, "1"},
    {"[1 /* spans\r\n lines */ ,2]", 0, "[1,2]"},
    {"{\"a\" /*k*/ : /*v*/ 1}", 0, "{\"a\":1}"},
    {"[1]//", 0, "[1]"},
    // Byte order mark.
    {"\xEF\xBB\xBF{\"a\":1}", 0, "{\"a\":1}"},
    {"\xEF\xBB\xBF 7", 0, "7"},
};

TEST(JSONReaderTest, ValidDocuments) {
  for (const ValidCase& c : kValidCases) {
    // Labels every failure with the input of the case that produced it.
    SCOPED_TRACE(c.input);
    int error_code = -1;
    std::string error_message;
    std::unique_ptr<Value> root = JSONReader::ReadAndReturnError(
        c.input, c.options, &error_code, &error_message);
    // ASSERT returns from the whole test at the first failing case, printing the parser's message.
    ASSERT_TRUE(root) << error_message;
    EXPECT_EQ(c.expected, Compact(*root));
  }
}

// A fraction or exponent gives a double even when the value is whole, as "1.0" and "1e0" show.
// Only integer text within 32 bits gives an integer.
TEST(JSONReaderTest, NumberTypes) {
  struct {
    const char* input;
    Value::Type type;
  } const cases[] = {
      {"0", Value::TYPE_INTEGER},           {"-0", Value::TYPE_INTEGER},
      {"-2147483648", Value::TYPE_INTEGER}, {"2147483648", Value::TYPE_DOUBLE},
      {"1.0", Value::TYPE_DOUBLE},          {"1e0", Value::TYPE_DOUBLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::unique_ptr<Value> value = JSONReader::Read(c.input);
    ASSERT_TRUE(value);
    EXPECT_EQ(c.type, value->GetType());
  }
}

// String contents after decoding.
struct StringCase {
  const char* input;
  std::string expected;
};

// Besides the standard escapes this covers the extensions \v and \xHH, a surrogate pair joined
// into a single four-byte sequence, and raw UTF-8 passed through unchanged.
TEST(JSONReaderTest, StringDecoding) {
  const StringCase cases[] = {
      {"\"plain\"", "plain"},
      {"\"\\\"\\/\\\\\"", "\"/\\"},
      {"\"\\b\\f\\n\\r\\t\\v\"", "\b\f\n\r\t\v"},
      {"\"\\x41\\x7a\"", "Az"},
      {"\"\\xE9\"", "\xC3\xA9"},  // A code point above 127, as UTF-8.
      {"\"\\x00\"", std::string("\0", 1)},
      {"\"\\u0000\"", std::string("\0", 1)},
      {"\"\\u00e9\\u00E9\"", "\xC3\xA9\xC3\xA9"},
      {"\"\\u20AC\"", "\xE2\x82\xAC"},
      {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},  // Surrogate pair.
      {"\"\\uDBFF\\uDFFD\"", "\xF4\x8F\xBF\xBD"},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"\"\xEF\xBF\xBD\"", "\xEF\xBF\xBD"},
      // Control characters are taken as they are.
      {"\"a\x01\tb\nc\"", "a\x01\tb\nc"},
      {"\"a.b\"", "a.b"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.input);
    std::unique_ptr<Value> value = JSONReader::Read(c.input);
    ASSERT_TRUE(value);
    std::string decoded;
    ASSERT_TRUE(value->GetAsString(&decoded));
    EXPECT_EQ(c.expected, decoded);
  }

  // A raw NUL inside a string.
  std::unique_ptr<Value> value =
      JSONReader::Read(StringPiece("\"a\0b\"", 5));
  std::string decoded;
  // The && keeps GetAsString from being called on a null result.
  ASSERT_TRUE(value && value->GetAsString(&decoded));
  EXPECT_EQ(std::string("a\0b", 3), decoded);
}

// Both "a.b" and "a" are stored as keys. The lookup without path expansion finds the literal "a.b"
// key and its 1. GetInteger splits on the dot and reaches the nested "b", whose value is 2.
TEST(JSONReaderTest, KeysAreLiteral) {
  std::unique_ptr<Value> root = JSONReader::Read("{\"a.b\":1,\"a\":{\"b\":2}}");
  DictionaryValue* dict = nullptr;
  ASSERT_TRUE(root && root->GetAsDictionary(&dict));
  int value = 0;
  EXPECT_TRUE(dict->GetIntegerWithoutPathExpansion("a.b", &value));
  EXPECT_EQ(1, value);
  EXPECT_TRUE(dict->GetInteger("a.b", &value));
  EXPECT_EQ(2, value);
}

// Documents that fail, with the code and the position (1-based) reported.
struct ErrorCase {
  std::string input;
  int options;
  JSONReader::JsonParseError code;
  int line;
  int column;
};

// Line and column count from 1 at the byte where the error was found. The trailing-comma error
// points at the comma, as in "[1,]" at column 3. An error at the end of input points one past the
// last byte, so "[" gives column 2 and "  " gives column 3.
const ErrorCase kErrorCases[] = {
    // Empty and unexpected tokens.
    {"", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 1},
    {"  ", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 3},
    {"[", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 2},
    {"[,1]", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 2},
    {"[1,,2]", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 4},
    {"{\"a\":}", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 6},
    {".5", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 1},
    {"+1", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 1},
    {"True", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 1},
    {"'a'", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 1},
    {"/* unterminated", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 1},
    {"/ 1", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 1},
    {std::string("[\0]", 3), 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 2},
    {"[\xEF\xBB\xBF]", 0, JSONReader::JSON_UNEXPECTED_TOKEN, 1, 2},
    // Trailing commas.
    {"[1,]", 0, JSONReader::JSON_TRAILING_COMMA, 1, 3},
    {"[1, ]", JSON_DETACHABLE_CHILDREN, JSONReader::JSON_TRAILING_COMMA, 1, 3},
    {"{\"a\":1,}", 0, JSONReader::JSON_TRAILING_COMMA, 1, 7},
    {"[,]", JSON_ALLOW_TRAILING_COMMAS, JSONReader::JSON_UNEXPECTED_TOKEN, 1,
     2},
    // Keys and separators.
    {"{a:1}", 0, JSONReader::JSON_UNQUOTED_DICTIONARY_KEY, 1, 2},
    {"{1:1}", 0, JSONReader::JSON_UNQUOTED_DICTIONARY_KEY, 1, 2},
    {"{,}", 0, JSONReader::JSON_UNQUOTED_DICTIONARY_KEY, 1, 2},
    {"{", 0, JSONReader::JSON_UNQUOTED_DICTIONARY_KEY, 1, 2},
    {"{\"a\" 1}", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 6},
    {"{\"a\"", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 5},
    {"{\"a\":1 \"b\":2}", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 8},
    {"{\"a\":1", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 7},
    {"[true false]", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 7},
    {"[1", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    {"[1:2]", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    // Numbers.
    {"01", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 2},
    {"-01", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    {"1.", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    {"1.e5", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    {"-", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 2},
    {"-a", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 2},
    {"1e", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    {"1e+", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 4},
    {"1 2", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    {"[1x]", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 3},
    {"0x10", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 2},
    {"1e400", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 1},
    {"[-1e400]", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 2},
    {"1" + std::string(400, '0'), 0, JSONReader::JSON_SYNTAX_ERROR, 1, 1},
    // Literals.
    {"tru", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 1},
    {"[nul]", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 2},
    {"fals", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 1},
    // Strings.
    {"\"abc", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 5},
    {"\"abc\\", 0, JSONReader::JSON_SYNTAX_ERROR, 1, 6},
    {"[\"a\\q\"]", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 4},
    {"\"\\'\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\x4\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\xG0\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\u12\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\u12", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\u12G4\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\U0041\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uD800\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uD800\\u0041\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uD800\\uD800\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uD800x\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uDC00\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uFFFF\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uFDD0\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\\uD83F\\uDFFF\"", 0, JSONReader::JSON_INVALID_ESCAPE, 1, 2},
    {"\"\xFF\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"ab\x80\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 4},
    {"\"\xC3\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xC3", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xE2\x82", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xC0\xAF\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xED\xA0\x80\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xEF\xBF\xBF\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xEF\xB7\x90\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xF0\x9F\xBF\xBE\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xF4\x90\x80\x80\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 2},
    {"\"\xF8\x88\x80\x80\x80\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1,
     2},
    {"{\"k\xFF\":1}", 0, JSONReader::JSON_UNSUPPORTED_ENCODING, 1, 4},
    // Data after the root.
    {"[1] x", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT, 1, 5},
    {"{}}", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT, 1, 3},
    {"\"a\" \"b\"", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT, 1, 5},
    {"null,", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT, 1, 5},
    {"truex", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT, 1, 5},
    {"[1] /* open", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT, 1, 5},
    {std::string("[1]\0", 4), 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT,
     1, 4},
    // Positions: "\n", "\r" and "\r\n" each end one line; a byte order mark
    // does not count.
    {"[\n1,\r\n2,\r3 4]", 0, JSONReader::JSON_SYNTAX_ERROR, 4, 3},
    {"[1,\n\n  ]", 0, JSONReader::JSON_TRAILING_COMMA, 1, 3},
    {"{\n  \"a\": 1,\n  b: 2\n}", 0, JSONReader::JSON_UNQUOTED_DICTIONARY_KEY,
     3, 3},
    {"/* one\n two */ [\"\\q\"]", 0, JSONReader::JSON_INVALID_ESCAPE, 2, 11},
    {"\xEF\xBB\xBF[1,]", 0, JSONReader::JSON_TRAILING_COMMA, 1, 3},
};

// For every case, the code, the position and the exact message must match, and the plain static
// Read with the same options must fail as well.
TEST(JSONReaderTest, Errors) {
  for (const ErrorCase& c : kErrorCases) {
    // PrintToString shows NULs and bytes above 127 readably in the trace.
    SCOPED_TRACE(testing::PrintToString(c.input));
    // Starts at -1 rather than 0, so an output left unwritten cannot pass for a real code.
    int error_code = -1;
    std::string error_message;
    int line = -1;
    int column = -1;
    std::unique_ptr<Value> root = JSONReader::ReadAndReturnError(
        c.input, c.options, &error_code, &error_message, &line, &column);
    EXPECT_FALSE(root);
    EXPECT_EQ(c.code, error_code);
    EXPECT_EQ(c.line, line);
    EXPECT_EQ(c.column, column);
    // The message must equal the formatted form of the expected code and position. For "[1,]" that
    // is "Line: 1, column: 3, Trailing comma not allowed.".
    EXPECT_EQ(JSONReader::FormatErrorMessage(
                  c.line, c.column,
                  static_cast<JSONReader::JsonParseError>(c.code)),
              error_message);
    // The error must not depend on which entry point is used.
    EXPECT_FALSE(JSONReader::Read(c.input, c.options));
  }
}

TEST(JSONReaderTest, ErrorMessages) {
  struct {
    JSONReader::JsonParseError code;
    const char* message;
  } const cases[] = {
      {JSONReader::JSON_NO_ERROR, ""},
      {JSONReader::JSON_INVALID_ESCAPE, "Invalid escape sequence."},
      {JSONReader::JSON_SYNTAX_ERROR, "Syntax error."},
      {JSONReader::JSON_UNEXPECTED_TOKEN, "Unexpected token."},
      {JSONReader::JSON_TRAILING_COMMA, "Trailing comma not allowed."},
      {JSONReader::JSON_TOO_MUCH_NESTING, "Too much nesting."},
      {JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT,
       "Unexpected data after root element."},
      {JSONReader::JSON_UNSUPPORTED_ENCODING,
       "Unsupported encoding. JSON must be UTF-8."},
      {JSONReader::JSON_UNQUOTED_DICTIONARY_KEY,
       "Dictionary keys must be quoted."},
  };
  // Each code's text is checked both on its own and through FormatErrorMessage with position 0, 0,
  // which must add nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.message, JSONReader::ErrorCodeToString(c.code));
    // Without a position: the message alone.
    EXPECT_EQ(c.message, JSONReader::FormatErrorMessage(0, 0, c.code));
  }
  EXPECT_EQ("Line: 12, column: 7, Syntax error.",
            JSONReader::FormatErrorMessage(12, 7,
                                           JSONReader::JSON_SYNTAX_ERROR));
  // Even with a position, no error gives an empty message.
  EXPECT_EQ("", JSONReader::FormatErrorMessage(3, 4,
                                               JSONReader::JSON_NO_ERROR));

  int code = 0;
  std::string message;
  // Leaving out the line and column outputs still gives a message carrying the position.
  EXPECT_FALSE(JSONReader::ReadAndReturnError("[1,]", 0, &code, &message));
  EXPECT_EQ("Line: 1, column: 3, Trailing comma not allowed.", message);

  // The instance keeps its last error.
  JSONReader reader;
  // The instance keeps the last error, so its accessors and GetErrorMessage can be read after the
  // call.
  EXPECT_FALSE(reader.ReadToValue("{\"a\" 1}"));
  EXPECT_EQ(JSONReader::JSON_SYNTAX_ERROR, reader.error_code());
  EXPECT_EQ("Line: 1, column: 6, Syntax error.", reader.GetErrorMessage());
  // A later success overwrites the error state, so both the code and the message are cleared.
  EXPECT_TRUE(reader.ReadToValue("{}"));
  EXPECT_EQ(JSONReader::JSON_NO_ERROR, reader.error_code());
  EXPECT_EQ("", reader.GetErrorMessage());
}

// Each kind adds one level per opening, one array or one single-key object. Ninety-nine levels
// parse, and one more, reaching kStackMaxDepth of 100, is refused.
TEST(JSONReaderTest, NestingLimit) {
  struct {
    const char* open;
    const char* close;
  } const kinds[] = {{"[", "]"}, {"{\"k\":", "}"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.open);
    std::string allowed;
    for (int i = 0; i < 99; ++i)
      allowed += kind.open;
    allowed += "1";
    for (int i = 0; i < 99; ++i)
      allowed += kind.close;
    EXPECT_TRUE(JSONReader::Read(allowed));

    // Wrapping the allowed document once more gives exactly 100 levels.
    std::string too_deep = kind.open + allowed + kind.close;
    int code = 0;
    std::string message;
    EXPECT_FALSE(JSONReader::ReadAndReturnError(too_deep, 0, &code, &message));
    EXPECT_EQ(JSONReader::JSON_TOO_MUCH_NESTING, code);
  }

  // Depth counts nesting, not the number of containers.
  std::string wide = "[";
  // Five hundred siblings, each only two deep, make more than a thousand containers but a depth of
  // three, so only nesting counts against the limit.
  for (int i = 0; i < 500; ++i)
    wide += "[[]],";
  wide += "[]]";
  EXPECT_TRUE(JSONReader::Read(wide));

  // Far too deep: refused quickly, without exhausting the stack.
  int code = 0;
  // A million '[' with no message output: the outputs are optional, and the parse must stop at the
  // limit instead of recursing a million times.
  EXPECT_FALSE(JSONReader::ReadAndReturnError(std::string(1000000, '['), 0,
                                              &code, nullptr));
  EXPECT_EQ(JSONReader::JSON_TOO_MUCH_NESTING, code);
}

// Parts of the result are kept after both the input string and the root are gone, so their strings
// must be copies of their own.
TEST(JSONReaderTest, ResultOwnsItsStrings) {
  std::unique_ptr<Value> child;
  {
    std::string input = "{\"outer\":{\"inner\":[\"kept text\"]}}";
    std::unique_ptr<Value> root = JSONReader::Read(input);
    DictionaryValue* dict = nullptr;
    ASSERT_TRUE(root && root->GetAsDictionary(&dict));
    // The dotted path reaches the inner list, and Remove hands it over to child, detached from the
    // tree.
    ASSERT_TRUE(dict->Remove("outer.inner", &child));
    // The text is overwritten before the scope ends, so a string that still pointed into the input
    // would read 'X's even if the memory was not yet freed.
    input.assign(input.size(), 'X');
  }
  ListValue* list = nullptr;
  ASSERT_TRUE(child->GetAsList(&list));
  std::string text;
  ASSERT_TRUE(list->GetString(0, &text));
  EXPECT_EQ("kept text", text);

  // Swapping the contents of a parsed root out.
  DictionaryValue target;
  {
    std::string input = "{\"key\":\"swapped text\"}";
    std::unique_ptr<Value> root =
        JSONReader::Read(input, JSON_DETACHABLE_CHILDREN);
    DictionaryValue* dict = nullptr;
    ASSERT_TRUE(root && root->GetAsDictionary(&dict));
    // Swap moves the contents into target; the emptied root is then destroyed at the end of the
    // scope.
    dict->Swap(&target);
    input.assign(input.size(), 'X');
  }
  EXPECT_TRUE(target.GetString("key", &text));
  EXPECT_EQ("swapped text", text);
}

// Every document of the tables above, and every prefix of a few documents,
// parsed from the very end of a readable page: the reader must never read
// past its input.
TEST(JSONReaderTest, NeverReadsPastTheInput) {
  // The inputs are every document of both tables, plus every prefix of the two documents below.
  std::vector<std::string> inputs;
  for (const ValidCase& c : kValidCases)
    inputs.push_back(c.input);
  for (const ErrorCase& c : kErrorCases)
    inputs.push_back(c.input);
  const char* const documents[] = {
      "\xEF\xBB\xBF{\"a\": [1, -2.5e+3, true, false, null], \"b\\u00e9\": "
      "\"\\uD83D\\uDE00\\x41\\n\xC3\xA9\xF0\x9F\x98\x80\"} // c\n/* d */",
      "[0.5E-3,-0,\"\\\\\",{}]",
  };
  for (const char* document : documents) {
    const std::string text = document;
    // Lengths from 0 to the full size, both included, cut the document inside escapes, multibyte
    // sequences, comments, literals and numbers.
    for (size_t length = 0; length <= text.size(); ++length)
      inputs.push_back(text.substr(0, length));
  }

  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    GuardedText guarded(input);
    // Without the guard a run could pass without testing anything, so the test stops here.
    ASSERT_TRUE(guarded.ok());
    int code = 0;
    std::string message;
    // The result is ignored. A read past the input hits the PAGE_NOACCESS page and faults, which
    // fails the test.
    JSONReader::ReadAndReturnError(guarded.piece(), 0, &code, &message);
  }
}

}  // namespace
}  // namespace base
