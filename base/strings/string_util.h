// Whitespace, case, comparison, replacement and joining helpers.
//
// Narrow strings are UTF-8 or ASCII and are trimmed with the ASCII whitespace
// set; wide strings (string16) are trimmed with the UTF-16 whitespace set.
// Nothing here throws on bad text.

#ifndef BASE_STRINGS_STRING_UTIL_H_
#define BASE_STRINGS_STRING_UTIL_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

// Copies at most dst_size - 1 characters of src and a terminating NUL into dst
// (nothing at all when dst_size is 0). Returns the length of src, so truncation
// happened when the result is >= dst_size.
size_t strlcpy(char* dst, const char* src, size_t dst_size);
size_t strlcpy(wchar_t* dst, const wchar_t* src, size_t dst_size);
// Same as the wchar_t strlcpy.
size_t wcslcpy(wchar_t* dst, const wchar_t* src, size_t dst_size);

// ASCII-only case mapping of one character: only 'A'-'Z' (resp. 'a'-'z')
// change.
inline char ToLowerASCII(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
inline char16 ToLowerASCII(char16 c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<char16>(c + (L'a' - L'A')) : c;
}
inline char ToUpperASCII(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c + ('A' - 'a')) : c;
}
inline char16 ToUpperASCII(char16 c) {
  return (c >= L'a' && c <= L'z') ? static_cast<char16>(c + (L'A' - L'a')) : c;
}

// Copies with only 'A'-'Z' (resp. 'a'-'z') changed.
std::string ToLowerASCII(StringPiece str);
string16 ToLowerASCII(StringPiece16 str);
std::string ToUpperASCII(StringPiece str);
string16 ToUpperASCII(StringPiece16 str);

// strcmp-like comparison with 'A'-'Z' folded to lower case on both sides:
// negative, zero or positive.
int CompareCaseInsensitiveASCII(StringPiece a, StringPiece b);
int CompareCaseInsensitiveASCII(StringPiece16 a, StringPiece16 b);

// Equal lengths and equal characters after folding 'A'-'Z' to lower case.
bool EqualsCaseInsensitiveASCII(StringPiece a, StringPiece b);
bool EqualsCaseInsensitiveASCII(StringPiece16 a, StringPiece16 b);

// References to process-wide empty strings, for functions that return a
// const reference.
const std::string& EmptyString();
const string16& EmptyString16();

// Whitespace sets (NUL-terminated).
// UTF-16 set, 25 characters: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
extern const wchar_t kWhitespaceWide[];
extern const char16 kWhitespaceUTF16[];
// ASCII set: "\t\n\v\f\r ".
extern const char kWhitespaceASCII[];
// The ASCII set as UTF-16.
extern const char16 kWhitespaceASCIIAs16[];
// The UTF-8 byte order mark "\xEF\xBB\xBF".
extern const char kUtf8ByteOrderMark[];

// Copies input to output without any character of remove_chars; true when
// something was removed. input and output may be the same object.
bool RemoveChars(const string16& input,
                 StringPiece16 remove_chars,
                 string16* output);
bool RemoveChars(const std::string& input,
                 StringPiece remove_chars,
                 std::string* output);

// Copies input to output with every occurrence of any character of
// replace_chars replaced by replace_with; true when something was replaced.
// input and output may be the same object.
bool ReplaceChars(const string16& input,
                  StringPiece16 replace_chars,
                  const string16& replace_with,
                  string16* output);
bool ReplaceChars(const std::string& input,
                  StringPiece replace_chars,
                  const std::string& replace_with,
                  std::string* output);

// Bit set of string ends.
enum TrimPositions {
  TRIM_NONE = 0,
  TRIM_LEADING = 1 << 0,
  TRIM_TRAILING = 1 << 1,
  TRIM_ALL = TRIM_LEADING | TRIM_TRAILING,
};

