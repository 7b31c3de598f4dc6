// Low-level helpers for the UTF conversions.

#ifndef BASE_STRINGS_UTF_STRING_CONVERSION_UTILS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSION_UTILS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/strings/string16.h"

namespace base {

// U+FFFD, written in place of every invalid sequence.
const uint32_t kUnicodeReplacementCharacter = 0xFFFD;

// A code point is valid when below 0xD800 or in 0xE000-0x10FFFF (surrogate
// values and values beyond Unicode are not).
inline bool IsValidCodepoint(uint32_t code_point) {
  return code_point < 0xD800u ||
         (code_point >= 0xE000u && code_point <= 0x10FFFFu);
}

// A valid code point that is also not a noncharacter (U+FDD0-U+FDEF and the
// last two code points of every plane).
inline bool IsValidCharacter(uint32_t code_point) {
  return code_point < 0xD800u ||
         (code_point >= 0xE000u && code_point < 0xFDD0u) ||
         (code_point > 0xFDEFu && code_point <= 0x10FFFFu &&
          (code_point & 0xFFFEu) != 0xFFFEu);
}

// Reads one code point starting at src[*char_index] (src holds src_len
// units). On return *char_index is the index of the LAST unit consumed, so
// that a loop of the form
//   for (int32_t i = 0; i < len; ++i) { ReadUnicodeCharacter(s, len, &i, &c); }
// advances correctly. Returns false for an invalid sequence; then
// *code_point is kUnicodeReplacementCharacter and *char_index points at the
// last unit of the consumed invalid sequence.
//
// UTF-8: a byte below 0x80 is itself; a lead byte 0x80-0xBF, 0xFE or 0xFF is
// invalid and consumes that byte alone; a lead 0xC0-0xFD is decoded with the
// count of trail bytes it announces, rejecting overlong forms, surrogates and
// values above 0x10FFFF. On error the lead and the continuation bytes
// (0x80-0xBF) that follow it, up to the announced count, are consumed.
bool ReadUnicodeCharacter(const char* src,
                          int32_t src_len,
                          int32_t* char_index,
                          uint32_t* code_point);

// UTF-16: a unit outside 0xD800-0xDFFF is itself; a lead surrogate followed by
// a trail surrogate gives a supplementary code point and consumes both; a lone
// trail, a lead at the end or a lead not followed by a trail is invalid and
// consumes only that unit.
bool ReadUnicodeCharacter(const char16* src,
                          int32_t src_len,
                          int32_t* char_index,
                          uint32_t* code_point);

// Appends the UTF-8 form of the code point to the output (an invalid code
// point, see IsValidCodepoint, is written as U+FFFD); returns the number of
// bytes written.
size_t WriteUnicodeCharacter(uint32_t code_point, std::string* output);

// Appends the UTF-16 form of the code point (one unit, or a surrogate pair for
// code points above 0xFFFF; an invalid code point is written as U+FFFD) to the
// output; returns the number of units written.
size_t WriteUnicodeCharacter(uint32_t code_point, string16* output);

// Output reservation before a non-ASCII conversion.
// Both clear *output first.
// UTF-16 to UTF-8: reserves the input length, tripled when the first unit is
// not ASCII (CHAR is char16 or char).
template <typename CHAR>
void PrepareForUTF8Output(const CHAR* src, size_t src_len, std::string* output);

// UTF-8 to UTF-16: reserves the input length, halved when the first byte is
// not ASCII.
template <typename STRING>
void PrepareForUTF16Output(const char* src, size_t src_len, STRING* output);

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSION_UTILS_H_
