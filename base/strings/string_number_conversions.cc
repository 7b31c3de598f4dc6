/*
 * Converts integers and doubles to text, and parses decimal, hexadecimal and floating-point text
 * back into numbers, plus bytes to and from hex. Integer output writes digits backwards into a
 * stack buffer. Integer input flows StringToInteger → ParseInteger, which handles whitespace, sign
 * and an optional 0x, → AccumulateDigits, which checks for overflow before each multiply and
 * clamps to the type's limit. DoubleToString takes the shortest round-trip digits from
 * std::to_chars in scientific form and chooses a plain, leading-dot or exponent layout from where
 * the decimal point falls. StringToDouble wraps strtod and restores errno unless strtod reported a
 * range error.
 */
#include "base/strings/string_number_conversions.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <wctype.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace base {

namespace {

// Number to text ------------------------------------------------------------

template <typename StringT, typename IntT>
StringT IntegerToString(IntT value) {
  using UnsignedT = std::make_unsigned_t<IntT>;
  using CharT = typename StringT::value_type;

  // Enough for the digits of any 64-bit value and a sign.
  constexpr size_t kBufferSize = std::numeric_limits<UnsignedT>::digits10 + 2;
  // Digits come out least significant first, so the buffer fills from its end toward its start.
  // For -123 it writes '3', '2', '1', then '-', and [begin, end) is "-123".
  CharT buffer[kBufferSize];
  CharT* const end = buffer + kBufferSize;
  CharT* begin = end;

  // For an unsigned IntT, value < 0 is always false, so no negation happens. For int's minimum the
  // cast gives 2147483648, and 0u minus it wraps back to 2147483648, a magnitude that negating the
  // int itself would overflow.
  const bool negative = value < 0;
  // Unsigned negation also handles the most negative value.
  UnsignedT magnitude = negative ? static_cast<UnsignedT>(0u - static_cast<UnsignedT>(value))
                                 : static_cast<UnsignedT>(value);
  // A do/while loop so that zero still writes a single '0'.
  do {
    *--begin = static_cast<CharT>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative)
    *--begin = static_cast<CharT>('-');
  return StringT(begin, end);
}

// Text to number ------------------------------------------------------------

bool IsLeadingWhitespace(char c) {
  // isspace requires an unsigned char value or EOF, hence the cast for bytes above 0x7F.
  return isspace(static_cast<unsigned char>(c)) != 0;
}

// Wide whitespace is judged by iswspace under the current C locale.
bool IsLeadingWhitespace(wchar_t c) {
  return iswspace(static_cast<wint_t>(c)) != 0;
}

// Only ASCII '0'-'9' count as digits, plus 'a'-'f' and 'A'-'F' for base 16. The comparisons use
// the whole CharT value, so a wide unit whose low byte equals a digit is rejected. Because kBase
// is a template argument, the hex branches never fire in base 10.
template <int kBase, typename CharT>
bool CharToDigit(CharT c, unsigned* digit) {
  if (c >= '0' && c <= '9') {
    *digit = static_cast<unsigned>(c - '0');
  } else if (kBase == 16 && c >= 'a' && c <= 'f') {
    *digit = static_cast<unsigned>(c - 'a' + 10);
  } else if (kBase == 16 && c >= 'A' && c <= 'F') {
    *digit = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return false;
  }
  return true;
}

// Accumulates digits of |kBase| from [begin, end) into |*value|, upwards
// when |kNegative| is false and downwards otherwise. Returns false on the
// first non-digit (keeping the value so far) or on overflow (storing the
// type's limit).
template <typename IntT, int kBase, bool kNegative, typename CharT>
bool AccumulateDigits(const CharT* begin, const CharT* end, IntT* value) {
  using Limits = std::numeric_limits<IntT>;
  constexpr IntT kBaseValue = static_cast<IntT>(kBase);
  *value = 0;
  // No digits at all, as in "", "+" or "-", fails with 0 stored.
  if (begin == end)
    return false;
  for (const CharT* current = begin; current != end; ++current) {
    unsigned digit = 0;
    if (!CharToDigit<kBase>(*current, &digit))
      return false;
    const IntT digit_value = static_cast<IntT>(digit);
    // The first digit is added to 0 and cannot overflow, so the range check starts from the second
    // digit.
    if (current != begin) {
      if (kNegative) {
        // Limits::min() % kBase is zero or negative (truncation toward 0).
        constexpr IntT kMinDivided = Limits::min() / kBaseValue;
        // For int in base 10, min is -2147483648, kMinDivided is -214748364 and min % 10 is -8, so
        // kMinLastDigit is 8. From -214748364, a final 8 reaches -2147483648, while a 9 clamps to
        // min and fails.
        constexpr IntT kMinLastDigit =
            static_cast<IntT>(0 - Limits::min() % kBaseValue);
        if (*value < kMinDivided ||
            (*value == kMinDivided && digit_value > kMinLastDigit)) {
          *value = Limits::min();
          return false;
        }
      } else {
        constexpr IntT kMaxDivided = Limits::max() / kBaseValue;
        constexpr IntT kMaxLastDigit = Limits::max() % kBaseValue;
        // For int in base 10, kMaxDivided is 214748364 and kMaxLastDigit is 7. "2147483648"
        // reaches 214748364 and its last digit 8 exceeds 7, so it stores 2147483647 and returns
        // false. Checking before multiplying keeps *value * kBaseValue in range.
        if (*value > kMaxDivided ||
            (*value == kMaxDivided && digit_value > kMaxLastDigit)) {
          *value = Limits::max();
          return false;
        }
      }
    }
    *value = static_cast<IntT>(*value * kBaseValue);
    *value = kNegative ? static_cast<IntT>(*value - digit_value)
                       : static_cast<IntT>(*value + digit_value);
  }
  return true;
}

// Leading whitespace is skipped but recorded as a failure, so " 42" still stores 42 and returns
// false.
template <typename IntT, int kBase, typename CharT>
bool ParseInteger(const CharT* begin, const CharT* end, IntT* value) {
  bool valid = true;
  while (begin != end && IsLeadingWhitespace(*begin)) {
    valid = false;
    ++begin;
  }

  bool negative = false;
  if (begin != end && *begin == '-') {
    // A '-' on an unsigned type fails at once with 0, even for "-0", before any digit is read.
    if (!std::numeric_limits<IntT>::is_signed) {
      *value = 0;
      return false;
    }
    negative = true;
    ++begin;
  } else if (begin != end && *begin == '+') {
    ++begin;
  }

  // The prefix is stripped only after the sign and only when at least one character follows it. So
  // "-0x1f" gives -31, while "0x" is read as the digit 0 followed by a stop at 'x', giving 0 and
  // false.
  if (kBase == 16 && end - begin > 2 && begin[0] == '0' &&
      (begin[1] == 'x' || begin[1] == 'X')) {
    begin += 2;
  }

  // Negative input accumulates downward, so the type's minimum, whose magnitude exceeds max, is
  // reachable without overflow.
  const bool digits_valid =
      negative ? AccumulateDigits<IntT, kBase, true>(begin, end, value)
               : AccumulateDigits<IntT, kBase, false>(begin, end, value);
  // The digits are parsed even after a whitespace failure, so the best-effort value is stored
  // either way.
  return valid && digits_valid;
}

// Parses into a local and copies it out only for a non-null output, so a null output just
// validates the text.
template <typename IntT, int kBase, typename PieceT>
bool StringToInteger(PieceT input, IntT* output) {
  IntT value = 0;
  const bool valid =
      ParseInteger<IntT, kBase>(input.data(), input.data() + input.size(), &value);
  if (output)
    *output = value;
  return valid;
}

// Doubles -------------------------------------------------------------------

// Shortest round-trip digits of a finite, non-negative value and the
// position of the decimal point relative to them (0.05 -> "5", -1).
struct DecimalDigits {
  // Holds the significant digits, at most 17 for a double. There is no NUL terminator, and count
  // gives the length.
  char digits[24];
  int count = 0;
  // How many digits come before the decimal point. It can be zero or negative when zeros follow
  // the point, or larger than count when zeros trail the digits. For 123.45 the digits are "12345"
  // and decimal_point is 3.
  int decimal_point = 0;
};

// With no precision given, to_chars in scientific form writes the shortest digits that read back
// as the same value. For 123.45 it writes "1.2345e+02", giving digits "12345", exponent 2 and
// decimal_point 3.
DecimalDigits ShortestDigits(double magnitude) {
  // Scientific form: d[.ddd]e(+|-)xx[x].
  char text[40];
  const std::to_chars_result result = std::to_chars(
      text, text + sizeof(text), magnitude, std::chars_format::scientific);
  const char* const text_end = result.ptr;

  DecimalDigits out;
  const char* p = text;
  // Copies the mantissa up to 'e', dropping the '.'.
  for (; p != text_end && *p != 'e'; ++p) {
    if (*p != '.')
      out.digits[out.count++] = *p;
  }
  int exponent = 0;
  bool exponent_negative = false;
  if (p != text_end)
    ++p;  // 'e'
  if (p != text_end && (*p == '+' || *p == '-')) {
    exponent_negative = *p == '-';
    ++p;
  }
  for (; p != text_end; ++p)
    exponent = exponent * 10 + (*p - '0');
  // The scientific form has one digit before its point, so the real point sits exponent + 1 places
  // after the first digit.
  out.decimal_point = (exponent_negative ? -exponent : exponent) + 1;
  return out;
}

// Writes the sign and at least two exponent digits: 6 gives "+06", -5 gives "-05" and 100 gives
// "+100".
void AppendExponent(int exponent, std::string* out) {
  out->push_back(exponent < 0 ? '-' : '+');
  const std::string digits = IntToString(exponent < 0 ? -exponent : exponent);
  if (digits.size() < 2)
    out->push_back('0');
  out->append(digits);
}

}  // namespace

