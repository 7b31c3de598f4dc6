// Test helper: the tests' side of the local autoupdate server
// (autoupdate_server.py): its URLs under a token of the calling test, its
// faults and settings, and its request log.
//
//   AutoupdateServerClient server;
//   ASSERT_TRUE(server.SetFaults(R"([{"kind": "drop", "bytes": 4096}])"));
//   wininet.Download(server.Url("/blob/10000"), ...);
//   std::unique_ptr<base::ListValue> log = server.Log();

#ifndef TEST_FIXTURES_AUTOUPDATE_SERVER_AUTOUPDATE_SERVER_CLIENT_H_
#define TEST_FIXTURES_AUTOUPDATE_SERVER_AUTOUPDATE_SERVER_CLIENT_H_

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

#include "base/values.h"

namespace brivo {
namespace test {

class AutoupdateServerClient {
 public:
  // Takes the port of the test entry's own server (TEST_SERVER_PORT, set by
  // test_fixtures/with_test_server.py) and makes a token that no other
  // test, process or run uses.
  AutoupdateServerClient();

  // False when no server port was given.
  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

  // "http://<host>:<port>/t/<token>" + path; the host is 127.0.0.1 unless
  // given.
  std::wstring Url(const std::string& path) const;
  std::wstring UrlWithHost(const std::string& host,
                           const std::string& path) const;

  // Control requests; false when the server refused them.
  bool SetFaults(const std::string& json);
  bool SetSettings(const std::string& json);
  // The token's requests, oldest first; null when it cannot be read.
  std::unique_ptr<base::ListValue> Log() const;
  // The same, once the server has ended every answer in it (it gives up an
  // answer without end when its client closes the connection), or after
  // |seconds|; see LogBool(..., "ended").
  std::unique_ptr<base::ListValue> LogWhenAnswersEnd(int seconds = 20) const;

  // The paths of the token's requests, oldest first.
  std::vector<std::string> LoggedPaths() const;
  // The statistics documents posted to "netinstaller/feedback", oldest
  // first (bodies that are no JSON object are left out).
  std::vector<std::unique_ptr<base::DictionaryValue>> SentStatistics() const;

  // A request of the log: its member |key| as text or number.
  static std::string LogString(const base::ListValue& log,
                               size_t index,
                               const std::string& key);
  static int LogInteger(const base::ListValue& log,
                        size_t index,
                        const std::string& key);
  static bool LogBool(const base::ListValue& log,
                      size_t index,
                      const std::string& key);

  // The server's /blob/<size> body; version 1 is the one its "changed"
  // fault serves.
  static std::string Blob(size_t size, int version = 0);

 private:
  std::unique_ptr<base::ListValue> ReadLog(const std::string& path) const;
  // One synchronous request to the server; the answer's body, or false.
  bool Request(const wchar_t* verb,
               const std::string& path,
               const std::string& body,
               std::string* answer) const;

  int port_ = 0;
  std::string token_;
};

}  // namespace test
}  // namespace brivo

#endif  // TEST_FIXTURES_AUTOUPDATE_SERVER_AUTOUPDATE_SERVER_CLIENT_H_
