/*
 * Parses Content-Range and Content-Length header values into 64-bit numbers. Each public parser
 * first turns the wide text into printable ASCII. It then walks a char pointer across the text
 * with ReadNumber and Take, which advance only on success. Finally it requires the pointer to have
 * reached the end, so any trailing byte fails the parse. Outputs are written only after every
 * check passes, so a refused value leaves the caller's variable untouched.
 */
#include "desktop/common/download/content_range.h"

#include <charconv>

namespace brivo {
namespace download {

namespace {

// The value as ASCII text when it is printable ASCII.
bool ToAscii(const std::wstring& text, std::string* ascii) {
  ascii->clear();
  for (wchar_t c : text) {
    // Control characters, DEL and any non-ASCII code unit refuse the whole value, so a wide
    // character never narrows into an ASCII digit or separator.
    if (c < 0x20 || c > 0x7e)
      return false;
    ascii->push_back(static_cast<char>(c));
  }
  return true;
}

// Reads the decimal digits at |*at| (before |end|) and moves past them.
bool ReadNumber(const char** at, const char* end, uint64_t* value) {
  if (*at == end || **at < '0' || **at > '9')
    return false;  // from_chars would take a leading '-'.
  // from_chars reports errc::result_out_of_range past 18446744073709551615, so
  // "18446744073709551616" fails instead of wrapping.
  const std::from_chars_result result = std::from_chars(*at, end, *value);
  if (result.ec != std::errc())
    return false;
  *at = result.ptr;
  return true;
}

bool Take(const char** at, const char* end, char c) {
  if (*at == end || **at != c)
    return false;
  ++*at;
  return true;
}

// The text after the unit "bytes " (its name without letter case).
bool StripUnit(const std::wstring& text, std::string* rest) {
  static constexpr char kUnit[] = "bytes ";
  constexpr size_t kUnitLength = sizeof(kUnit) - 1;
  if (!ToAscii(text, rest) || rest->size() < kUnitLength)
    return false;
  for (size_t i = 0; i < kUnitLength; ++i) {
    char c = (*rest)[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kUnit[i])
      return false;
  }
  rest->erase(0, kUnitLength);
  return true;
}

}  // namespace

bool ParseContentRange(const std::wstring& text, ContentRange* range) {
  std::string rest;
  if (!StripUnit(text, &rest))
    return false;
  const char* at = rest.data();
  const char* const end = at + rest.size();
  ContentRange parsed;
  if (!ReadNumber(&at, end, &parsed.first) || !Take(&at, end, '-') ||
      !ReadNumber(&at, end, &parsed.last) || !Take(&at, end, '/') ||
      !ReadNumber(&at, end, &parsed.total) || at != end ||
      parsed.first > parsed.last || parsed.last >= parsed.total) {
    return false;
  }
  *range = parsed;
  return true;
}

bool ParseUnsatisfiedRange(const std::wstring& text, uint64_t* total) {
  std::string rest;
  if (!StripUnit(text, &rest))
    return false;
  const char* at = rest.data();
  const char* const end = at + rest.size();
  uint64_t parsed = 0;
  if (!Take(&at, end, '*') || !Take(&at, end, '/') ||
      !ReadNumber(&at, end, &parsed) || at != end) {
    return false;
  }
  *total = parsed;
  return true;
}

bool ParseContentLength(const std::wstring& text, uint64_t* length) {
  std::string ascii;
  if (!ToAscii(text, &ascii))
    return false;
  const char* at = ascii.data();
  const char* const end = at + ascii.size();
  uint64_t parsed = 0;
  if (!ReadNumber(&at, end, &parsed) || at != end)
    return false;
  *length = parsed;
  return true;
}

}  // namespace download
}  // namespace brivo
