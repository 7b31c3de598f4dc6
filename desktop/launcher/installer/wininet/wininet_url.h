#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_URL_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_URL_H_

#include <windows.h>
#include <wininet.h>

#include <string>

namespace brivo {
namespace installer {

// The parts of a URL that a request needs.
struct WininetUrl {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // Path and query, still escaped as given.
};

// Cracks |url|; false (with GetLastError set) when it does not crack or is
// not HTTP(S).
bool CrackWininetUrl(const std::wstring& url, WininetUrl* result);

// Resolves a Location header value against |base|: absolute URLs are kept,
// "/path" takes scheme, host and port from |base|.
std::wstring ResolveRedirectUrl(const WininetUrl& base,
                                const std::wstring& location);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_URL_H_
