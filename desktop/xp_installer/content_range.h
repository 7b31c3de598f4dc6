// The lengths and byte ranges that an HTTP response states: its
// Content-Length, the range that a partial (206) response carries, and the
// length that a 416 response gives. All are 64-bit.
#ifndef DESKTOP_XP_INSTALLER_CONTENT_RANGE_H_
#define DESKTOP_XP_INSTALLER_CONTENT_RANGE_H_

#include <cstdint>
#include <string>

namespace xp_installer {

struct ContentRange {
  uint64_t first = 0;  // First byte carried.
  uint64_t last = 0;   // Last byte carried (inclusive).
  uint64_t total = 0;  // Length of the whole file.
};

// Parses a Content-Length value: decimal digits only, below 2^64.
bool ParseContentLength(const std::wstring& text, uint64_t* length);

// Parses a Content-Range value "bytes <first>-<last>/<total>" with
// first <= last < total. Anything else (an unknown total "*", an
// unsatisfied range, spaces, signs, numbers past 64 bits) is refused.
bool ParseContentRange(const std::wstring& text, ContentRange* range);

// Parses the Content-Range value of an unsatisfiable range (416),
// "bytes */<total>", under the same rules.
bool ParseUnsatisfiedRange(const std::wstring& text, uint64_t* total);

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_CONTENT_RANGE_H_