std::string IntToString(int value) {
  return IntegerToString<std::string>(value);
}

string16 IntToString16(int value) {
  return IntegerToString<string16>(value);
}

std::string UintToString(unsigned int value) {
  return IntegerToString<std::string>(value);
}

string16 UintToString16(unsigned int value) {
  return IntegerToString<string16>(value);
}

std::string Int64ToString(int64_t value) {
  return IntegerToString<std::string>(value);
}

string16 Int64ToString16(int64_t value) {
  return IntegerToString<string16>(value);
}

std::string Uint64ToString(uint64_t value) {
  return IntegerToString<std::string>(value);
}

string16 Uint64ToString16(uint64_t value) {
  return IntegerToString<string16>(value);
}

std::string SizeTToString(size_t value) {
  return IntegerToString<std::string>(value);
}

std::string DoubleToString(double value) {
  std::string out;
  out.reserve(32);
  // signbit is also true for -0.0 and for a NaN with its sign bit set, so the '-' is written
  // before the special cases are checked.
  if (std::signbit(value))
    out.push_back('-');
  if (std::isnan(value))
    return out + "NaN";
  if (std::isinf(value))
    return out + "Infinity";

  const DecimalDigits d = ShortestDigits(std::fabs(value));
  // The exponent form is chosen when more than three zeros would follow the point, or more than
  // five would trail the digits. 0.0001 has decimal_point -3 and prints ".0001", while 0.00001 has
  // -4 and prints "1e-05". 100000 has count 1 and decimal_point 6 and prints in full, while
  // 1000000 has 7 > 6 and prints "1e+06".
  if (d.decimal_point < -3 || d.decimal_point > d.count + 5) {
    // 1.2345e+67
    out.push_back(d.digits[0]);
    if (d.count > 1) {
      out.push_back('.');
      out.append(d.digits + 1, d.count - 1);
    }
    out.push_back('e');
    // The exponent is one less than decimal_point because one digit stays before the point.
    AppendExponent(d.decimal_point - 1, &out);
  } else if (d.decimal_point <= 0) {
    // .00012345
    out.push_back('.');
    // Writes -decimal_point zeros between the point and the digits. 0.0012 has digits "12" and
    // decimal_point -2, giving ".0012".
    out.append(static_cast<size_t>(-d.decimal_point), '0');
    out.append(d.digits, d.count);
  } else if (d.decimal_point < d.count) {
    // 123.45
    out.append(d.digits, d.decimal_point);
    out.push_back('.');
    out.append(d.digits + d.decimal_point, d.count - d.decimal_point);
  } else {
    // 12345000
    out.append(d.digits, d.count);
    // Writes decimal_point - count trailing zeros. 1234500000 has digits "12345" and decimal_point
    // 10, so five zeros follow.
    out.append(static_cast<size_t>(d.decimal_point - d.count), '0');
  }
  return out;
}

