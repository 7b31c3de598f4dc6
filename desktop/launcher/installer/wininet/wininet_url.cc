/*
 * Splits an HTTP or HTTPS URL into scheme, host, port and a still-escaped path with query, and
 * builds the absolute URL for a redirect target. The second function takes a WininetUrl filled by
 * the first as the base.
 */
#include "desktop/launcher/installer/wininet/wininet_url.h"

namespace brivo {
namespace installer {

bool CrackWininetUrl(const std::wstring& url, WininetUrl* result) {
  wchar_t host[256] = {};
  wchar_t path[4096] = {};
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  // Each length is one less than its array, so the zeroed last element stays a terminator.
  parts.dwHostNameLength = 255;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 4095;
  wchar_t extra[4096] = {};  // The query, kept with the path below.
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 4095;
  // No ICU_DECODE: decoding would send reserved characters unescaped.
  if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0,
                         &parts)) {
    return false;
  }
  if ((parts.nScheme != INTERNET_SCHEME_HTTP &&
       parts.nScheme != INTERNET_SCHEME_HTTPS) ||
      host[0] == L'\0') {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return false;
  }
  result->scheme = parts.nScheme;
  result->host = host;
  result->port = parts.nPort;
  // For example, "/a%2Bb/f" plus "?x=%2B1" gives "/a%2Bb/f?x=%2B1".
  result->path = std::wstring(path) + extra;
  if (result->path.empty())
    result->path = L"/";
  return true;
}

std::wstring ResolveRedirectUrl(const WininetUrl& base,
                                const std::wstring& location) {
  if (location.find(L"://") != std::wstring::npos)
    return location;
  std::wstring url =
      base.scheme == INTERNET_SCHEME_HTTPS ? L"https://" : L"http://";
  url += base.host + L":" + std::to_wstring(base.port);
  // A location without a leading slash, such as "c", becomes "/c" under the host; it is not joined
  // to the base path.
  if (location.empty() || location[0] != L'/')
    url += L"/";
  return url + location;
}

}  // namespace installer
}  // namespace brivo
