#ifndef DESKTOP_COMMON_DOWNLOAD_REQUEST_SOCKET_H_
#define DESKTOP_COMMON_DOWNLOAD_REQUEST_SOCKET_H_

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>
#include <vector>

namespace brivo {
namespace download {

// The socket of the connection that a request made, so that the
// connection ends with the request. Closing a request's handle does not
// stop Wine's WinINet from reading an answer it has begun (header lines
// without end, or the rest of a long body, which it reads to keep the
// connection), while a socket that is shut down ends such a read at once;
// and a connection that is never used again leaves no answer's surplus and
// no hostile server's connection to a later request.
//
// WinINet gives no access to its sockets: a request's socket is the one
// connected to the server that appeared between WinINet's "connecting" and
// "connected" notifications, which it sends on the thread that connects.
// When there is not exactly one (another connection to the same server
// made at the same moment), none is taken. Not thread-safe.
class RequestSocket {
 public:
  RequestSocket() = default;
  RequestSocket(const RequestSocket&) = delete;
  RequestSocket& operator=(const RequestSocket&) = delete;

  // At INTERNET_STATUS_CONNECTING_TO_SERVER.
  void OnConnecting();
  // At INTERNET_STATUS_CONNECTED_TO_SERVER; |address| is the server's
  // numeric address as the notification gives it (see ConnectedAddress).
  void OnConnected(const std::string& address);
  // Shuts the socket down if it still carries the same connection (WinINet
  // may have closed it and the value may hold another socket by now), and
  // forgets it; true when it did.
  bool Cut();
  bool found() const { return socket_ != INVALID_SOCKET; }

  // The server's address in the information of
  // INTERNET_STATUS_CONNECTED_TO_SERVER: wide text on Windows, narrow text
  // under Wine even to the wide callback.
  static std::string ConnectedAddress(const void* info, DWORD length);

 private:
  // A connection's two ends, which a reused socket value does not share.
  struct Ends {
    sockaddr_storage local = {};
    sockaddr_storage peer = {};
  };
  static std::vector<SOCKET> StreamSockets();
  static bool GetEnds(SOCKET socket, Ends* ends);
  static bool SameEnds(const Ends& a, const Ends& b);

  std::vector<SOCKET> before_;
  SOCKET socket_ = INVALID_SOCKET;
  Ends ends_;
};

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_REQUEST_SOCKET_H_
