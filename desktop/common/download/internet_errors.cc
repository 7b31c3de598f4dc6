/*
 * Maps Winsock codes to WinINet ones and sorts WinINet codes into those that retry a request and
 * those that resume a body. The two classifiers list only WinINet codes, so a raw Winsock code has
 * to pass through ToInternetError first to be judged.
 */
#include "desktop/common/download/internet_errors.h"

#include <wininet.h>

namespace brivo {
namespace download {

DWORD ToInternetError(DWORD error) {
  switch (error) {
    case WSAECONNABORTED:
    case WSAESHUTDOWN:  // A connection that the downloader cut itself.
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case WSAECONNRESET:
      return ERROR_INTERNET_CONNECTION_RESET;
    case WSAETIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case WSAECONNREFUSED:
      return ERROR_INTERNET_CANNOT_CONNECT;
    default:
      return error;
  }
}

bool IsRetriedRequestError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    // A refusal and an invalid server response retry the request, but neither counts as a body
    // interruption below.
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return true;
    default:
      return false;
  }
}

bool IsBodyInterruption(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
      return true;
    default:
      return false;
  }
}

}  // namespace download
}  // namespace brivo
