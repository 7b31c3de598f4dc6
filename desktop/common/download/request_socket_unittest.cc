#include "desktop/common/download/request_socket.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"

namespace brivo {
namespace download {
namespace {

struct SocketCloser {
  void operator()(SOCKET* socket) const {
    closesocket(*socket);
    delete socket;
  }
};
using OwnedSocket = std::unique_ptr<SOCKET, SocketCloser>;

OwnedSocket Own(SOCKET socket) {
  return socket == INVALID_SOCKET ? nullptr
                                  : OwnedSocket(new SOCKET(socket));
}

// A listening socket on the loopback address, and the connections made to
// it: the client's end and the end it accepted.
class LoopbackServer {
 public:
  LoopbackServer() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listener_ = Own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address_);
    ready_ = listener_ &&
             bind(*listener_, reinterpret_cast<sockaddr*>(&address_),
                  sizeof(address_)) == 0 &&
             getsockname(*listener_, reinterpret_cast<sockaddr*>(&address_),
                         &length) == 0 &&
             listen(*listener_, 8) == 0;
  }
  ~LoopbackServer() {
    listener_.reset();
    if (started_)
      WSACleanup();
  }

  bool ready() const { return ready_; }

  struct Connection {
    OwnedSocket client;
    OwnedSocket accepted;
  };
  // The client's end only: the accepted end, whose peer has the same
  // address, comes with Accept().
  Connection Connect() {
    Connection connection;
    connection.client = Own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!connection.client ||
        connect(*connection.client, reinterpret_cast<sockaddr*>(&address_),
                sizeof(address_)) != 0) {
      return Connection();
    }
    return connection;
  }
  // Connections are accepted in the order they were made.
  bool Accept(Connection* connection) {
    if (!connection->client)
      return false;
    connection->accepted = Own(accept(*listener_, nullptr, nullptr));
    // Every read of a test ends.
    const DWORD timeout_ms = 10000;
    for (OwnedSocket* end : {&connection->client, &connection->accepted}) {
      if (*end) {
        setsockopt(**end, SOL_SOCKET, SO_RCVTIMEO,
                   reinterpret_cast<const char*>(&timeout_ms),
                   sizeof(timeout_ms));
      }
    }
    return connection->accepted != nullptr;
  }

 private:
  bool started_ = false;
  bool ready_ = false;
  OwnedSocket listener_;
  sockaddr_in address_ = {};
};

// What a read of `socket` gets: a byte, the end of the stream (0), or an
// error (-1).
int ReadOne(SOCKET socket) {
  char byte = 0;
  const int read = recv(socket, &byte, 1, 0);
  return read == 1 ? static_cast<unsigned char>(byte) : read;
}

bool Carries(const LoopbackServer::Connection& connection) {
  return send(*connection.client, "x", 1, 0) == 1 &&
         ReadOne(*connection.accepted) == 'x' &&
         send(*connection.accepted, "y", 1, 0) == 1 &&
         ReadOne(*connection.client) == 'y';
}

// A connection to `server` made between the notifications to `request`,
// which say it connected to `address`.
LoopbackServer::Connection ConnectBetween(LoopbackServer* server,
                                          RequestSocket* request,
                                          const char* address = "127.0.0.1") {
  request->OnConnecting();
  LoopbackServer::Connection connection = server->Connect();
  request->OnConnected(address);
  EXPECT_TRUE(server->Accept(&connection));
  return connection;
}

TEST(RequestSocketTest, CutsTheOneConnectionMadeToTheServerInBetween) {
  LoopbackServer server;
  ASSERT_TRUE(server.ready());
  LoopbackServer::Connection earlier = server.Connect();
  ASSERT_TRUE(server.Accept(&earlier));

  RequestSocket request;
  LoopbackServer::Connection connection = ConnectBetween(&server, &request);
  ASSERT_TRUE(request.found());

  EXPECT_TRUE(request.Cut());
  EXPECT_FALSE(request.found());
  EXPECT_EQ(0, ReadOne(*connection.accepted));  // The server sees its end.
  EXPECT_FALSE(request.Cut());
  EXPECT_TRUE(Carries(earlier));
}

TEST(RequestSocketTest, TakesNoSocketUnlessExactlyOneNewOneLeadsToTheServer) {
  LoopbackServer server;
  ASSERT_TRUE(server.ready());

  RequestSocket elsewhere;
  LoopbackServer::Connection connection =
      ConnectBetween(&server, &elsewhere, "10.0.0.1");
  EXPECT_FALSE(elsewhere.found());

  RequestSocket two;
  two.OnConnecting();
  LoopbackServer::Connection first = server.Connect();
  LoopbackServer::Connection second = server.Connect();
  two.OnConnected("127.0.0.1");
  ASSERT_TRUE(server.Accept(&first) && server.Accept(&second));
  EXPECT_FALSE(two.found());
  EXPECT_FALSE(two.Cut());

  for (const auto* kept : {&connection, &first, &second})
    EXPECT_TRUE(Carries(*kept));
}

// Once the request's socket is closed, its value may come back for another
// connection (here one to the same server), which is left alone.
TEST(RequestSocketTest, LeavesAnotherConnectionThatTookTheSocketsValue) {
  LoopbackServer server;
  ASSERT_TRUE(server.ready());
  RequestSocket request;
  LoopbackServer::Connection connection = ConnectBetween(&server, &request);
  ASSERT_TRUE(request.found());
  const SOCKET value = *connection.client;
  connection = LoopbackServer::Connection();

  // A freed handle value is soon given out again.
  std::vector<LoopbackServer::Connection> others;
  others.reserve(16);
  const LoopbackServer::Connection* reuse = nullptr;
  for (int i = 0; i < 16 && !reuse; ++i) {
    others.push_back(server.Connect());
    ASSERT_TRUE(server.Accept(&others.back()));
    if (*others.back().client == value)
      reuse = &others.back();
  }
  ASSERT_TRUE(reuse) << "no new socket took the value " << value;
  EXPECT_FALSE(request.Cut());
  EXPECT_TRUE(Carries(*reuse));
}

TEST(RequestSocketTest, ReadsTheServersAddressNarrowOrWide) {
  const char narrow[] = "127.0.0.1";
  const wchar_t wide[] = L"::1";
  EXPECT_EQ("127.0.0.1",
            RequestSocket::ConnectedAddress(narrow, sizeof(narrow)));
  EXPECT_EQ("127.0.0.1", RequestSocket::ConnectedAddress(narrow, 9));
  EXPECT_EQ("127.0", RequestSocket::ConnectedAddress(narrow, 5));
  EXPECT_EQ("::1", RequestSocket::ConnectedAddress(wide, sizeof(wide)));
  EXPECT_EQ("::", RequestSocket::ConnectedAddress(wide, 2 * sizeof(wchar_t)));
  EXPECT_EQ("", RequestSocket::ConnectedAddress(nullptr, 10));
  EXPECT_EQ("", RequestSocket::ConnectedAddress(narrow, 0));
}

}  // namespace
}  // namespace download
}  // namespace brivo
