/*
 * JSONReader is a thin front over internal::JSONParser. Each parsing call builds a fresh parser
 * with the reader's options, parses once, and then copies the parser's error code, line and column
 * wherever they are wanted. Static Read returns only the value. ReadToValue keeps the error in the
 * instance. ReadAndReturnError goes through ReadToValue and hands the error to optional outputs.
 * Messages are built from the code alone by ErrorCodeToString, and FormatErrorMessage adds the
 * position in front.
 */
#include "base/json/json_reader.h"

#include "base/json/json_parser.h"
#include "base/strings/stringprintf.h"
#include "base/values.h"

namespace base {

const char JSONReader::kInvalidEscape[] = "Invalid escape sequence.";
const char JSONReader::kSyntaxError[] = "Syntax error.";
const char JSONReader::kUnexpectedToken[] = "Unexpected token.";
const char JSONReader::kTrailingComma[] = "Trailing comma not allowed.";
const char JSONReader::kTooMuchNesting[] = "Too much nesting.";
const char JSONReader::kUnexpectedDataAfterRoot[] =
    "Unexpected data after root element.";
const char JSONReader::kUnsupportedEncoding[] =
    "Unsupported encoding. JSON must be UTF-8.";
const char JSONReader::kUnquotedDictionaryKey[] =
    "Dictionary keys must be quoted.";

// Out-of-class definition of the constant initialized in the header, needed wherever it is
// odr-used, for example when bound to a const reference.
const int JSONReader::kStackMaxDepth;

JSONReader::JSONReader(int options)
    : options_(options),
      error_code_(JSON_NO_ERROR),
      error_line_(0),
      error_column_(0) {}

JSONReader::~JSONReader() {}

// static
std::unique_ptr<Value> JSONReader::Read(StringPiece json) {
  // Options 0 is JSON_PARSE_RFC, so no trailing commas are accepted.
  return Read(json, JSON_PARSE_RFC);
}

// static
std::unique_ptr<Value> JSONReader::Read(StringPiece json, int options) {
  // A new parser per call, because a parser's Parse may be called only once.
  internal::JSONParser parser(options);
  return parser.Parse(json);
}

// static
std::unique_ptr<Value> JSONReader::ReadAndReturnError(
    StringPiece json,
    int options,
    int* error_code_out,
    std::string* error_msg_out,
    int* error_line_out,
    int* error_column_out) {
  JSONReader reader(options);
  std::unique_ptr<Value> root = reader.ReadToValue(json);
  // On success none of the outputs are written, so they keep whatever the caller put in them.
  if (root)
    return root;

  if (error_code_out)
    *error_code_out = reader.error_code();
  if (error_msg_out)
    *error_msg_out = reader.GetErrorMessage();
  if (error_line_out)
    *error_line_out = reader.error_line();
  if (error_column_out)
    *error_column_out = reader.error_column();
  return nullptr;
}

// static
std::string JSONReader::ErrorCodeToString(JsonParseError error_code) {
  switch (error_code) {
    case JSON_NO_ERROR:
      return std::string();
    case JSON_INVALID_ESCAPE:
      return kInvalidEscape;
    case JSON_SYNTAX_ERROR:
      return kSyntaxError;
    case JSON_UNEXPECTED_TOKEN:
      return kUnexpectedToken;
    case JSON_TRAILING_COMMA:
      return kTrailingComma;
    case JSON_TOO_MUCH_NESTING:
      return kTooMuchNesting;
    case JSON_UNEXPECTED_DATA_AFTER_ROOT:
      return kUnexpectedDataAfterRoot;
    case JSON_UNSUPPORTED_ENCODING:
      return kUnsupportedEncoding;
    case JSON_UNQUOTED_DICTIONARY_KEY:
      return kUnquotedDictionaryKey;
    // The count is not an error; it falls out of the switch to the same empty result as any value
    // outside the enum.
    case JSON_PARSE_ERROR_COUNT:
      break;
  }
  return std::string();
}

std::unique_ptr<Value> JSONReader::ReadToValue(StringPiece json) {
  // All three error fields are overwritten on every call, so a success after a failure clears the
  // earlier error, as the ErrorMessages test checks.
  internal::JSONParser parser(options_);
  std::unique_ptr<Value> root = parser.Parse(json);
  error_code_ = parser.error_code();
  error_line_ = parser.error_line();
  error_column_ = parser.error_column();
  return root;
}

std::string JSONReader::GetErrorMessage() const {
  return FormatErrorMessage(error_line_, error_column_, error_code_);
}

// static
std::string JSONReader::FormatErrorMessage(int line,
                                           int column,
                                           JsonParseError error_code) {
  const std::string description = ErrorCodeToString(error_code);
  // No message (no error, or an unknown code) gives an empty result whatever the position.
  if (description.empty())
    return description;
  // A position of 0, 0 means none is known. Otherwise, for example, (12, 7, JSON_SYNTAX_ERROR)
  // gives "Line: 12, column: 7, Syntax error.".
  if (line == 0 && column == 0)
    return description;
  return StringPrintf("Line: %i, column: %i, %s", line, column,
                      description.c_str());
}

}  // namespace base
