/*
 * Splits narrow and UTF-16 text at any character of a separator set, can trim whitespace from each
 * piece and drop empty ones, and parses delimiter-separated key/value pairs. Every SplitString and
 * SplitStringPiece overload funnels into SplitStringT, which is templated on the string type and
 * the output element type. PieceToOutputType decides whether a piece is kept as a view into the
 * input or copied into an owned string, so view results are valid only while the input lives.
 * SplitStringIntoKeyValuePairs first splits the input into pair views, then hands each one to
 * SplitStringIntoKeyValue, which copies out the key and value.
 */
#include "base/strings/string_split.h"

#include "base/strings/string_util.h"

namespace base {

namespace {

// The whitespace set used for trimming pieces: ASCII (narrow), UTF-16 (wide).
template <typename Str>
BasicStringPiece<Str> WhitespaceForType();
template <>
BasicStringPiece<string16> WhitespaceForType<string16>() {
  // Chosen by Str so that TrimString gets a set of the same character type as the piece.
  return kWhitespaceUTF16;
}
template <>
BasicStringPiece<std::string> WhitespaceForType<std::string>() {
  return kWhitespaceASCII;
}

// Piece to an output type: a view (no copy) or an owned string.
template <typename Str, typename OutputStringType>
OutputStringType PieceToOutputType(BasicStringPiece<Str> piece);
template <>
StringPiece PieceToOutputType<std::string, StringPiece>(StringPiece piece) {
  // Returns the same view, so the piece still points into the caller's input.
  return piece;
}
template <>
StringPiece16 PieceToOutputType<string16, StringPiece16>(StringPiece16 piece) {
  return piece;
}
template <>
std::string PieceToOutputType<std::string, std::string>(StringPiece piece) {
  // Copies the viewed characters into a new owned string.
  return piece.as_string();
}
template <>
string16 PieceToOutputType<string16, string16>(StringPiece16 piece) {
  return piece.as_string();
}

// Cuts str at every character of delimiter (see SplitString in the header).
template <typename Str, typename OutputStringType>
void SplitStringT(BasicStringPiece<Str> str,
                  BasicStringPiece<Str> delimiter,
                  WhitespaceHandling whitespace,
                  SplitResult result_type,
                  std::vector<OutputStringType>* result) {
  // The result is cleared before the empty check, so an empty input gives an empty vector (not one
  // empty piece), even with SPLIT_WANT_ALL.
  result->clear();
  if (str.empty())
    return;

  const size_t npos = BasicStringPiece<Str>::npos;
  size_t start = 0;
  // start becomes npos only after the last piece, so there is one piece per delimiter plus one:
  // "a,,b" with "," gives "a", "", "b", and "a," gives "a", "".
  while (start != npos) {
    // A one-character set is searched with a plain character search.
    const size_t end = delimiter.size() == 1
                           ? str.find(delimiter[0], start)
                           : str.find_first_of(delimiter, start);

    BasicStringPiece<Str> piece;
    if (end == npos) {
      piece = str.substr(start);
      start = npos;
    } else {
      piece = str.substr(start, end - start);
      // Skips exactly one delimiter character, so adjacent delimiters leave an empty piece between
      // them.
      start = end + 1;
    }

    // Trimming happens after cutting, so a piece of only whitespace becomes empty and is then
    // dropped under SPLIT_WANT_NONEMPTY.
    if (whitespace == TRIM_WHITESPACE)
      piece = TrimString(piece, WhitespaceForType<Str>(), TRIM_ALL);

    if (result_type == SPLIT_WANT_ALL || !piece.empty())
      result->push_back(PieceToOutputType<Str, OutputStringType>(piece));
  }
}

template <typename Str, typename OutputStringType>
std::vector<OutputStringType> SplitToVector(BasicStringPiece<Str> str,
                                            BasicStringPiece<Str> delimiter,
                                            WhitespaceHandling whitespace,
                                            SplitResult result_type) {
  std::vector<OutputStringType> result;
  // The template arguments are spelled out because OutputStringType cannot be deduced from the
  // arguments.
  SplitStringT<Str, OutputStringType>(str, delimiter, whitespace, result_type,
                                      &result);
  return result;
}

// Splits one "key<delimiters>value" pair. A pair without a delimiter gives an
// empty key and value; a pair with nothing after the delimiters gives only
// the key. Both return false.
bool SplitStringIntoKeyValue(StringPiece line,
                             char key_value_delimiter,
                             std::string* key,
                             std::string* value) {
  // Cleared first, so a pair with no delimiter leaves both outputs empty.
  key->clear();
  value->clear();

  // Find the delimiter.
  const size_t end_key_pos = line.find_first_of(key_value_delimiter);
  if (end_key_pos == StringPiece::npos)
    return false;  // No delimiter.
  // The key is everything before the first delimiter, with no further trimming here.
  line.substr(0, end_key_pos).CopyToString(key);

  // Find the value string.
  const StringPiece remains = line.substr(end_key_pos);
  // remains begins at the delimiter itself, so a run of delimiters is skipped: "a==b" with '='
  // gives remains "==b", value position 2, value "b".
  const size_t begin_value_pos = remains.find_first_not_of(key_value_delimiter);
  if (begin_value_pos == StringPiece::npos)
    return false;  // No value.
  remains.substr(begin_value_pos).CopyToString(value);
  return true;
}

}  // namespace

std::vector<std::string> SplitString(StringPiece input,
                                     StringPiece separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type) {
  return SplitToVector<std::string, std::string>(input, separators,
                                                 whitespace, result_type);
}

std::vector<string16> SplitString(StringPiece16 input,
                                  StringPiece16 separators,
                                  WhitespaceHandling whitespace,
                                  SplitResult result_type) {
  return SplitToVector<string16, string16>(input, separators, whitespace,
                                           result_type);
}

void SplitString(StringPiece input,
                 StringPiece separators,
                 WhitespaceHandling whitespace,
                 SplitResult result_type,
                 std::vector<std::string>* result) {
  SplitStringT<std::string, std::string>(input, separators, whitespace,
                                         result_type, result);
}

void SplitString(StringPiece16 input,
                 StringPiece16 separators,
                 WhitespaceHandling whitespace,
                 SplitResult result_type,
                 std::vector<string16>* result) {
  SplitStringT<string16, string16>(input, separators, whitespace, result_type,
                                   result);
}

void SplitString(const std::string& input,
                 char c,
                 std::vector<std::string>* result) {
  // The single character is wrapped as a one-character view of the parameter c, which stays alive
  // for the call.
  SplitStringT<std::string, std::string>(input, StringPiece(&c, 1),
                                         TRIM_WHITESPACE, SPLIT_WANT_ALL,
                                         result);
}

void SplitString(const string16& input,
                 char16 c,
                 std::vector<string16>* result) {
  SplitStringT<string16, string16>(input, StringPiece16(&c, 1),
                                   TRIM_WHITESPACE, SPLIT_WANT_ALL, result);
}

std::vector<StringPiece> SplitStringPiece(StringPiece input,
                                          StringPiece separators,
                                          WhitespaceHandling whitespace,
                                          SplitResult result_type) {
  return SplitToVector<std::string, StringPiece>(input, separators,
                                                 whitespace, result_type);
}

std::vector<StringPiece16> SplitStringPiece(StringPiece16 input,
                                            StringPiece16 separators,
                                            WhitespaceHandling whitespace,
                                            SplitResult result_type) {
  return SplitToVector<string16, StringPiece16>(input, separators,
                                                whitespace, result_type);
}

bool SplitStringIntoKeyValuePairs(StringPiece input,
                                  char key_value_delimiter,
                                  char key_value_pair_delimiter,
                                  StringPairs* key_value_pairs) {
  key_value_pairs->clear();

  // The pairs are trimmed and empty ones dropped, so "a=1,,b=2" yields two pairs; each is a view
  // into input.
  const std::vector<StringPiece> pairs =
      SplitStringPiece(input, StringPiece(&key_value_pair_delimiter, 1),
                       TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY);
  key_value_pairs->reserve(pairs.size());

  bool success = true;
  for (const StringPiece& pair : pairs) {
    // Every pair gets an entry, even one that does not split.
    key_value_pairs->resize(key_value_pairs->size() + 1);
    if (!SplitStringIntoKeyValue(pair, key_value_delimiter,
                                 &key_value_pairs->back().first,
                                 &key_value_pairs->back().second)) {
      success = false;
    }
  }
  return success;
}

}  // namespace base
