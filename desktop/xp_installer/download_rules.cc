/*
 * Judges a download without touching a request: host names against allowed suffixes, error codes,
 * and header values. ProgressBound starts a new time window each time the file's longest length
 * grows by a set number of bytes past the window's mark.
 */
#include "desktop/xp_installer/download_rules.h"

#include <wininet.h>

namespace xp_installer {

namespace {

// Host names are ASCII (international ones in their punycode form).
wchar_t AsciiLower(wchar_t c) {
  // Only A to Z are folded, so any other character, non-ASCII included, must match exactly.
  return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

}  // namespace

bool IsHostAllowed(const std::wstring& host,
                   const std::vector<std::wstring>& suffixes) {
  if (suffixes.empty())
    return true;
  // Empty suffixes and suffixes longer than the host are skipped, so a list holding only "" allows
  // no host.
  for (const std::wstring& suffix : suffixes) {
    if (suffix.empty() || host.size() < suffix.size())
      continue;
    const size_t start = host.size() - suffix.size();
    bool same = true;
    for (size_t i = 0; i < suffix.size() && same; ++i)
      same = AsciiLower(host[start + i]) == AsciiLower(suffix[i]);
    if (!same)
      continue;
    // With suffix "example.com", host "a.example.com" has start 2 and host[1] is '.', so it
    // passes; "badexample.com" has start 3 and host[2] is 'd', so it fails. A leading dot on the
    // suffix is itself the boundary, so ".example.com" never matches the shorter "example.com".
    if (start == 0 || suffix[0] == L'.' || host[start - 1] == L'.')
      return true;
  }
  return false;
}

DWORD ToInternetError(DWORD error) {
  switch (error) {
    case 10053:  // WSAECONNABORTED
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case 10054:  // WSAECONNRESET
      return ERROR_INTERNET_CONNECTION_RESET;
    case 10060:  // WSAETIMEDOUT
      return ERROR_INTERNET_TIMEOUT;
    case 10061:  // WSAECONNREFUSED
      return ERROR_INTERNET_CANNOT_CONNECT;
    default:
      return error;
  }
}

bool IsRetriedError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:               // 12002
    case ERROR_INTERNET_NAME_NOT_RESOLVED:     // 12007
    case ERROR_INTERNET_CANNOT_CONNECT:        // 12029
    case ERROR_INTERNET_CONNECTION_ABORTED:    // 12030
    case ERROR_INTERNET_CONNECTION_RESET:      // 12031
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:   // 12152
      return true;
    default:
      return false;
  }
}

bool IsPlainHeaderValue(const std::wstring& value) {
  for (wchar_t c : value) {
    if (c < 0x20 || c > 0x7e)
      return false;
  }
  return true;
}

ProgressBound::ProgressBound(uint64_t bytes, DWORD window_ms)
    : bytes_(bytes), window_ms_(window_ms) {}

void ProgressBound::Start(uint64_t longest, DWORD now) {
  mark_ = longest;
  window_start_ = now;
}

void ProgressBound::Update(uint64_t longest, DWORD now) {
  // The mark moves to the new longest length, not by bytes_: with bytes_ 100 and mark 0, a length
  // of 150 restarts the window with mark 150, and the next restart needs 250.
  if (longest >= mark_ + bytes_)
    Start(longest, now);
}

bool ProgressBound::Exceeded(DWORD now) const {
  // The unsigned DWORD subtraction survives the tick count wrapping: a start of 0xFFFFFF00 and a
  // now of 0x2E8 give 1000.
  return now - window_start_ >= window_ms_;
}

}  // namespace xp_installer
