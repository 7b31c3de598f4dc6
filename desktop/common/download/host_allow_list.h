// Which hosts a download may reach.

#ifndef DESKTOP_COMMON_DOWNLOAD_HOST_ALLOW_LIST_H_
#define DESKTOP_COMMON_DOWNLOAD_HOST_ALLOW_LIST_H_

#include <string>
#include <vector>

namespace brivo {
namespace download {

// True when |allowed| is empty or |host| ends with one of its entries on a
// label boundary, ignoring the case of ASCII letters (host names are ASCII,
// international ones in their punycode form): "brivo.com" allows
// "brivo.com" and "get.brivo.com" but not "evilbrivo.com"; ".brivo.com"
// allows subdomains only.
bool IsHostAllowed(const std::wstring& host,
                   const std::vector<std::wstring>& allowed);

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_HOST_ALLOW_LIST_H_
