// JSON texts, made at random and then damaged, read from bytes that end at a
// no-access page: what parses is written back, and the text written reads
// back equal.

#include <stdint.h>

#include <memory>
#include <string>

#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/strings/string_piece.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversion_utils.h"
#include "base/values.h"
#include "gtest/gtest.h"
#include "testing/fuzz_input.h"
#include "testing/fuzz_runner.h"

namespace base {
namespace {

using test::FuzzRandom;

// Fragments that MutateBytes may splice into generated text: structural characters, escape openers
// including a lone surrogate escape, comment markers, line breaks, literals, numbers past the int
// and double limits, several raw byte sequences and a NUL byte.
const test::FuzzDictionary kJsonTokens = {
    "{", "}", "[", "]", "\"", ",", ":", "\\", "\\u", "\\uD800", "\\uDC00",
    "\\x", "\\v", "/*", "*/", "//", "\n", "\r", "true", "false", "null", "-",
    "0", "e", "E+", ".", "1e999", "-1e-999", "2147483648", "-2147483649",
    "\xEF\xBB\xBF", "\xC0\x80", "\xED\xA0\x80", "\xEF\xB7\x90",
    "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", std::string(1, '\0')};

// Appends |count| random hexadecimal digits in either case.
void AppendHex(FuzzRandom* random, int count, std::string* out) {
  // sizeof minus one leaves out the terminating NUL, so only the 22 digit characters can be drawn.
  static const char kDigits[] = "0123456789abcdefABCDEF";
  for (int i = 0; i < count; ++i)
    out->push_back(kDigits[random->Below(sizeof(kDigits) - 1)]);
}

void AppendStringBody(FuzzRandom* random, std::string* out) {
  static const char* const kEscapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f",
                                         "\\n",  "\\r",  "\\t", "\\v"};
  const size_t length = random->Size(24);
  for (size_t i = 0; i < length; ++i) {
    switch (random->Below(10)) {
      case 0:
        *out += random->Pick(kEscapes);
        break;
      case 1:
        *out += "\\x";
        AppendHex(random, 2, out);
        break;
      case 2:
        *out += "\\u";
        AppendHex(random, 4, out);
        break;
      case 3:
        *out += "\\uD83D\\uDE00";
        break;
      case 4: {
        // Any code point, as UTF-8: surrogates and non-characters included.
        const uint32_t limits[] = {0x800, 0x10000, 0x110000};
        WriteUnicodeCharacter(0x80 + random->Below(random->Pick(limits) - 0x80),
                              out);
        break;
      }
      case 5:
        out->push_back(static_cast<char>(1 + random->Below(0x1F)));
        break;
      default:
        // Printable ASCII without the quote and the backslash.
        char c = static_cast<char>(0x20 + random->Below(0x5F));
        // Quote and backslash become 'q' so that these plain characters can never close the string
        // or start an escape.
        out->push_back(c == '"' || c == '\\' ? 'q' : c);
    }
  }
}

// Half the time picks a fixed number at an int or double edge; otherwise builds one from an
// optional sign, an integer whose size varies with a random shift, an optional fraction and an
// optional exponent.
void AppendNumber(FuzzRandom* random, std::string* out) {
  static const char* const kNumbers[] = {
      "0", "-0", "2147483647", "-2147483648", "2147483648", "-2147483649",
      "0.5e-3", "1E+2", "4.9e-324", "1e308", "1.7976931348623157e308", "1e309",
      "0.1", "-1.5", "1e-400", "123456789012345678901234567890"};
  if (random->OneIn(2)) {
    *out += random->Pick(kNumbers);
    return;
  }
  if (random->OneIn(3))
    *out += '-';
  *out += std::to_string(random->Next() >> random->Below(32));
  if (random->OneIn(3)) {
    *out += '.';
    *out += std::to_string(random->Below(100000));
  }
  if (random->OneIn(4)) {
    *out += random->OneIn(2) ? "e" : "E-";
    *out += std::to_string(random->Below(400));
  }
}

// Inserts white space or a comment one time in three, so comments can appear between any two
// tokens.
void AppendSpace(FuzzRandom* random, std::string* out) {
  static const char* const kSpaces[] = {
      " ", "\t", "\n", "\r\n", "\r", "  ", "/* c */", "// c\n", "/**/\n "};
  if (random->OneIn(3))
    *out += random->Pick(kSpaces);
}

void AppendValue(FuzzRandom* random, int depth, std::string* out) {
  AppendSpace(random, out);
  // Beyond depth 6 only kinds 0 to 4, all scalars, can be drawn, which ends the recursion; at
  // lower depths containers come up three times in eight.
  const uint32_t kind = depth > 6 ? random->Below(5) : random->Below(8);
  switch (kind) {
    case 0: {
      static const char* const kLiterals[] = {"null", "true", "false"};
      *out += random->Pick(kLiterals);
      break;
    }
    case 1:
    case 2:
      AppendNumber(random, out);
      break;
    case 3:
    case 4:
      *out += '"';
      AppendStringBody(random, out);
      *out += '"';
      break;
    case 5:
    case 6:
    case 7: {
      // Kind 5 makes an array, kinds 6 and 7 an object.
      const bool object = kind != 5;
      *out += object ? '{' : '[';
      const size_t count = random->Size(5);
      for (size_t i = 0; i < count; ++i) {
        if (i)
          *out += ',';
        if (object) {
          AppendSpace(random, out);
          *out += '"';
          // One key in four is the same fixed text, which gives repeated keys within an object and
          // a key containing a dot.
          if (random->OneIn(4))
            *out += "dup.key";  // Repeated keys and keys with dots.
          else
            AppendStringBody(random, out);
          *out += '"';
          AppendSpace(random, out);
          *out += ':';
        }
        AppendValue(random, depth + 1, out);
      }
      // A trailing comma is added only after at least one element, so an empty container never
      // holds a lone comma.
      if (count && random->OneIn(8))
        *out += ',';  // Trailing comma.
      AppendSpace(random, out);
      *out += object ? '}' : ']';
      break;
    }
  }
  AppendSpace(random, out);
}

std::string MakeJsonText(FuzzRandom* random) {
  std::string text;
  // One text in ten starts with the three bytes that the parser skips as a byte order mark.
  if (random->OneIn(10))
    text += "\xEF\xBB\xBF";
  // Wraps a value in 95 plus a random number of bracket pairs; starting the inner value at depth 7
  // keeps it a scalar.
  if (random->OneIn(20)) {
    // Around the nesting limit.
    const size_t depth = 95 + random->Below(10);
    text += std::string(depth, '[');
    AppendValue(random, 7, &text);
    text += std::string(depth, ']');
  } else {
    AppendValue(random, 0, &text);
  }
  // Two texts in three are damaged before checking, so the error paths are exercised as well as
  // valid text.
  if (!random->OneIn(3))
    test::MutateBytes(random, kJsonTokens, &text);
  return text;
}

// Empty when |text| written by the reader's own rules reads back as |value|.
std::string CheckWrittenForm(const Value& value, int options) {
  // Three checks in order: the writer accepts the value, the strict reader reads its output back
  // equal, and writing the reread value reproduces the same text byte for byte.
  std::string written;
  if (!JSONWriter::WriteWithOptions(value, options, &written))
    return StringPrintf("writing with options %d failed", options);
  int code = 0;
  std::string message;
  std::unique_ptr<Value> reread =
      JSONReader::ReadAndReturnError(written, JSON_PARSE_RFC, &code, &message);
  if (!reread)
    return "the written text does not read back: " + message + "\n" + written;
  if (!reread->Equals(&value))
    return "the written text reads back different:\n" + written;
  std::string rewritten;
  JSONWriter::WriteWithOptions(*reread, options, &rewritten);
  if (rewritten != written)
    return "writing again gives other text:\n" + written + "\n" + rewritten;
  return std::string();
}

std::string CheckJsonRoundTrip(const std::string& input) {
  // The input is copied so that its last byte sits just before an inaccessible page, making any
  // read past the end by the parser fault.
  const test::GuardedBytes bytes(input);
  const StringPiece text(bytes.data(), bytes.size());

  std::unique_ptr<Value> values[2];
  int codes[2];
  const int kOptions[2] = {JSON_PARSE_RFC, JSON_ALLOW_TRAILING_COMMAS};
  // Each text is read strictly and then with trailing commas allowed; a failure must carry a code
  // inside the enum's range, a line and column of at least 1, and exactly the message
  // FormatErrorMessage builds from them.
  for (int i = 0; i < 2; ++i) {
    std::string message;
    int line = 0;
    int column = 0;
    codes[i] = JSONReader::JSON_NO_ERROR;
    values[i] = JSONReader::ReadAndReturnError(text, kOptions[i], &codes[i],
                                               &message, &line, &column);
    if (values[i])
      continue;
    if (codes[i] <= JSONReader::JSON_NO_ERROR ||
        codes[i] >= JSONReader::JSON_PARSE_ERROR_COUNT || line < 1 ||
        column < 1 ||
        message != JSONReader::FormatErrorMessage(
                       line, column,
                       static_cast<JSONReader::JsonParseError>(codes[i]))) {
      return StringPrintf("error %d at line %d, column %d: ", codes[i], line,
                          column) +
             message;
    }
  }

  // Allowing trailing commas may only widen what is accepted: whatever the strict read accepts
  // must read the same with the option.
  if (values[0] && (!values[1] || !values[1]->Equals(values[0].get())))
    return "strict reading accepts what trailing commas change";
  // When only the lenient read succeeds, the strict failure must be the trailing-comma error and
  // no other.
  if (!values[0] && values[1] && codes[0] != JSONReader::JSON_TRAILING_COMMA) {
    return StringPrintf("only the trailing-comma option reads it; error %d",
                        codes[0]);
  }
  if (!values[1])
    return std::string();

  // Only the lenient result is written, compact first and then pretty-printed; the first problem
  // found is returned, and an empty string means the input passed.
  std::string problem = CheckWrittenForm(*values[1], 0);
  if (problem.empty())
    problem = CheckWrittenForm(*values[1], JSONWriter::OPTIONS_PRETTY_PRINT);
  return problem;
}

TEST(JsonFuzzTest, WhatParsesIsWrittenAndReadsBackEqual) {
  // Feeds texts from MakeJsonText to CheckJsonRoundTrip, whose non-empty result describes what
  // went wrong.
  test::ExpectFuzzTargetHolds(
      test::FuzzTarget(0x4A534F4E, 40000, &MakeJsonText, &CheckJsonRoundTrip));
}

}  // namespace
}  // namespace base
