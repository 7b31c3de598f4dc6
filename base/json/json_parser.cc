/*
 * Parses JSON text from a byte range into a Value tree by recursive descent. GetNextToken skips
 * white space and comments and classifies the byte at pos_ without moving past it, while each
 * Consume method advances pos_ over its own text and calls ParseNextValue for nested values.
 * depth_ counts open arrays and objects to bound recursion, and only the first reported error is
 * kept, with its line and column. Beyond strict JSON it accepts comments, a leading byte order
 * mark, \x and \v escapes and, when its option is set, trailing commas.
 */
#include "base/json/json_parser.h"

#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversion_utils.h"
#include "base/values.h"

namespace base {
namespace internal {

namespace {

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// Returns -1 for a non-hex character, which ReadHex treats as failure.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsHighSurrogate(uint32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Longest UTF-8 sequence that the decoder may consider (it also recognizes
// the obsolete five- and six-byte forms in order to reject them).
const size_t kMaxUtf8SequenceLength = 6;

// Escapes of one letter and the character each stands for.
struct SimpleEscape {
  char kind;
  char character;
};
const SimpleEscape kSimpleEscapes[] = {
    {'"', '"'},  {'/', '/'},  {'\\', '\\'}, {'b', '\b'}, {'f', '\f'},
    {'n', '\n'}, {'r', '\r'}, {'t', '\t'},  {'v', '\v'},
};

}  // namespace

JSONParser::JSONParser(int options)
    : options_(options),
      start_(nullptr),
      length_(0),
      pos_(0),
      depth_(0),
      error_code_(JSONReader::JSON_NO_ERROR),
      error_line_(0),
      error_column_(0) {}

JSONParser::~JSONParser() {}

std::unique_ptr<Value> JSONParser::Parse(StringPiece input) {
  start_ = input.data();
  length_ = input.size();
  pos_ = 0;
  depth_ = 0;

  // A UTF-8 byte order mark is skipped; positions count from after it.
  if (length_ >= 3 && static_cast<unsigned char>(start_[0]) == 0xEF &&
      static_cast<unsigned char>(start_[1]) == 0xBB &&
      static_cast<unsigned char>(start_[2]) == 0xBF) {
    // Moving start_ rather than pos_ means error lines and columns count from after the mark.
    start_ += 3;
    length_ -= 3;
  }

  // The root may be any value, a bare number or string included.
  std::unique_ptr<Value> root = ParseNextValue();
  if (!root)
    return nullptr;

  // Only white space and comments may follow the root; anything else fails at its position.
  if (GetNextToken() != T_END_OF_INPUT) {
    ReportError(JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT, pos_);
    return nullptr;
  }
  return root;
}

// Classification looks at one byte only: 't' gives T_BOOL_TRUE even for "tx", so ConsumeLiteral
// and ConsumeNumber must check the full text. pos_ is left on the token, and callers step past
// punctuation themselves.
JSONParser::Token JSONParser::GetNextToken() {
  EatWhitespaceAndComments();
  if (pos_ >= length_)
    return T_END_OF_INPUT;

  switch (CurrentChar()) {
    case '{':
      return T_OBJECT_BEGIN;
    case '}':
      return T_OBJECT_END;
    case '[':
      return T_ARRAY_BEGIN;
    case ']':
      return T_ARRAY_END;
    case '"':
      return T_STRING;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return T_NUMBER;
    case 't':
      return T_BOOL_TRUE;
    case 'f':
      return T_BOOL_FALSE;
    case 'n':
      return T_NULL;
    case ',':
      return T_LIST_SEPARATOR;
    case ':':
      return T_OBJECT_PAIR_SEPARATOR;
    default:
      return T_INVALID_TOKEN;
  }
}

void JSONParser::EatWhitespaceAndComments() {
  while (pos_ < length_) {
    switch (CurrentChar()) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++pos_;
        break;
      case '/':
        // A '/' that does not begin a complete comment stops the skipping, and GetNextToken then
        // reports it as an invalid token.
        if (!EatComment())
          return;
        break;
      default:
        return;
    }
  }
}

bool JSONParser::EatComment() {
  if (!CanConsume(2) || CurrentChar() != '/')
    return false;

  const char next = start_[pos_ + 1];
  if (next == '/') {
    // To the end of the line (the line break itself is white space).
    size_t end = pos_ + 2;
    // Stops before the line break, so the break is skipped afterwards as white space.
    while (end < length_ && start_[end] != '\n' && start_[end] != '\r')
      ++end;
    pos_ = end;
    return true;
  }
  if (next == '*') {
    StringPiece rest(start_ + pos_ + 2, length_ - pos_ - 2);
    size_t close = rest.find(StringPiece("*/", 2));
    // An unclosed block comment is not consumed.
    if (close == StringPiece::npos)
      return false;
    pos_ += 2 + close + 2;
    return true;
  }
  return false;
}

std::unique_ptr<Value> JSONParser::ParseNextValue() {
  switch (GetNextToken()) {
    case T_OBJECT_BEGIN:
      return ConsumeDictionary();
    case T_ARRAY_BEGIN:
      return ConsumeList();
    case T_STRING: {
      std::string value;
      if (!ConsumeString(&value))
        return nullptr;
      return std::unique_ptr<Value>(new StringValue(std::move(value)));
    }
    case T_NUMBER:
      return ConsumeNumber();
    case T_BOOL_TRUE:
    case T_BOOL_FALSE:
    case T_NULL:
      return ConsumeLiteral();
    default:
      ReportError(JSONReader::JSON_UNEXPECTED_TOKEN, pos_);
      return nullptr;
  }
}

// depth_ grows before the check, so the limit is hit when depth_ reaches kStackMaxDepth. The
// bracket is consumed only on success, and callers lower depth_ only after the closing bracket,
// since any failure ends the whole parse.
bool JSONParser::EnterNesting() {
  if (++depth_ >= JSONReader::kStackMaxDepth) {
    ReportError(JSONReader::JSON_TOO_MUCH_NESTING, pos_);
    return false;
  }
  ++pos_;  // The opening bracket.
  return true;
}

std::unique_ptr<Value> JSONParser::ConsumeDictionary() {
  if (!EnterNesting())
    return nullptr;

  std::unique_ptr<DictionaryValue> dict(new DictionaryValue);
  Token token = GetNextToken();
  // An empty object ends at once; later passes test the token that ConsumeSeparator peeked after
  // the previous value.
  while (token != T_OBJECT_END) {
    if (token != T_STRING) {
      ReportError(JSONReader::JSON_UNQUOTED_DICTIONARY_KEY, pos_);
      return nullptr;
    }
    std::string key;
    if (!ConsumeString(&key))
      return nullptr;

    // White space and comments may sit on either side of the colon.
    if (GetNextToken() != T_OBJECT_PAIR_SEPARATOR) {
      ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
      return nullptr;
    }
    ++pos_;  // ':'

    std::unique_ptr<Value> value = ParseNextValue();
    if (!value)
      return nullptr;
    // Keys are literal; a repeated key keeps the last value.
    dict->SetWithoutPathExpansion(key, std::move(value));

    if (!ConsumeSeparator(T_OBJECT_END, &token))
      return nullptr;
  }
  ++pos_;  // '}'
  --depth_;
  return std::move(dict);
}

std::unique_ptr<Value> JSONParser::ConsumeList() {
  if (!EnterNesting())
    return nullptr;

  std::unique_ptr<ListValue> list(new ListValue);
  Token token = GetNextToken();
  while (token != T_ARRAY_END) {
    std::unique_ptr<Value> value = ParseNextValue();
    if (!value)
      return nullptr;
    list->Append(std::move(value));

    if (!ConsumeSeparator(T_ARRAY_END, &token))
      return nullptr;
  }
  ++pos_;  // ']'
  --depth_;
  return std::move(list);
}

// Peeks the token after a value: the closer ends the container and is left for the caller to
// consume; a comma is consumed and the token after it is peeked into |next|. A comma directly
// before the closer fails at the comma's position unless trailing commas are allowed. "[1,,2]"
// passes here and fails in ParseNextValue on the second comma.
bool JSONParser::ConsumeSeparator(Token closer, Token* next) {
  *next = GetNextToken();
  if (*next == closer)
    return true;
  if (*next != T_LIST_SEPARATOR) {
    ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
    return false;
  }
  const size_t comma = pos_;
  ++pos_;
  *next = GetNextToken();
  if (*next == closer && !(options_ & JSON_ALLOW_TRAILING_COMMAS)) {
    ReportError(JSONReader::JSON_TRAILING_COMMA, comma);
    return false;
  }
  return true;
}

// Expects pos_ on the opening quote and ends just past the closing one. ASCII bytes are copied as
// they are, escapes are decoded, and multi-byte sequences are validated and then copied unchanged.
// Running out of input before the quote is a syntax error at the end.
bool JSONParser::ConsumeString(std::string* out) {
  ++pos_;  // Opening quote.
  while (true) {
    if (pos_ >= length_) {
      ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
      return false;
    }
    const char c = CurrentChar();
    if (c == '"') {
      ++pos_;
      return true;
    }

    if (c == '\\') {
      if (!ConsumeEscape(out))
        return false;
      continue;
    }

    if (static_cast<unsigned char>(c) < 0x80) {
      // Control characters included.
      out->push_back(c);
      ++pos_;
      continue;
    }

    // A multi-byte sequence: it must decode to a valid character.
    const int32_t available = static_cast<int32_t>(
        std::min(length_ - pos_, kMaxUtf8SequenceLength));
    int32_t last = 0;
    uint32_t code_point = 0;
    if (!ReadUnicodeCharacter(start_ + pos_, available, &last, &code_point) ||
        !IsValidCharacter(code_point)) {
      ReportError(JSONReader::JSON_UNSUPPORTED_ENCODING, pos_);
      return false;
    }
    // |last| is the index of the sequence's final byte, so last + 1 bytes are taken.
    out->append(start_ + pos_, static_cast<size_t>(last) + 1);
    pos_ += static_cast<size_t>(last) + 1;
  }
}

// Called with pos_ on the backslash. A bad escape is reported at the backslash, not where reading
// stopped.
bool JSONParser::ConsumeEscape(std::string* out) {
  const size_t escape_start = pos_;
  ++pos_;  // Backslash.
  if (pos_ >= length_) {
    ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
    return false;
  }
  const char kind = CurrentChar();
  ++pos_;

  for (const SimpleEscape& escape : kSimpleEscapes) {
    if (kind == escape.kind) {
      out->push_back(escape.character);
      return true;
    }
  }

  uint32_t code_point = 0;
  bool valid = false;
  // \x takes exactly two hex digits and yields a character up to 0xFF, written as UTF-8 rather
  // than as a raw byte: \x41 gives "A", while \xe9 becomes two bytes.
  if (kind == 'x')
    valid = ReadHex(2, &code_point);
  else if (kind == 'u')
    valid = ConsumeUnicodeEscape(&code_point);
  if (!valid) {
    ReportError(JSONReader::JSON_INVALID_ESCAPE, escape_start);
    return false;
  }
  WriteUnicodeCharacter(code_point, out);
  return true;
}

bool JSONParser::ConsumeUnicodeEscape(uint32_t* code_point) {
  uint32_t unit = 0;
  if (!ReadHex(4, &unit))
    return false;
  if (IsLowSurrogate(unit))
    return false;
  if (IsHighSurrogate(unit)) {
    uint32_t low = 0;
    if (!CanConsume(2) || CurrentChar() != '\\' || start_[pos_ + 1] != 'u')
      return false;
    pos_ += 2;
    if (!ReadHex(4, &low) || !IsLowSurrogate(low))
      return false;
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  if (!IsValidCharacter(unit))
    return false;
  *code_point = unit;
  return true;
}

// Digits accumulate most significant first: "00e9" reads as 0xE9. On failure |value| is untouched
// and pos_ may stop partway; the escape's error is reported at its start regardless.
bool JSONParser::ReadHex(int digits, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < digits; ++i) {
    if (pos_ >= length_)
      return false;
    const int digit = HexDigitValue(CurrentChar());
    if (digit < 0)
      return false;
    result = (result << 4) | static_cast<uint32_t>(digit);
    ++pos_;
  }
  *value = result;
  return true;
}

// Scans the number grammar before converting: optional '-', integer part, optional fraction,
// optional exponent. A leading '+' never reaches here, since GetNextToken does not treat it as a
// number.
std::unique_ptr<Value> JSONParser::ConsumeNumber() {
  const size_t number_start = pos_;
  bool is_integral = true;

  if (CurrentChar() == '-')
    ++pos_;

  // Integer part: "0" alone, or digits without a leading zero.
  if (pos_ < length_ && CurrentChar() == '0') {
    ++pos_;
  } else if (pos_ < length_ && IsAsciiDigit(CurrentChar())) {
    while (pos_ < length_ && IsAsciiDigit(CurrentChar()))
      ++pos_;
  } else {
    ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
    return nullptr;
  }

  if (pos_ < length_ && CurrentChar() == '.') {
    is_integral = false;
    ++pos_;
    if (pos_ >= length_ || !IsAsciiDigit(CurrentChar())) {
      ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
      return nullptr;
    }
    while (pos_ < length_ && IsAsciiDigit(CurrentChar()))
      ++pos_;
  }

  // A fraction or an exponent sends the value to the double path, so "1E+2" becomes a double
  // although it is whole.
  if (pos_ < length_ && (CurrentChar() == 'e' || CurrentChar() == 'E')) {
    is_integral = false;
    ++pos_;
    if (pos_ < length_ && (CurrentChar() == '-' || CurrentChar() == '+'))
      ++pos_;
    if (pos_ >= length_ || !IsAsciiDigit(CurrentChar())) {
      ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
      return nullptr;
    }
    while (pos_ < length_ && IsAsciiDigit(CurrentChar()))
      ++pos_;
  }

  const StringPiece text(start_ + number_start, pos_ - number_start);

  // The number must be followed by a separator, a closing bracket or the end.
  switch (GetNextToken()) {
    case T_LIST_SEPARATOR:
    case T_ARRAY_END:
    case T_OBJECT_END:
    case T_END_OF_INPUT:
      break;
    default:
      ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
      return nullptr;
  }

  // Integral text that StringToInt rejects falls through and is read as a double.
  if (is_integral) {
    int int_value = 0;
    if (StringToInt(text, &int_value))
      return std::unique_ptr<Value>(new FundamentalValue(int_value));
  }

  // Underflow to zero or to a subnormal is fine; overflow is not.
  double double_value = 0.0;
  // Its result flag is not checked; only a non-finite result is refused, reported at the number's
  // start.
  StringToDouble(text, &double_value);
  if (!std::isfinite(double_value)) {
    ReportError(JSONReader::JSON_SYNTAX_ERROR, number_start);
    return nullptr;
  }
  return std::unique_ptr<Value>(new FundamentalValue(double_value));
}

std::unique_ptr<Value> JSONParser::ConsumeLiteral() {
  static const struct {
    const char* text;
    size_t length;
  } kLiterals[] = {{"true", 4}, {"false", 5}, {"null", 4}};

  // The literal is chosen by its first byte; a mismatch after that, as in "nul" or "tree", breaks
  // out to a syntax error at the literal's start.
  for (const auto& literal : kLiterals) {
    if (CurrentChar() != literal.text[0])
      continue;
    if (!CanConsume(literal.length) ||
        StringPiece(start_ + pos_, literal.length) !=
            StringPiece(literal.text, literal.length)) {
      break;
    }
    pos_ += literal.length;
    // Text after a complete literal is not checked here: "truex" is caught later as an invalid
    // follower or as data after the root.
    if (literal.text[0] == 'n')
      return Value::CreateNullValue();
    return std::unique_ptr<Value>(new FundamentalValue(literal.text[0] == 't'));
  }
  ReportError(JSONReader::JSON_SYNTAX_ERROR, pos_);
  return nullptr;
}

// Keeps only the first error: inner failures report before their callers return, so the innermost
// cause wins.
void JSONParser::ReportError(JSONReader::JsonParseError code, size_t pos) {
  if (error_code_ != JSONReader::JSON_NO_ERROR)
    return;
  error_code_ = code;

  // Line breaks: "\n", "\r", and "\r\n" as one.
  int line = 1;
  size_t line_start = 0;
  // A position past the end is clamped so that the loop stays within the text.
  pos = std::min(pos, length_);
  for (size_t i = 0; i < pos; ++i) {
    const char c = start_[i];
    if (c == '\r' || (c == '\n' && (i == 0 || start_[i - 1] != '\r')))
      ++line;
    if (c == '\r' || c == '\n')
      line_start = i + 1;
  }
  error_line_ = line;
  error_column_ = static_cast<int>(pos - line_start) + 1;
}

}  // namespace internal
}  // namespace base