bool StringToInt(StringPiece input, int* output) {
  return StringToInteger<int, 10>(input, output);
}

bool StringToInt(StringPiece16 input, int* output) {
  return StringToInteger<int, 10>(input, output);
}

bool StringToUint(StringPiece input, unsigned int* output) {
  return StringToInteger<unsigned int, 10>(input, output);
}

bool StringToUint(StringPiece16 input, unsigned int* output) {
  return StringToInteger<unsigned int, 10>(input, output);
}

bool StringToInt64(StringPiece input, int64_t* output) {
  return StringToInteger<int64_t, 10>(input, output);
}

bool StringToInt64(StringPiece16 input, int64_t* output) {
  return StringToInteger<int64_t, 10>(input, output);
}

bool StringToUint64(StringPiece input, uint64_t* output) {
  return StringToInteger<uint64_t, 10>(input, output);
}

bool StringToUint64(StringPiece16 input, uint64_t* output) {
  return StringToInteger<uint64_t, 10>(input, output);
}

bool StringToSizeT(StringPiece input, size_t* output) {
  return StringToInteger<size_t, 10>(input, output);
}

bool StringToSizeT(StringPiece16 input, size_t* output) {
  return StringToInteger<size_t, 10>(input, output);
}

bool HexStringToInt(StringPiece input, int32_t* output) {
  return StringToInteger<int32_t, 16>(input, output);
}

