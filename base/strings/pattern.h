// Wildcard matching.

#ifndef BASE_STRINGS_PATTERN_H_
#define BASE_STRINGS_PATTERN_H_

#include "base/strings/string_piece.h"

namespace base {

// True when the whole of string matches pattern: '?' matches zero or one
// character, '*' any run of characters, '\' makes the next pattern character
// literal (also '*', '?' or '\'). Characters compare as decoded code points;
// an invalid UTF-8 sequence never matches. Patterns that need more than 16
// nested wildcard levels fail.
bool MatchPattern(StringPiece string, StringPiece pattern);

// Same over UTF-16 (an unpaired surrogate never matches).
bool MatchPattern(StringPiece16 string, StringPiece16 pattern);

}  // namespace base

#endif  // BASE_STRINGS_PATTERN_H_
