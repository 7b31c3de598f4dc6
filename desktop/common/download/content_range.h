// The lengths and byte ranges that an answer's headers state, read
// strictly: 64-bit decimal numbers without signs, blanks or anything else.

#ifndef DESKTOP_COMMON_DOWNLOAD_CONTENT_RANGE_H_
#define DESKTOP_COMMON_DOWNLOAD_CONTENT_RANGE_H_

#include <stdint.h>

#include <string>

namespace brivo {
namespace download {

struct ContentRange {
  uint64_t first = 0;  // First byte carried.
  uint64_t last = 0;   // Last byte carried (inclusive).
  uint64_t total = 0;  // Length of the whole body.
};

// Parses a Content-Range value "bytes <first>-<last>/<total>" with
// first <= last < total. Anything else (an unknown total "*", an
// unsatisfied range, blanks, signs, numbers past 64 bits) is refused.
bool ParseContentRange(const std::wstring& text, ContentRange* range);

// Parses the Content-Range value of an unsatisfiable range (416),
// "bytes */<total>", under the same rules.
bool ParseUnsatisfiedRange(const std::wstring& text, uint64_t* total);

// Parses a Content-Length value: one decimal number of up to 64 bits.
bool ParseContentLength(const std::wstring& text, uint64_t* length);

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_CONTENT_RANGE_H_