bool HexStringToInt(StringPiece16 input, int32_t* output) {
  return StringToInteger<int32_t, 16>(input, output);
}

bool HexStringToUInt(StringPiece input, uint32_t* output) {
  return StringToInteger<uint32_t, 16>(input, output);
}

bool HexStringToUInt(StringPiece16 input, uint32_t* output) {
  return StringToInteger<uint32_t, 16>(input, output);
}

bool HexStringToInt64(StringPiece input, int64_t* output) {
  return StringToInteger<int64_t, 16>(input, output);
}

bool HexStringToInt64(StringPiece16 input, int64_t* output) {
  return StringToInteger<int64_t, 16>(input, output);
}

bool HexStringToUInt64(StringPiece input, uint64_t* output) {
  return StringToInteger<uint64_t, 16>(input, output);
}

bool HexStringToUInt64(StringPiece16 input, uint64_t* output) {
  return StringToInteger<uint64_t, 16>(input, output);
}

bool StringToDouble(StringPiece input, double* output) {
  // strtod needs a terminated copy; an embedded NUL ends the conversion
  // early and so makes the result false.
  const std::string text(input.data(), input.size());
  // errno is cleared so that only a range error from this strtod call is seen. The caller's errno
  // is put back when there was none, while ERANGE is left for the caller.
  const int saved_errno = errno;
  errno = 0;
  char* end = nullptr;
  const double value = strtod(text.c_str(), &end);
  const bool in_range = errno == 0;
  if (errno == 0)
    errno = saved_errno;
  if (output)
    *output = value;
  // strtod itself skips leading whitespace, so the first-character test is what rejects " 1.5".
  // The end test rejects trailing text and anything after an embedded NUL. The value is stored
  // before these checks, so failures still report what strtod read.
  return in_range && !text.empty() &&
         end == text.c_str() + text.size() &&
         !isspace(static_cast<unsigned char>(text[0]));
}

bool StringToDouble(StringPiece16 input, double* output) {
  // Only ASCII text can be a number: convert the text up to the first
  // non-ASCII unit and fail when there is one.
  std::string narrow;
  narrow.reserve(input.size());
  bool ascii = true;
  for (size_t i = 0; i < input.size(); ++i) {
    const wchar_t unit = input.data()[i];
    if (static_cast<unsigned>(unit) >= 0x80) {
      ascii = false;
      break;
    }
    narrow.push_back(static_cast<char>(unit));
  }
  // The ASCII prefix is still parsed so that the output gets a value, but any non-ASCII unit
  // forces false.
  const bool valid = StringToDouble(StringPiece(narrow), output);
  return ascii && valid;
}

// Each byte gives two characters, high nibble first, so 0xAB becomes "AB". With size 0 the bytes
// pointer is never read.
std::string HexEncode(const void* bytes, size_t size) {
  static const char kHexChars[] = "0123456789ABCDEF";
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kHexChars[data[i] >> 4]);
    out.push_back(kHexChars[data[i] & 0x0F]);
  }
  return out;
}

bool HexStringToBytes(StringPiece input, std::vector<uint8_t>* output) {
  const size_t count = input.size();
  // The length is checked before anything is appended, so empty or odd input leaves the output
  // vector unchanged.
  if (!output || count == 0 || count % 2 != 0)
    return false;
  for (size_t i = 0; i < count; i += 2) {
    unsigned high = 0;
    unsigned low = 0;
    if (!CharToDigit<16>(input.data()[i], &high) ||
        !CharToDigit<16>(input.data()[i + 1], &low)) {
      return false;
    }
    // "ab" gives high 10 and low 11, so 10 << 4 | 11 = 0xAB.
    output->push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace base