// Removes characters of trim_chars from both ends of input into output; true
// when anything was trimmed. input and output may be the same object.
bool TrimString(const string16& input,
                StringPiece16 trim_chars,
                string16* output);
bool TrimString(const std::string& input,
                StringPiece trim_chars,
                std::string* output);

// View-returning forms: the sub-view left after trimming the requested ends.
StringPiece16 TrimString(StringPiece16 input,
                         StringPiece16 trim_chars,
                         TrimPositions positions);
StringPiece TrimString(StringPiece input,
                       StringPiece trim_chars,
                       TrimPositions positions);

// Trims the UTF-16 whitespace set (wide) or the ASCII set (narrow) at the
// requested ends. Returns the ends actually trimmed: empty
// input gives TRIM_NONE; input made only of whitespace gives an empty output
// and the positions asked; otherwise TRIM_LEADING when something was removed
// at the front and TRIM_TRAILING when something was removed at the back.
// input and output may be the same object.
TrimPositions TrimWhitespace(const string16& input,
                             TrimPositions positions,
                             string16* output);
StringPiece16 TrimWhitespace(StringPiece16 input, TrimPositions positions);
TrimPositions TrimWhitespaceASCII(const std::string& input,
                                  TrimPositions positions,
                                  std::string* output);
StringPiece TrimWhitespaceASCII(StringPiece input, TrimPositions positions);

// Narrow alias of TrimWhitespaceASCII (ASCII set).
TrimPositions TrimWhitespace(const std::string& input,
                             TrimPositions positions,
                             std::string* output);

// Removes leading and trailing whitespace and collapses each inner run of
// whitespace into one blank; with trim_sequences_with_line_breaks a run that
// holds CR or LF vanishes entirely. The wide form uses the
// UTF-16 set, the ASCII form the ASCII set.
string16 CollapseWhitespace(const string16& text,
                            bool trim_sequences_with_line_breaks);
std::string CollapseWhitespaceASCII(const std::string& text,
                                    bool trim_sequences_with_line_breaks);

// True when every character of input belongs to characters (also for an
// empty input).
bool ContainsOnlyChars(StringPiece input, StringPiece characters);
bool ContainsOnlyChars(StringPiece16 input, StringPiece16 characters);

// True when the text is well-formed UTF-8 (by the decoding rules of
// ReadUnicodeCharacter) and holds no noncharacters.
bool IsStringUTF8(StringPiece str);

// True when every byte is below 0x80 (narrow) or every unit below 0x80 (wide).
// Tests a machine word at a time after aligning.
bool IsStringASCII(StringPiece str);
bool IsStringASCII(StringPiece16 str);

// Lengths equal and each character of str, with 'A'-'Z' folded to lower case,
// equals the corresponding ASCII byte of lowercase_ascii.
bool LowerCaseEqualsASCII(StringPiece str, StringPiece lowercase_ascii);
bool LowerCaseEqualsASCII(StringPiece16 str, StringPiece lowercase_ascii);

// Lengths equal and each unit equals the corresponding ASCII byte.
bool EqualsASCII(StringPiece16 str, StringPiece ascii);

// How StartsWith / EndsWith compare. Any other value makes them return false.
enum CompareCase {
  SENSITIVE = 0,
  INSENSITIVE_ASCII = 1,
};

// False when str is shorter than search_for; SENSITIVE compares exactly;
// INSENSITIVE_ASCII folds 'A'-'Z' to 'a'-'z' on both sides.
bool StartsWith(StringPiece str,
                StringPiece search_for,
                CompareCase case_sensitivity);
bool StartsWith(StringPiece16 str,
                StringPiece16 search_for,
                CompareCase case_sensitivity);
bool EndsWith(StringPiece str,
              StringPiece search_for,
              CompareCase case_sensitivity);
bool EndsWith(StringPiece16 str,
              StringPiece16 search_for,
              CompareCase case_sensitivity);

