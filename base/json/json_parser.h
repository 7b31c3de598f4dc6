// The recursive-descent parser behind JSONReader. Not for direct use.

#ifndef BASE_JSON_JSON_PARSER_H_
#define BASE_JSON_JSON_PARSER_H_

#include <stddef.h>

#include <memory>
#include <string>

#include "base/json/json_reader.h"
#include "base/strings/string_piece.h"

namespace base {

class DictionaryValue;
class ListValue;
class Value;

namespace internal {

// Parses one JSON document. Every access to the input is bounds-checked; the
// first error stops parsing and is kept with its position.
class JSONParser {
 public:
  explicit JSONParser(int options);
  ~JSONParser();

  // Parses |input|; null on error. May be called once per parser.
  std::unique_ptr<Value> Parse(StringPiece input);

  JSONReader::JsonParseError error_code() const { return error_code_; }
  // Line and column (both from 1) of the error; 0 when there is none.
  int error_line() const { return error_line_; }
  int error_column() const { return error_column_; }

 private:
  enum Token {
    T_OBJECT_BEGIN,    // {
    T_OBJECT_END,      // }
    T_ARRAY_BEGIN,     // [
    T_ARRAY_END,       // ]
    T_STRING,          // "
    T_NUMBER,          // - or a digit
    T_BOOL_TRUE,       // t
    T_BOOL_FALSE,      // f
    T_NULL,            // n
    T_LIST_SEPARATOR,  // ,
    T_OBJECT_PAIR_SEPARATOR,  // :
    T_END_OF_INPUT,
    T_INVALID_TOKEN,
  };

  // Skips white space and comments, then classifies the next character
  // without consuming it.
  Token GetNextToken();

  // Skips spaces, tabs, line feeds, carriage returns and complete comments.
  // An unterminated or malformed comment is left in place.
  void EatWhitespaceAndComments();
  // At "/": skips one comment; false (nothing consumed) when there is none.
  bool EatComment();

  // Parses the value that starts at the next token.
  std::unique_ptr<Value> ParseNextValue();
  // At "{" or "[": moves past it one level deeper, or reports too much
  // nesting.
  bool EnterNesting();
  std::unique_ptr<Value> ConsumeDictionary();
  std::unique_ptr<Value> ConsumeList();
  std::unique_ptr<Value> ConsumeNumber();
  std::unique_ptr<Value> ConsumeLiteral();
  // After a member or an element: consumes "," or stops at |closer|, and
  // gives the token that follows. A "," right before |closer| is an error
  // unless trailing commas are allowed.
  bool ConsumeSeparator(Token closer, Token* next);
  // At the opening quote: appends the decoded string to |out| and moves past
  // the closing quote.
  bool ConsumeString(std::string* out);
  // At a backslash inside a string: appends the escaped character to |out|.
  bool ConsumeEscape(std::string* out);
  // At the character after "\u": reads the escape (a surrogate pair counts as
  // one) into |code_point|.
  bool ConsumeUnicodeEscape(uint32_t* code_point);
  // Reads |digits| hexadecimal digits at the current position.
  bool ReadHex(int digits, uint32_t* value);

  bool CanConsume(size_t length) const { return length <= length_ - pos_; }
  char CurrentChar() const { return start_[pos_]; }

  // Records the first error, at the byte offset |pos|.
  void ReportError(JSONReader::JsonParseError code, size_t pos);

  const int options_;

  const char* start_;
  size_t length_;
  size_t pos_;
  int depth_;

  JSONReader::JsonParseError error_code_;
  int error_line_;
  int error_column_;

  JSONParser(const JSONParser&) = delete;
  JSONParser& operator=(const JSONParser&) = delete;
};

}  // namespace internal
}  // namespace base

#endif  // BASE_JSON_JSON_PARSER_H_
