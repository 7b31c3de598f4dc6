#include "desktop/xp_installer/content_range.h"

#include <string.h>

#include <charconv>

namespace xp_installer {

namespace {

// Reads the decimal number at `*at` up to `end` and moves past it.
bool ReadNumber(const char** at, const char* end, uint64_t* value) {
  const std::from_chars_result result = std::from_chars(*at, end, *value);
  if (result.ec != std::errc() || result.ptr == *at)
    return false;
  *at = result.ptr;
  return true;
}

// Whether `text` from `offset` on is one decimal number, read into `*value`.
bool IsWholeNumber(const std::string& text, size_t offset, uint64_t* value) {
  if (offset > text.size())
    return false;
  const char* at = text.data() + offset;
  const char* end = text.data() + text.size();
  return ReadNumber(&at, end, value) && at == end;
}

// `text` as a narrow string when it is printable ASCII.
bool ToPrintableAscii(const std::wstring& text, std::string* narrow) {
  narrow->clear();
  for (wchar_t c : text) {
    if (c < 0x20 || c > 0x7e)
      return false;
    *narrow += static_cast<char>(c);
  }
  return true;
}

// The text after the unit "bytes " (its name compared without letter case)
// of a value in printable ASCII; false for any other value.
bool StripUnit(const std::wstring& text, std::string* rest) {
  constexpr char kUnit[] = "bytes ";
  std::string narrow;
  if (!ToPrintableAscii(text, &narrow))
    return false;
  if (_strnicmp(narrow.c_str(), kUnit, sizeof(kUnit) - 1) != 0)
    return false;
  *rest = narrow.substr(sizeof(kUnit) - 1);
  return true;
}

}  // namespace

bool ParseContentLength(const std::wstring& text, uint64_t* length) {
  std::string narrow;
  return ToPrintableAscii(text, &narrow) && IsWholeNumber(narrow, 0, length);
}

bool ParseContentRange(const std::wstring& text, ContentRange* range) {
  std::string narrow;
  if (!StripUnit(text, &narrow))
    return false;
  const char* at = narrow.data();
  const char* end = narrow.data() + narrow.size();
  ContentRange parsed;
  if (!ReadNumber(&at, end, &parsed.first) || at == end || *at++ != '-' ||
      !ReadNumber(&at, end, &parsed.last) || at == end || *at++ != '/' ||
      !ReadNumber(&at, end, &parsed.total) || at != end) {
    return false;
  }
  if (parsed.first > parsed.last || parsed.last >= parsed.total)
    return false;
  *range = parsed;
  return true;
}

bool ParseUnsatisfiedRange(const std::wstring& text, uint64_t* total) {
  std::string narrow;
  return StripUnit(text, &narrow) && narrow.compare(0, 2, "*/") == 0 &&
         IsWholeNumber(narrow, 2, total);
}

}  // namespace xp_installer
