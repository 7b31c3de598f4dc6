#include "base/strings/string_util.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "base/strings/utf_string_conversion_utils.h"

namespace base {

// The UTF-16 whitespace set, in this order.
#define WHITESPACE_UNICODE                                               \
  0x0009,     /* CHARACTER TABULATION */                                 \
      0x000A, /* LINE FEED (LF) */                                       \
      0x000B, /* LINE TABULATION */                                      \
      0x000C, /* FORM FEED (FF) */                                       \
      0x000D, /* CARRIAGE RETURN (CR) */                                 \
      0x0020, /* SPACE */                                                \
      0x0085, /* NEXT LINE (NEL) */                                      \
      0x00A0, /* NO-BREAK SPACE */                                       \
      0x1680, /* OGHAM SPACE MARK */                                     \
      0x2000, /* EN QUAD */                                              \
      0x2001, /* EM QUAD */                                              \
      0x2002, /* EN SPACE */                                             \
      0x2003, /* EM SPACE */                                             \
      0x2004, /* THREE-PER-EM SPACE */                                   \
      0x2005, /* FOUR-PER-EM SPACE */                                    \
      0x2006, /* SIX-PER-EM SPACE */                                     \
      0x2007, /* FIGURE SPACE */                                         \
      0x2008, /* PUNCTUATION SPACE */                                    \
      0x2009, /* THIN SPACE */                                           \
      0x200A, /* HAIR SPACE */                                           \
      0x2028, /* LINE SEPARATOR */                                       \
      0x2029, /* PARAGRAPH SEPARATOR */                                  \
      0x202F, /* NARROW NO-BREAK SPACE */                                \
      0x205F, /* MEDIUM MATHEMATICAL SPACE */                            \
      0x3000, /* IDEOGRAPHIC SPACE */                                    \
      0

const wchar_t kWhitespaceWide[] = {WHITESPACE_UNICODE};
const char16 kWhitespaceUTF16[] = {WHITESPACE_UNICODE};
const char kWhitespaceASCII[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0};
const char16 kWhitespaceASCIIAs16[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0};
const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

#undef WHITESPACE_UNICODE

namespace {

template <typename CHAR>
inline bool IsInWhitespaceSet(CHAR c);
template <>
inline bool IsInWhitespaceSet<char>(char c) {
  return c != 0 && strchr(kWhitespaceASCII, c) != nullptr;
}
template <>
inline bool IsInWhitespaceSet<char16>(char16 c) {
  for (const char16* p = kWhitespaceUTF16; *p; ++p) {
    if (*p == c)
      return true;
  }
  return false;
}

// Unsigned value of a character, for ordering comparisons.
inline unsigned int Unsigned(char c) {
  return static_cast<unsigned char>(c);
}
inline unsigned int Unsigned(char16 c) {
  return static_cast<uint16_t>(c);
}

template <class CHAR>
size_t lcpyT(CHAR* dst, const CHAR* src, size_t dst_size) {
  for (size_t i = 0; i < dst_size; ++i) {
    if ((dst[i] = src[i]) == 0)  // We hit and copied the terminating NUL.
      return i;
  }

  // We were left off at dst_size. We over copied 1 byte. Null terminate.
  if (dst_size != 0)
    dst[dst_size - 1] = 0;

  // Count the rest of the |src|, and return its length in characters.
  while (src[dst_size])
    ++dst_size;
  return dst_size;
}

// A copy of str with map applied to each character.
template <typename STR, typename CHAR>
STR MapCharsT(BasicStringPiece<STR> str, CHAR (*map)(CHAR)) {
  STR ret;
  ret.reserve(str.size());
  for (size_t i = 0; i < str.size(); ++i)
    ret.push_back(map(str[i]));
  return ret;
}

template <class StringType>
int CompareCaseInsensitiveASCIIT(BasicStringPiece<StringType> a,
                                 BasicStringPiece<StringType> b) {
  // Find the first characters that aren't equal and compare them. If the end
  // of one of the strings is found before a nonequal character, the lengths
  // of the strings are compared.
  size_t i = 0;
  while (i < a.length() && i < b.length()) {
    const unsigned int lower_a = Unsigned(ToLowerASCII(a[i]));
    const unsigned int lower_b = Unsigned(ToLowerASCII(b[i]));
    if (lower_a < lower_b)
      return -1;
    if (lower_a > lower_b)
      return 1;
    ++i;
  }

  // End of one string hit before finding a different character. Expect the
  // common case to be "strings equal" at this point so check that first.
  if (a.length() == b.length())
    return 0;
  return a.length() < b.length() ? -1 : 1;
}

template <class StringType>
bool ReplaceCharsT(const StringType& input,
                   BasicStringPiece<StringType> replace_chars,
                   BasicStringPiece<StringType> replace_with,
                   StringType* output) {
  const BasicStringPiece<StringType> in(input);
  size_t found = in.find_first_of(replace_chars);
  if (found == StringType::npos) {
    if (output != &input)
      *output = input;
    return false;
  }
  StringType result;
  result.reserve(input.size());
  size_t pos = 0;
  while (found != StringType::npos) {
    result.append(in.data() + pos, found - pos);
    result.append(replace_with.data(), replace_with.size());
    pos = found + 1;
    found = in.find_first_of(replace_chars, pos);
  }
  result.append(in.data() + pos, in.size() - pos);
  output->swap(result);
  return true;
}

// Trims the characters of trim_chars at the requested ends. input and
// output may alias.
template <typename Str>
TrimPositions TrimStringT(const Str& input,
                          BasicStringPiece<Str> trim_chars,
                          TrimPositions positions,
                          Str* output) {
  // Find the edges of leading/trailing whitespace as desired. Need to use a
  // StringPiece version of input to be able to call find* on it with the
  // StringPiece version of trim_chars (normally the trim_chars will be a
  // constant so avoid making a copy).
  const BasicStringPiece<Str> input_piece(input);
  const size_t last_char = input.length() - 1;
  const size_t first_good_char = (positions & TRIM_LEADING)
                                     ? input_piece.find_first_not_of(trim_chars)
                                     : 0;
  const size_t last_good_char = (positions & TRIM_TRAILING)
                                    ? input_piece.find_last_not_of(trim_chars)
                                    : last_char;

  // When the string was all trimmed, report that we stripped off characters
  // from whichever position the caller was interested in. For empty input,
  // we stripped no characters, but we still need to clear |output|.
  if (input.empty() || (first_good_char == Str::npos) ||
      (last_good_char == Str::npos)) {
    const bool input_was_empty = input.empty();  // in case output == &input
    output->clear();
    return input_was_empty ? TRIM_NONE : positions;
  }

  // Trim.
  *output = input.substr(first_good_char, last_good_char - first_good_char + 1);

  // Return where we trimmed from.
  return static_cast<TrimPositions>(
      ((first_good_char == 0) ? TRIM_NONE : TRIM_LEADING) |
      ((last_good_char == last_char) ? TRIM_NONE : TRIM_TRAILING));
}

template <typename Str>
BasicStringPiece<Str> TrimStringPieceT(BasicStringPiece<Str> input,
                                       BasicStringPiece<Str> trim_chars,
                                       TrimPositions positions) {
  const size_t begin = (positions & TRIM_LEADING)
                           ? input.find_first_not_of(trim_chars)
                           : 0;
  if (begin == Str::npos)
    return BasicStringPiece<Str>(input.data() + input.size(), 0);
  const size_t end = (positions & TRIM_TRAILING)
                         ? input.find_last_not_of(trim_chars) + 1
                         : input.size();
  return input.substr(begin, end - begin);
}

// Collapses whitespace runs (see CollapseWhitespace in the header).
template <typename STR>
STR CollapseWhitespaceT(const STR& text,
                        bool trim_sequences_with_line_breaks) {
  STR result;
  result.resize(text.size());

  // Set flags to pretend we're already in a trimmed whitespace sequence, so we
  // will trim any leading whitespace.
  bool in_whitespace = true;
  bool already_trimmed = true;

  size_t chars_written = 0;
  for (typename STR::const_iterator i(text.begin()); i != text.end(); ++i) {
    if (IsInWhitespaceSet(*i)) {
      if (!in_whitespace) {
        // Reduce all whitespace sequences to a single space.
        in_whitespace = true;
        result[chars_written++] = ' ';
      }
      if (trim_sequences_with_line_breaks && !already_trimmed &&
          ((*i == '\n') || (*i == '\r'))) {
        // Whitespace sequences containing CR or LF are eliminated entirely.
        already_trimmed = true;
        --chars_written;
      }
    } else {
      // Non-whitespace characters are copied straight across.
      in_whitespace = false;
      already_trimmed = false;
      result[chars_written++] = *i;
    }
  }

  if (in_whitespace && !already_trimmed) {
    // Any trailing whitespace is eliminated.
    --chars_written;
  }

  result.resize(chars_written);
  return result;
}

// Word-at-a-time ASCII test (after aligning the pointer to a word).
typedef uintptr_t MachineWord;

template <typename CHAR>
inline MachineWord NonASCIIMask();
template <>
inline MachineWord NonASCIIMask<char>() {
  return static_cast<MachineWord>(0x8080808080808080ULL);
}
template <>
inline MachineWord NonASCIIMask<char16>() {
  return static_cast<MachineWord>(0xFF80FF80FF80FF80ULL);
}

inline bool IsAlignedToMachineWord(const void* pointer) {
  return !(reinterpret_cast<uintptr_t>(pointer) & (sizeof(MachineWord) - 1));
}

template <typename CHAR>
inline const CHAR* AlignToMachineWord(const CHAR* pointer) {
  return reinterpret_cast<const CHAR*>(reinterpret_cast<uintptr_t>(pointer) &
                                       ~(sizeof(MachineWord) - 1));
}

template <typename CHAR>
inline bool DoIsStringASCII(const CHAR* characters, size_t length) {
  if (length == 0)
    return true;
  MachineWord all_char_bits = 0;
  const CHAR* end = characters + length;

  // Prologue: align the input.
  while (!IsAlignedToMachineWord(characters) && characters != end) {
    all_char_bits |= Unsigned(*characters);
    ++characters;
  }

  // Compare the values of CPU word size.
  const CHAR* word_end = AlignToMachineWord(end);
  const size_t loop_increment = sizeof(MachineWord) / sizeof(CHAR);
  while (characters < word_end) {
    MachineWord word;
    memcpy(&word, characters, sizeof(word));  // an aligned word load
    all_char_bits |= word;
    characters += loop_increment;
  }

  // Process the remaining characters.
  while (characters != end) {
    all_char_bits |= Unsigned(*characters);
    ++characters;
  }

  return !(all_char_bits & NonASCIIMask<CHAR>());
}

// Compares two views of equal length by the given case rule; an unknown
// rule gives false.
template <typename STR>
bool EqualsWithCase(BasicStringPiece<STR> a,
                    BasicStringPiece<STR> b,
                    CompareCase case_sensitivity) {
  switch (case_sensitivity) {
    case SENSITIVE:
      return a == b;
    case INSENSITIVE_ASCII:
      return CompareCaseInsensitiveASCIIT<STR>(a, b) == 0;
    default:
      return false;
  }
}

template <typename STR>
bool StartsWithT(BasicStringPiece<STR> str,
                 BasicStringPiece<STR> search_for,
                 CompareCase case_sensitivity) {
  if (search_for.size() > str.size())
    return false;
  return EqualsWithCase(str.substr(0, search_for.size()), search_for,
                        case_sensitivity);
}

template <typename STR>
bool EndsWithT(BasicStringPiece<STR> str,
               BasicStringPiece<STR> search_for,
               CompareCase case_sensitivity) {
  if (search_for.size() > str.size())
    return false;
  return EqualsWithCase(str.substr(str.size() - search_for.size()),
                        search_for, case_sensitivity);
}

template <typename STR>
bool LowerCaseEqualsASCIIT(BasicStringPiece<STR> str,
                           StringPiece lowercase_ascii) {
  if (str.size() != lowercase_ascii.size())
    return false;
  for (size_t i = 0; i < str.size(); ++i) {
    if (Unsigned(ToLowerASCII(str[i])) != Unsigned(lowercase_ascii[i]))
      return false;
  }
  return true;
}

template <typename STR>
bool ContainsOnlyCharsT(BasicStringPiece<STR> input,
                        BasicStringPiece<STR> characters) {
  // Every character belongs to the set unless one is found that does not.
  return input.find_first_not_of(characters) == STR::npos;
}

enum ReplaceType { REPLACE_ALL, REPLACE_FIRST };

// True when the (non-empty) view lies in the string's buffer.
template <class StringType>
bool PointsInto(BasicStringPiece<StringType> piece, const StringType& str) {
  return !piece.empty() && !str.empty() && piece.data() >= str.data() &&
         piece.data() < str.data() + str.size();
}

// In-place replacement. Occurrences are found left to right and do not
// overlap.
template <class StringType>
void DoReplaceMatchesAfterOffset(StringType* str,
                                 size_t initial_offset,
                                 BasicStringPiece<StringType> find_this,
                                 BasicStringPiece<StringType> replace_with,
                                 ReplaceType replace_type) {
  typedef typename StringType::traits_type CharTraits;
  typedef BasicStringPiece<StringType> Piece;

  const size_t find_length = find_this.length();
  if (find_length == 0)
    return;

  // If the find string doesn't appear, there's nothing to do.
  const size_t first_match = Piece(*str).find(find_this, initial_offset);
  if (first_match == StringType::npos)
    return;

  const size_t replace_length = replace_with.length();
  if (replace_type == REPLACE_FIRST) {
    // replace() copes with replace_with pointing into *str.
    str->replace(first_match, find_length, replace_with.data(),
                 replace_length);
    return;
  }

  // Keep private copies when the arguments view the string itself (it is
  // rewritten in place below).
  StringType find_copy;
  StringType replace_copy;
  if (PointsInto(find_this, *str)) {
    find_copy = find_this.as_string();
    find_this = find_copy;
  }
  if (PointsInto(replace_with, *str)) {
    replace_copy = replace_with.as_string();
    replace_with = replace_copy;
  }

  // Equal lengths: overwrite each occurrence in turn.
  if (find_length == replace_length) {
    typename StringType::value_type* buffer = &((*str)[0]);
    for (size_t offset = first_match; offset != StringType::npos;
         offset = Piece(*str).find(find_this, offset + replace_length)) {
      CharTraits::copy(buffer + offset, replace_with.data(), replace_length);
    }
    return;
  }

  const size_t str_length = str->length();

  // Shorter replacement: one left-to-right pass that writes each replacement
  // and moves the text between occurrences down, then shrinks once.
  if (replace_length < find_length) {
    typename StringType::value_type* buffer = &((*str)[0]);
    size_t write_offset = first_match;
    size_t read_offset = first_match;
    do {
      if (replace_length) {
        CharTraits::copy(buffer + write_offset, replace_with.data(),
                         replace_length);
        write_offset += replace_length;
      }
      read_offset += find_length;
      // min() clamps npos (the largest unsigned value) to str_length.
      const size_t match =
          std::min(Piece(*str).find(find_this, read_offset), str_length);
      const size_t length = match - read_offset;
      if (length) {
        CharTraits::move(buffer + write_offset, buffer + read_offset, length);
        write_offset += length;
        read_offset += length;
      }
    } while (read_offset < str_length);
    str->resize(write_offset);
    return;
  }

  // Longer replacement: find (and remember) the occurrences to compute the
  // final length, grow the string once, then fill from the right end towards
  // the first occurrence, so each character moves at most once.
  std::vector<size_t> matches;
  for (size_t match = first_match; match != StringType::npos;
       match = Piece(*str).find(find_this, match + find_length)) {
    matches.push_back(match);
  }
  const size_t expansion_per_match = replace_length - find_length;
  const size_t final_length = str_length + matches.size() * expansion_per_match;
  str->resize(final_length);
  typename StringType::value_type* buffer = &((*str)[0]);
  size_t read_end = str_length;    // end of the unmoved text still to place
  size_t write_end = final_length;  // where that text ends in the result
  for (size_t m = matches.size(); m-- > 0;) {
    const size_t tail_start = matches[m] + find_length;
    const size_t tail_length = read_end - tail_start;
    write_end -= tail_length;
    if (tail_length)
      CharTraits::move(buffer + write_end, buffer + tail_start, tail_length);
    write_end -= replace_length;
    CharTraits::copy(buffer + write_end, replace_with.data(), replace_length);
    read_end = matches[m];
  }
  // Everything before the first occurrence stays where it is.
}

template <class string_type>
inline typename string_type::value_type* WriteIntoT(string_type* str,
                                                    size_t length_with_null) {
  if (length_with_null == 0)
    length_with_null = 1;
  str->reserve(length_with_null);
  str->resize(length_with_null - 1);
  return &((*str)[0]);
}

template <typename STR>
STR JoinStringT(const std::vector<STR>& parts,
                BasicStringPiece<STR> separator) {
  if (parts.empty())
    return STR();

  size_t total = separator.size() * (parts.size() - 1);
  for (const STR& part : parts)
    total += part.size();

  STR result;
  result.reserve(total);
  typename std::vector<STR>::const_iterator iter = parts.begin();
  result.append(*iter);
  ++iter;
  for (; iter != parts.end(); ++iter) {
    result.append(separator.data(), separator.size());
    result.append(*iter);
  }
  return result;
}

// One placeholder occurrence: the parameter index (0-based) and the output
// offset.
struct ReplacementOffset {
  ReplacementOffset(uintptr_t parameter, size_t offset)
      : parameter(parameter), offset(offset) {}
  uintptr_t parameter;
  size_t offset;
};

bool CompareParameter(const ReplacementOffset& elem1,
                      const ReplacementOffset& elem2) {
  return elem1.parameter < elem2.parameter;
}

// Longest digit run accepted as a placeholder number; longer ones are
// invalid (this keeps the number far from overflowing).
const int kMaxPlaceholderDigits = 9;
// Index recorded for invalid placeholders ("$0", overlong digit runs): sorts
// after every valid one.
const uintptr_t kInvalidPlaceholderIndex =
    std::numeric_limits<uintptr_t>::max();

// Placeholder substitution (see ReplaceStringPlaceholders in the header).
template <class FormatStringType, class OutStringType>
OutStringType DoReplaceStringPlaceholders(
    const FormatStringType& format_string,
    const std::vector<OutStringType>& subst,
    std::vector<size_t>* offsets) {
  const size_t substitutions = subst.size();

  size_t sub_length = 0;
  for (const OutStringType& cur : subst)
    sub_length += cur.length();

  OutStringType formatted;
  formatted.reserve(format_string.length() + sub_length);

  std::vector<ReplacementOffset> r_offsets;
  typedef typename FormatStringType::const_iterator Iter;
  const Iter end = format_string.end();
  for (Iter i = format_string.begin(); i != end; ++i) {
    if ('$' != *i) {
      formatted.push_back(*i);
      continue;
    }
    // A '$' at the very end is dropped.
    if (i + 1 == end)
      break;
    ++i;
    if ('$' == *i) {
      // "$$", "$$$": one '$' for each sign after the first.
      while (i != end && '$' == *i) {
        formatted.push_back('$');
        ++i;
      }
      --i;
    } else if ('0' <= *i && *i <= '9') {
      // "$" + digits: parameter n - 1, for 1 <= n <= 999999999.
      uintptr_t number = 0;
      int digits = 0;
      while (i != end && '0' <= *i && *i <= '9') {
        if (digits < kMaxPlaceholderDigits)
          number = number * 10 + static_cast<uintptr_t>(*i - '0');
        ++digits;
        ++i;
      }
      --i;
      const uintptr_t index = (digits > kMaxPlaceholderDigits || number == 0)
                                  ? kInvalidPlaceholderIndex
                                  : number - 1;
      if (offsets) {
        const ReplacementOffset r_offset(index, formatted.size());
        // Equal indices keep their order of appearance.
        r_offsets.insert(std::upper_bound(r_offsets.begin(), r_offsets.end(),
                                          r_offset, &CompareParameter),
                         r_offset);
      }
      if (index < substitutions)
        formatted.append(subst[index]);
    } else {
      // '$' followed by any other character: the '$' is dropped.
      formatted.push_back(*i);
    }
  }
  if (offsets) {
    for (const ReplacementOffset& r_offset : r_offsets)
      offsets->push_back(r_offset.offset);
  }
  return formatted;
}

}  // namespace

size_t strlcpy(char* dst, const char* src, size_t dst_size) {
  return lcpyT<char>(dst, src, dst_size);
}

size_t strlcpy(wchar_t* dst, const wchar_t* src, size_t dst_size) {
  return lcpyT<wchar_t>(dst, src, dst_size);
}

size_t wcslcpy(wchar_t* dst, const wchar_t* src, size_t dst_size) {
  return lcpyT<wchar_t>(dst, src, dst_size);
}

std::string ToLowerASCII(StringPiece str) {
  return MapCharsT<std::string, char>(str, &ToLowerASCII);
}

string16 ToLowerASCII(StringPiece16 str) {
  return MapCharsT<string16, char16>(str, &ToLowerASCII);
}

std::string ToUpperASCII(StringPiece str) {
  return MapCharsT<std::string, char>(str, &ToUpperASCII);
}

string16 ToUpperASCII(StringPiece16 str) {
  return MapCharsT<string16, char16>(str, &ToUpperASCII);
}

int CompareCaseInsensitiveASCII(StringPiece a, StringPiece b) {
  return CompareCaseInsensitiveASCIIT<std::string>(a, b);
}

int CompareCaseInsensitiveASCII(StringPiece16 a, StringPiece16 b) {
  return CompareCaseInsensitiveASCIIT<string16>(a, b);
}

bool EqualsCaseInsensitiveASCII(StringPiece a, StringPiece b) {
  if (a.length() != b.length())
    return false;
  return CompareCaseInsensitiveASCIIT<std::string>(a, b) == 0;
}

bool EqualsCaseInsensitiveASCII(StringPiece16 a, StringPiece16 b) {
  if (a.length() != b.length())
    return false;
  return CompareCaseInsensitiveASCIIT<string16>(a, b) == 0;
}

const std::string& EmptyString() {
  static const std::string* const s = new std::string;
  return *s;
}

const string16& EmptyString16() {
  static const string16* const s = new string16;
  return *s;
}

bool RemoveChars(const string16& input,
                 StringPiece16 remove_chars,
                 string16* output) {
  return ReplaceCharsT(input, remove_chars, StringPiece16(), output);
}

bool RemoveChars(const std::string& input,
                 StringPiece remove_chars,
                 std::string* output) {
  return ReplaceCharsT(input, remove_chars, StringPiece(), output);
}

bool ReplaceChars(const string16& input,
                  StringPiece16 replace_chars,
                  const string16& replace_with,
                  string16* output) {
  return ReplaceCharsT(input, replace_chars, StringPiece16(replace_with),
                       output);
}

bool ReplaceChars(const std::string& input,
                  StringPiece replace_chars,
                  const std::string& replace_with,
                  std::string* output) {
  return ReplaceCharsT(input, replace_chars, StringPiece(replace_with), output);
}

bool TrimString(const string16& input,
                StringPiece16 trim_chars,
                string16* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

bool TrimString(const std::string& input,
                StringPiece trim_chars,
                std::string* output) {
  return TrimStringT(input, trim_chars, TRIM_ALL, output) != TRIM_NONE;
}

StringPiece16 TrimString(StringPiece16 input,
                         StringPiece16 trim_chars,
                         TrimPositions positions) {
  return TrimStringPieceT(input, trim_chars, positions);
}

StringPiece TrimString(StringPiece input,
                       StringPiece trim_chars,
                       TrimPositions positions) {
  return TrimStringPieceT(input, trim_chars, positions);
}

TrimPositions TrimWhitespace(const string16& input,
                             TrimPositions positions,
                             string16* output) {
  return TrimStringT(input, StringPiece16(kWhitespaceUTF16), positions,
                     output);
}

StringPiece16 TrimWhitespace(StringPiece16 input, TrimPositions positions) {
  return TrimStringPieceT(input, StringPiece16(kWhitespaceUTF16), positions);
}

TrimPositions TrimWhitespaceASCII(const std::string& input,
                                  TrimPositions positions,
                                  std::string* output) {
  return TrimStringT(input, StringPiece(kWhitespaceASCII), positions, output);
}

StringPiece TrimWhitespaceASCII(StringPiece input, TrimPositions positions) {
  return TrimStringPieceT(input, StringPiece(kWhitespaceASCII), positions);
}

TrimPositions TrimWhitespace(const std::string& input,
                             TrimPositions positions,
                             std::string* output) {
  return TrimWhitespaceASCII(input, positions, output);
}

string16 CollapseWhitespace(const string16& text,
                            bool trim_sequences_with_line_breaks) {
  return CollapseWhitespaceT(text, trim_sequences_with_line_breaks);
}

std::string CollapseWhitespaceASCII(const std::string& text,
                                    bool trim_sequences_with_line_breaks) {
  return CollapseWhitespaceT(text, trim_sequences_with_line_breaks);
}

bool ContainsOnlyChars(StringPiece input, StringPiece characters) {
  return ContainsOnlyCharsT<std::string>(input, characters);
}

bool ContainsOnlyChars(StringPiece16 input, StringPiece16 characters) {
  return ContainsOnlyCharsT<string16>(input, characters);
}

bool IsStringUTF8(StringPiece str) {
  const char* src = str.data();
  const int32_t src_len = static_cast<int32_t>(str.length());
  for (int32_t char_index = 0; char_index < src_len; ++char_index) {
    uint32_t code_point;
    if (!ReadUnicodeCharacter(src, src_len, &char_index, &code_point) ||
        !IsValidCharacter(code_point)) {
      return false;
    }
  }
  return true;
}

bool IsStringASCII(StringPiece str) {
  return DoIsStringASCII(str.data(), str.length());
}

bool IsStringASCII(StringPiece16 str) {
  return DoIsStringASCII(str.data(), str.length());
}

bool LowerCaseEqualsASCII(StringPiece str, StringPiece lowercase_ascii) {
  return LowerCaseEqualsASCIIT<std::string>(str, lowercase_ascii);
}

bool LowerCaseEqualsASCII(StringPiece16 str, StringPiece lowercase_ascii) {
  return LowerCaseEqualsASCIIT<string16>(str, lowercase_ascii);
}

bool EqualsASCII(StringPiece16 str, StringPiece ascii) {
  if (str.length() != ascii.length())
    return false;
  for (size_t i = 0; i < str.length(); ++i) {
    if (Unsigned(str[i]) != Unsigned(ascii[i]))
      return false;
  }
  return true;
}

bool StartsWith(StringPiece str,
                StringPiece search_for,
                CompareCase case_sensitivity) {
  return StartsWithT<std::string>(str, search_for, case_sensitivity);
}

bool StartsWith(StringPiece16 str,
                StringPiece16 search_for,
                CompareCase case_sensitivity) {
  return StartsWithT<string16>(str, search_for, case_sensitivity);
}

bool EndsWith(StringPiece str,
              StringPiece search_for,
              CompareCase case_sensitivity) {
  return EndsWithT<std::string>(str, search_for, case_sensitivity);
}

bool EndsWith(StringPiece16 str,
              StringPiece16 search_for,
              CompareCase case_sensitivity) {
  return EndsWithT<string16>(str, search_for, case_sensitivity);
}

void ReplaceFirstSubstringAfterOffset(string16* str,
                                      size_t start_offset,
                                      StringPiece16 find_this,
                                      StringPiece16 replace_with) {
  DoReplaceMatchesAfterOffset(str, start_offset, find_this, replace_with,
                              REPLACE_FIRST);
}

void ReplaceFirstSubstringAfterOffset(std::string* str,
                                      size_t start_offset,
                                      StringPiece find_this,
                                      StringPiece replace_with) {
  DoReplaceMatchesAfterOffset(str, start_offset, find_this, replace_with,
                              REPLACE_FIRST);
}

void ReplaceSubstringsAfterOffset(string16* str,
                                  size_t start_offset,
                                  StringPiece16 find_this,
                                  StringPiece16 replace_with) {
  DoReplaceMatchesAfterOffset(str, start_offset, find_this, replace_with,
                              REPLACE_ALL);
}

void ReplaceSubstringsAfterOffset(std::string* str,
                                  size_t start_offset,
                                  StringPiece find_this,
                                  StringPiece replace_with) {
  DoReplaceMatchesAfterOffset(str, start_offset, find_this, replace_with,
                              REPLACE_ALL);
}

char* WriteInto(std::string* str, size_t length_with_null) {
  return WriteIntoT(str, length_with_null);
}

char16* WriteInto(string16* str, size_t length_with_null) {
  return WriteIntoT(str, length_with_null);
}

std::string JoinString(const std::vector<std::string>& parts,
                       StringPiece separator) {
  return JoinStringT(parts, separator);
}

string16 JoinString(const std::vector<string16>& parts,
                    StringPiece16 separator) {
  return JoinStringT(parts, separator);
}

string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const std::vector<string16>& subst,
                                   std::vector<size_t>* offsets) {
  return DoReplaceStringPlaceholders(format_string, subst, offsets);
}

std::string ReplaceStringPlaceholders(StringPiece format_string,
                                      const std::vector<std::string>& subst,
                                      std::vector<size_t>* offsets) {
  return DoReplaceStringPlaceholders(format_string, subst, offsets);
}

string16 ReplaceStringPlaceholders(const string16& format_string,
                                   const string16& a,
                                   size_t* offset) {
  std::vector<size_t> offsets;
  std::vector<string16> subst;
  subst.push_back(a);
  string16 result = ReplaceStringPlaceholders(format_string, subst, &offsets);
  if (offset)
    *offset = offsets.empty() ? string16::npos : offsets[0];
  return result;
}

}  // namespace base
