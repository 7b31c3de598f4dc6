/*
 * Finds the socket WinINet opened for a connection and later shuts it down. OnConnecting snapshots
 * the process's stream sockets, and OnConnected compares the current ones against that snapshot.
 * OnConnected keeps a socket only when exactly one new stream socket is connected to the reported
 * address. It records that socket's two ends so that Cut can tell whether the value still names
 * the same connection.
 */
#include "desktop/common/download/request_socket.h"

#include <string.h>

#include <algorithm>

namespace brivo {
namespace download {

namespace {

// Socket values are handle values: multiples of 4, low in a process with
// few handles.
constexpr UINT_PTR kLastSocketValue = 0x10000;

// For the process's lifetime, as WinINet's own.
bool WinsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

std::string NumericHost(const sockaddr_storage& address) {
  char host[NI_MAXHOST] = {};
  const int length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                   : sizeof(sockaddr_in);
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host,
                  sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0) {
    return std::string();
  }
  return host;
}

}  // namespace

// static
std::vector<SOCKET> RequestSocket::StreamSockets() {
  std::vector<SOCKET> sockets;
  if (!WinsockReady())
    return sockets;
  // Every multiple of 4 up to the limit is probed: getsockopt fails on values that are not
  // sockets, and only stream sockets are kept.
  for (UINT_PTR value = 4; value <= kLastSocketValue; value += 4) {
    int type = 0;
    int length = sizeof(type);
    if (getsockopt(static_cast<SOCKET>(value), SOL_SOCKET, SO_TYPE,
                   reinterpret_cast<char*>(&type), &length) == 0 &&
        type == SOCK_STREAM) {
      sockets.push_back(static_cast<SOCKET>(value));
    }
  }
  return sockets;
}

// static
bool RequestSocket::GetEnds(SOCKET socket, Ends* ends) {
  int local_length = sizeof(ends->local);
  int peer_length = sizeof(ends->peer);
  return getsockname(socket, reinterpret_cast<sockaddr*>(&ends->local),
                     &local_length) == 0 &&
         getpeername(socket, reinterpret_cast<sockaddr*>(&ends->peer),
                     &peer_length) == 0;
}

// static
bool RequestSocket::SameEnds(const Ends& a, const Ends& b) {
  return memcmp(&a.local, &b.local, sizeof(a.local)) == 0 &&
         memcmp(&a.peer, &b.peer, sizeof(a.peer)) == 0;
}

void RequestSocket::OnConnecting() {
  before_ = StreamSockets();
}

void RequestSocket::OnConnected(const std::string& address) {
  socket_ = INVALID_SOCKET;
  int count = 0;
  for (SOCKET socket : StreamSockets()) {
    Ends ends;
    if (std::find(before_.begin(), before_.end(), socket) != before_.end() ||
        !GetEnds(socket, &ends) || NumericHost(ends.peer) != address) {
      continue;
    }
    socket_ = socket;
    ends_ = ends;
    ++count;
  }
  before_.clear();
  // With zero matches, or with two or more, no socket is kept, so a simultaneous second connection
  // to the same server is not cut by mistake.
  if (count != 1)
    socket_ = INVALID_SOCKET;
}

// static
std::string RequestSocket::ConnectedAddress(const void* info, DWORD length) {
  if (!info || !length)
    return std::string();
  const char* text = static_cast<const char*>(info);
  // Narrow text has a nonzero second byte for any address of two or more characters, while a wide
  // ASCII character has a zero high byte there.
  if (length < 2 || text[1] != '\0')
    return std::string(text, strnlen(text, length));
  // A numeric address is ASCII.
  const wchar_t* wide = static_cast<const wchar_t*>(info);
  std::string address;
  for (size_t i = 0; i < length / sizeof(wchar_t) && wide[i]; ++i)
    address += wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
  return address;
}

bool RequestSocket::Cut() {
  if (socket_ == INVALID_SOCKET)
    return false;
  const SOCKET socket = socket_;
  // The value is forgotten before the check, so Cut acts at most once per found socket even when
  // the check fails.
  socket_ = INVALID_SOCKET;
  Ends ends;
  return GetEnds(socket, &ends) && SameEnds(ends, ends_) &&
         shutdown(socket, SD_BOTH) == 0;
}

}  // namespace download
}  // namespace brivo
