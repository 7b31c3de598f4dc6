// Splitting text at separator characters.

#ifndef BASE_STRINGS_STRING_SPLIT_H_
#define BASE_STRINGS_STRING_SPLIT_H_

#include <string>
#include <utility>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

enum WhitespaceHandling {
  KEEP_WHITESPACE = 0,
  TRIM_WHITESPACE = 1,
};

enum SplitResult {
  // Every piece, empty ones included.
  SPLIT_WANT_ALL = 0,
  // Only non-empty pieces (emptiness judged after trimming).
  SPLIT_WANT_NONEMPTY = 1,
};

// Cuts input at every character that belongs to separators. An empty input
// gives no piece at all. With TRIM_WHITESPACE each piece is trimmed at both
// ends with the ASCII set (narrow) or the UTF-16 set (wide). A separator at
// the end yields a final empty piece under SPLIT_WANT_ALL.
//
//   SplitString("a,,b,", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL)
//       -> {"a", "", "b", ""}
std::vector<std::string> SplitString(StringPiece input,
                                     StringPiece separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type);
std::vector<string16> SplitString(StringPiece16 input,
                                  StringPiece16 separators,
                                  WhitespaceHandling whitespace,
                                  SplitResult result_type);

// Out-parameter forms of the above: *result is cleared first, then filled.
void SplitString(StringPiece input,
                 StringPiece separators,
                 WhitespaceHandling whitespace,
                 SplitResult result_type,
                 std::vector<std::string>* result);
void SplitString(StringPiece16 input,
                 StringPiece16 separators,
                 WhitespaceHandling whitespace,
                 SplitResult result_type,
                 std::vector<string16>* result);

// Legacy forms: split at the one character c, trimming whitespace from each
// piece and keeping empty pieces (= TRIM_WHITESPACE, SPLIT_WANT_ALL).
// *result is cleared first.
void SplitString(const std::string& input,
                 char c,
                 std::vector<std::string>* result);
void SplitString(const string16& input,
                 char16 c,
                 std::vector<string16>* result);

// Like SplitString, but the pieces are views into input (which must outlive
// them).
std::vector<StringPiece> SplitStringPiece(StringPiece input,
                                          StringPiece separators,
                                          WhitespaceHandling whitespace,
                                          SplitResult result_type);
std::vector<StringPiece16> SplitStringPiece(StringPiece16 input,
                                            StringPiece16 separators,
                                            WhitespaceHandling whitespace,
                                            SplitResult result_type);

using StringPairs = std::vector<std::pair<std::string, std::string>>;

// Clears *key_value_pairs, splits input at key_value_pair_delimiter (trimming
// whitespace, dropping empty pieces) and appends one (key, value) entry per
// pair: the key is the text before the first key_value_delimiter, the value
// starts at the first character after it that is not a key_value_delimiter.
// A pair without a delimiter leaves its entry empty, a pair with nothing after
// the delimiters leaves only the key; both make the result false, but the
// remaining pairs are still processed. True when every pair split.
bool SplitStringIntoKeyValuePairs(StringPiece input,
                                  char key_value_delimiter,
                                  char key_value_pair_delimiter,
                                  StringPairs* key_value_pairs);

}  // namespace base

#endif  // BASE_STRINGS_STRING_SPLIT_H_
