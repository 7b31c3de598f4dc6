#include "base/json/string_escape.h"

#include <stdint.h>

#include <algorithm>

#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversion_utils.h"

namespace base {

namespace {

// Longest UTF-8 sequence the decoder looks at (it recognizes the obsolete
// five- and six-byte forms in order to reject them).
const size_t kMaxUtf8SequenceLength = 6;

// Code points with an escape of their own.
struct Escape {
  uint32_t code_point;
  const char* text;
};
const Escape kEscapes[] = {
    {'\b', "\\b"},
    {'\f', "\\f"},
    {'\n', "\\n"},
    {'\r', "\\r"},
    {'\t', "\\t"},
    {'\\', "\\\\"},
    {'"', "\\\""},
    // Keeps "</script>" from closing an HTML script block.
    {'<', "\\u003C"},
    // Line terminators in JavaScript, though not in JSON.
    {0x2028, "\\u2028"},
    {0x2029, "\\u2029"},
};

// Appends the escape for |code_point| when it needs one; false otherwise.
bool EscapeSpecialCodePoint(uint32_t code_point, std::string* dest) {
  for (const Escape& escape : kEscapes) {
    if (code_point == escape.code_point) {
      dest->append(escape.text);
      return true;
    }
  }
  if (code_point < 32) {
    dest->append(StringPrintf("\\u%04X", static_cast<unsigned>(code_point)));
    return true;
  }
  return false;
}

}  // namespace

bool EscapeJSONString(StringPiece str, bool put_in_quotes, std::string* dest) {
  if (put_in_quotes)
    dest->push_back('"');

  bool did_replacement = false;
  const char* const data = str.data();
  const size_t length = str.size();
  size_t pos = 0;
  while (pos < length) {
    const unsigned char c = static_cast<unsigned char>(data[pos]);
    if (c < 0x80) {
      if (!EscapeSpecialCodePoint(c, dest))
        dest->push_back(static_cast<char>(c));
      ++pos;
      continue;
    }

    const int32_t available =
        static_cast<int32_t>(std::min(length - pos, kMaxUtf8SequenceLength));
    int32_t last = 0;
    uint32_t code_point = 0;
    // Noncharacters are replaced as well: the reader rejects them, and a
    // document it cannot read back would lose all of its data.
    if (!ReadUnicodeCharacter(data + pos, available, &last, &code_point) ||
        !IsValidCharacter(code_point)) {
      code_point = kUnicodeReplacementCharacter;
      did_replacement = true;
    }
    if (!EscapeSpecialCodePoint(code_point, dest))
      WriteUnicodeCharacter(code_point, dest);
    pos += static_cast<size_t>(last) + 1;
  }

  if (put_in_quotes)
    dest->push_back('"');
  return !did_replacement;
}

std::string GetQuotedJSONString(StringPiece str) {
  std::string dest;
  EscapeJSONString(str, true, &dest);
  return dest;
}

}  // namespace base
