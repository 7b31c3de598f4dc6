#include "base/strings/pattern.h"

#include <stdint.h>

#include "base/strings/utf_string_conversion_utils.h"

namespace base {

namespace {

// Returned by the character readers for an invalid sequence; never equal to
// a decoded character, so it never matches.
const int32_t kInvalidCharacter = -1;

// Recursion depth beyond which a match fails.
const int kMaxDepth = 16;

inline bool IsWildcard(uint32_t character) {
  return character == '*' || character == '?';
}

// Readers: decode the character at *p (p < end), advance *p past it and
// return it, or kInvalidCharacter for an invalid sequence (still advancing
// past the consumed units).
template <typename CHAR>
struct NextChar {
  int32_t operator()(const CHAR** p, const CHAR* end) const {
    int32_t index = 0;
    uint32_t code_point;
    const bool valid = ReadUnicodeCharacter(
        *p, static_cast<int32_t>(end - *p), &index, &code_point);
    *p += index + 1;
    return valid ? static_cast<int32_t>(code_point) : kInvalidCharacter;
  }
};

// Consumes equal characters from both while the pattern character is not a
// wildcard; '\' makes the next pattern character literal.
template <typename CHAR, typename NEXT>
void EatSameChars(const CHAR** pattern,
                  const CHAR* pattern_end,
                  const CHAR** string,
                  const CHAR* string_end,
                  NEXT next) {
  const CHAR* escape = nullptr;
  while (*pattern != pattern_end && *string != string_end) {
    if (!escape && IsWildcard(static_cast<uint32_t>(**pattern))) {
      // We don't want to match wildcard here, except if it's escaped.
      return;
    }

    // Check if the escapement char is found. If so, skip it and move to the
    // next character.
    if (!escape && **pattern == '\\') {
      escape = *pattern;
      next(pattern, pattern_end);
      continue;
    }

    // Check if the chars match, if so, increment the ptrs.
    const CHAR* pattern_next = *pattern;
    const CHAR* string_next = *string;
    const int32_t pattern_char = next(&pattern_next, pattern_end);
    if (pattern_char == next(&string_next, string_end) &&
        pattern_char != kInvalidCharacter) {
      *pattern = pattern_next;
      *string = string_next;
    } else {
      // Uh oh, it did not match, we are done. If the last char was an
      // escapement, that means that it was an error to advance the ptr here,
      // let's put it back where it was. This also mean that the MatchPattern
      // function will return false because if we can't match an escape char
      // here, then no one will.
      if (escape)
        *pattern = escape;
      return;
    }

    escape = nullptr;
  }
}

template <typename CHAR, typename NEXT>
void EatWildcard(const CHAR** pattern, const CHAR* end, NEXT next) {
  while (*pattern != end) {
    if (!IsWildcard(static_cast<uint32_t>(**pattern)))
      return;
    next(pattern, end);
  }
}

// Matches eval against pattern; fails beyond kMaxDepth nested wildcards.
template <typename CHAR, typename NEXT>
bool MatchPatternT(const CHAR* eval,
                   const CHAR* eval_end,
                   const CHAR* pattern,
                   const CHAR* pattern_end,
                   int depth,
                   NEXT next) {
  if (depth > kMaxDepth)
    return false;

  // Eat all the matching chars.
  EatSameChars(&pattern, pattern_end, &eval, eval_end, next);

  // If the string is empty, then the pattern must be empty too, or contains
  // only wildcards.
  if (eval == eval_end) {
    EatWildcard(&pattern, pattern_end, next);
    return pattern == pattern_end;
  }

  // Pattern is empty but not string, this is not a match.
  if (pattern == pattern_end)
    return false;

  // If this is a question mark, then we need to compare the rest with the
  // current string or the string with one character eaten.
  const CHAR* next_pattern = pattern;
  next(&next_pattern, pattern_end);
  if (pattern[0] == '?') {
    if (MatchPatternT(eval, eval_end, next_pattern, pattern_end, depth + 1,
                      next)) {
      return true;
    }
    const CHAR* next_eval = eval;
    next(&next_eval, eval_end);
    if (MatchPatternT(next_eval, eval_end, next_pattern, pattern_end,
                      depth + 1, next)) {
      return true;
    }
  }

  // This is a *, try to match all the possible substrings with the remainder
  // of the pattern.
  if (pattern[0] == '*') {
    // Collapse duplicate wild cards (********** into *) so that the method
    // does not recurse unnecessarily.
    EatWildcard(&next_pattern, pattern_end, next);

    while (eval != eval_end) {
      if (MatchPatternT(eval, eval_end, next_pattern, pattern_end, depth + 1,
                        next)) {
        return true;
      }
      eval++;
    }

    // We reached the end of the string, let see if the pattern contains only
    // wildcards.
    if (eval == eval_end) {
      EatWildcard(&pattern, pattern_end, next);
      if (pattern != pattern_end)
        return false;
      return true;
    }
  }

  return false;
}

}  // namespace

bool MatchPattern(StringPiece eval, StringPiece pattern) {
  return MatchPatternT(eval.data(), eval.data() + eval.size(), pattern.data(),
                       pattern.data() + pattern.size(), 0, NextChar<char>());
}

bool MatchPattern(StringPiece16 eval, StringPiece16 pattern) {
  return MatchPatternT(eval.data(), eval.data() + eval.size(), pattern.data(),
                       pattern.data() + pattern.size(), 0, NextChar<char16>());
}

}  // namespace base