// Character class helpers (ASCII only, locale independent).
// Note: IsAsciiWhitespace is ' ', '\r', '\n' and '\t' only (not '\v'/'\f',
// which kWhitespaceASCII holds).
template <typename Char>
inline bool IsAsciiWhitespace(Char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}
template <typename Char>
inline bool IsAsciiAlpha(Char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
template <typename Char>
inline bool IsAsciiUpper(Char c) {
  return c >= 'A' && c <= 'Z';
}
template <typename Char>
inline bool IsAsciiLower(Char c) {
  return c >= 'a' && c <= 'z';
}
template <typename Char>
inline bool IsAsciiDigit(Char c) {
  return c >= '0' && c <= '9';
}
template <typename Char>
inline bool IsHexDigit(Char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f');
}
// Value 0-15 of a hex digit (0 for a character that is not one).
template <typename Char>
inline char HexDigitToInt(Char c) {
  if (c >= '0' && c <= '9')
    return static_cast<char>(c - '0');
  if (c >= 'A' && c <= 'F')
    return static_cast<char>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f')
    return static_cast<char>(c - 'a' + 10);
  return 0;
}

// Replaces the first occurrence of find_this at or after start_offset with
// replace_with, in place. An empty find_this changes nothing.
void ReplaceFirstSubstringAfterOffset(string16* str,
                                      size_t start_offset,
                                      StringPiece16 find_this,
                                      StringPiece16 replace_with);
void ReplaceFirstSubstringAfterOffset(std::string* str,
                                      size_t start_offset,
                                      StringPiece find_this,
                                      StringPiece replace_with);

// Replaces every occurrence of find_this at or after start_offset with
// replace_with, in place; each character moves at most once and the string is
// resized once. An empty find_this changes nothing.
void ReplaceSubstringsAfterOffset(string16* str,
                                  size_t start_offset,
                                  StringPiece16 find_this,
                                  StringPiece16 replace_with);
void ReplaceSubstringsAfterOffset(std::string* str,
                                  size_t start_offset,
                                  StringPiece find_this,
                                  StringPiece replace_with);

// Resizes *str to length_with_null - 1 characters and returns a pointer to
// its buffer, writable for length_with_null characters (the last one being the
// terminating NUL), for APIs that fill a caller's buffer:
//   GetWindowsDirectoryW(WriteInto(&dir, MAX_PATH), MAX_PATH);
// length_with_null must be at least 2. The caller trims the result afterwards
// (e.g. dir.resize(wcslen(dir.c_str()))).
char* WriteInto(std::string* str, size_t length_with_null);
char16* WriteInto(string16* str, size_t length_with_null);

// Parts with the separator between neighbours; an empty vector gives an empty
// string.
std::string JoinString(const std::vector<std::string>& parts,
                       StringPiece separator);
string16 JoinString(const std::vector<string16>& parts,
                    StringPiece16 separator);

// Replaces "$1".."$N" in format_string with subst[0]..subst[N-1]:
// "$$" writes one '$' for each '$' after the first; "$n" with
// n >= 1 and n <= subst.size() is substituted, any other "$digits" ("$0", a
// number beyond the substitutions, a run of more than 9 digits) expands to
// nothing; '$' followed by another character is dropped and the character
// kept; a '$' at the very end is dropped. When offsets is not null, the output
// offset of every "$digits" placeholder, ordered by parameter index (equal
// indices in order of appearance), is appended to *offsets.
string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const std::vector<string16>& subst,
                                   std::vector<size_t>* offsets = nullptr);
std::string ReplaceStringPlaceholders(StringPiece format_string,
                                      const std::vector<std::string>& subst,
                                      std::vector<size_t>* offsets = nullptr);

// Single-substitution form: replaces "$1" with a; when offset is not null it
// receives the output offset of the first placeholder.
string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const string16& a,
                                   size_t* offset);

}  // namespace base

#endif  // BASE_STRINGS_STRING_UTIL_H_
