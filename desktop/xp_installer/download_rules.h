// The rules of a download that depend on no request: which hosts it may
// reach, which errors it retries, which header values it sends back, and how
// long it may go without progress.
#ifndef DESKTOP_XP_INSTALLER_DOWNLOAD_RULES_H_
#define DESKTOP_XP_INSTALLER_DOWNLOAD_RULES_H_

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xp_installer {

// An answer whose headers pass this many bytes is refused.
constexpr DWORD kMaxHeaderBytes = 64 * 1024;

// True when `host` ends with one of `suffixes` on a label boundary, ignoring
// case: "brivo.com" allows "brivo.com" and "get.brivo.com" but not
// "evilbrivo.com"; ".brivo.com" allows subdomains only. An empty list allows
// every host.
bool IsHostAllowed(const std::wstring& host,
                   const std::vector<std::wstring>& suffixes);

// The WinINet code of a Winsock error that Wine reports in its place; any
// other error as it is.
DWORD ToInternetError(DWORD error);

// Errors of a request that failed to reach the server or lost it: retried.
bool IsRetriedError(DWORD error);

// Whether a validator can be sent back in a header as it came: printable
// ASCII only, so a hostile value cannot add lines to the request.
bool IsPlainHeaderValue(const std::wstring& value);

// Ends a download that no longer progresses: its file must grow past the
// longest length it has had by `bytes` within every `window_ms`, whatever
// its attempts do.
class ProgressBound {
 public:
  ProgressBound(uint64_t bytes, DWORD window_ms);

  // Starts the first window at `now`, from a file of `longest` bytes.
  void Start(uint64_t longest, DWORD now);
  // The file's longest length at `now`; a growth of `bytes` past the
  // window's mark starts a new window.
  void Update(uint64_t longest, DWORD now);
  // True when the current window ended without that growth.
  bool Exceeded(DWORD now) const;

  uint64_t bytes() const { return bytes_; }
  DWORD window_ms() const { return window_ms_; }

 private:
  const uint64_t bytes_;
  const DWORD window_ms_;
  uint64_t mark_ = 0;
  DWORD window_start_ = 0;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_DOWNLOAD_RULES_H_
