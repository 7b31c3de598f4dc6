// The rules of a download that depend on no request: which hosts it may
// reach, which errors it retries and which header values it sends back.
#ifndef DESKTOP_XP_INSTALLER_DOWNLOAD_RULES_H_
#define DESKTOP_XP_INSTALLER_DOWNLOAD_RULES_H_

#include <windows.h>

#include <string>
#include <vector>

namespace xp_installer {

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

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_DOWNLOAD_RULES_H_
