// Reads UTF-8 JSON text into a value tree (base/values.h).
//
// Beyond strict JSON the reader accepts "//" and "/* */" comments, a leading
// UTF-8 byte order mark, the escapes \v and \xHH, and (with an option) a
// trailing comma before "]" or "}". Nesting is limited to 99 levels of
// objects and arrays. Integers that fit 32 bits become integer values, other
// numbers double values. On failure nothing is returned and the first error is
// reported with its code, line and column.
//
// The values returned always own their strings, so any part of the result may
// outlive both the input text and the rest of the tree.

#ifndef BASE_JSON_JSON_READER_H_
#define BASE_JSON_JSON_READER_H_

#include <memory>
#include <string>

#include "base/strings/string_piece.h"

namespace base {

class Value;

enum JSONParserOptions {
  // Strict parsing.
  JSON_PARSE_RFC = 0,
  // Allows a comma after the last element of an array or object.
  JSON_ALLOW_TRAILING_COMMAS = 1 << 0,
  // Strings are copied out of the input as they are parsed. (They always
  // are; the flag is kept for callers that ask for it.)
  JSON_DETACHABLE_CHILDREN = 1 << 1,
};

class JSONReader {
 public:
  enum JsonParseError {
    JSON_NO_ERROR = 0,
    JSON_INVALID_ESCAPE = 1,
    JSON_SYNTAX_ERROR = 2,
    JSON_UNEXPECTED_TOKEN = 3,
    JSON_TRAILING_COMMA = 4,
    JSON_TOO_MUCH_NESTING = 5,
    JSON_UNEXPECTED_DATA_AFTER_ROOT = 6,
    JSON_UNSUPPORTED_ENCODING = 7,
    JSON_UNQUOTED_DICTIONARY_KEY = 8,
    JSON_PARSE_ERROR_COUNT
  };

  // The messages of the error codes.
  static const char kInvalidEscape[];
  static const char kSyntaxError[];
  static const char kUnexpectedToken[];
  static const char kTrailingComma[];
  static const char kTooMuchNesting[];
  static const char kUnexpectedDataAfterRoot[];
  static const char kUnsupportedEncoding[];
  static const char kUnquotedDictionaryKey[];

  // Objects and arrays may nest this deep, less one.
  static const int kStackMaxDepth = 100;

  explicit JSONReader(int options = JSON_PARSE_RFC);
  ~JSONReader();

  // Parses with the options 0; null on any error.
  static std::unique_ptr<Value> Read(StringPiece json);
  static std::unique_ptr<Value> Read(StringPiece json, int options);

  // Parses; on failure fills whichever outputs are given: the error code,
  // its text (see GetErrorMessage), and the line (from 1) and column (from 1)
  // where the error was found.
  static std::unique_ptr<Value> ReadAndReturnError(
      StringPiece json,
      int options,
      int* error_code_out,
      std::string* error_msg_out,
      int* error_line_out = nullptr,
      int* error_column_out = nullptr);

  // The message of an error code; empty for JSON_NO_ERROR.
  static std::string ErrorCodeToString(JsonParseError error_code);

  // Parses with this reader's options and keeps the error for the accessors.
  std::unique_ptr<Value> ReadToValue(StringPiece json);

  JsonParseError error_code() const { return error_code_; }
  int error_line() const { return error_line_; }
  int error_column() const { return error_column_; }

  // "Line: %i, column: %i, %s" with the position and the message, the message
  // alone when line and column are both 0, and empty when there is no error.
  std::string GetErrorMessage() const;

  // The same formatting for any code and position.
  static std::string FormatErrorMessage(int line,
                                        int column,
                                        JsonParseError error_code);

 private:
  const int options_;
  JsonParseError error_code_;
  int error_line_;
  int error_column_;

  JSONReader(const JSONReader&) = delete;
  JSONReader& operator=(const JSONReader&) = delete;
};

}  // namespace base

#endif  // BASE_JSON_JSON_READER_H_
