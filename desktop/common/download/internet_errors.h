// WinINet errors as both downloaders judge them.

#ifndef DESKTOP_COMMON_DOWNLOAD_INTERNET_ERRORS_H_
#define DESKTOP_COMMON_DOWNLOAD_INTERNET_ERRORS_H_

#include <windows.h>

namespace brivo {
namespace download {

// WinINet's code for a Winsock error that WinINet passes on in its place
// (Wine does so for a reset, an abort, a time-out, a refusal and a cut
// connection); any other code unchanged.
DWORD ToInternetError(DWORD error);

// Errors of a request that did not reach the server or lost it before an
// answer: the request is tried again.
bool IsRetriedRequestError(DWORD error);

// Errors of a read that end the connection but not the download: the body
// is resumed.
bool IsBodyInterruption(DWORD error);

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_INTERNET_ERRORS_H_
