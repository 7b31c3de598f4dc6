// Escaping of text for JSON string literals.

#ifndef BASE_JSON_STRING_ESCAPE_H_
#define BASE_JSON_STRING_ESCAPE_H_

#include <string>

#include "base/strings/string_piece.h"

namespace base {

// Appends the UTF-8 text |str| to |dest| escaped for a JSON string literal,
// between double quotes when |put_in_quotes|. Backspace, tab, line feed, form
// feed and carriage return become \b \t \n \f \r; the double quote and the
// backslash get a backslash; "<" becomes \u003C (safe inside HTML script
// blocks); U+2028 and U+2029 become \u2028 and \u2029; other characters below
// 0x20 become \u00XX; everything else is copied as UTF-8.
//
// An invalid UTF-8 sequence, or a code point that the JSON reader would reject
// (a noncharacter such as U+FFFE or U+FDD0), is written as U+FFFD and makes
// the result false. The output is always readable by the JSON reader.
bool EscapeJSONString(StringPiece str, bool put_in_quotes, std::string* dest);

// The escaped text in double quotes.
std::string GetQuotedJSONString(StringPiece str);

}  // namespace base

#endif  // BASE_JSON_STRING_ESCAPE_H_
