// Test-only access to the local HTTP server that each run of the crash
// upload and reporter tests has beside it (see CMakeLists.txt and
// test_fixtures/crash_upload_server): its address and the requests it
// recorded, each under the last path segment of its URL (the token).

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_TEST_SERVER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_TEST_SERVER_H_

#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace test {

// A variable that with_test_server.py sets for the test entry; empty when
// the entry runs without its server.
inline std::string ServerVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : std::string();
}

// "http://127.0.0.1:<port>" of the entry's own server, or empty.
inline std::wstring UploadServerOrigin() {
  const std::string port = ServerVariable("TEST_SERVER_PORT");
  return port.empty() ? std::wstring()
                      : L"http://127.0.0.1:" + base::UTF8ToWide(port);
}

// Where the server records the requests it got.
inline base::FilePath UploadServerRecordDir() {
  return base::test::WinePathFromBuildPath(
             ServerVariable("TEST_SERVER_DIR"))
      .Append(L"records");
}

// A token unique to the running test, |name| and this test process.
inline std::wstring UploadToken(const char* name) {
  std::string test_name =
      testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : test_name) {
    if (!base::IsAsciiAlpha(c) && !base::IsAsciiDigit(c))
      c = '_';
  }
  return base::UTF8ToWide(test_name + "-" + name + "-" +
                          std::to_string(::GetCurrentProcessId()));
}

// The recorded request line and headers, and body, of |token|.
inline bool ReadUploadRecord(const std::wstring& token,
                             std::string* head,
                             std::string* body) {
  const base::FilePath dir = UploadServerRecordDir();
  return base::ReadFileToString(dir.Append(token + L".head"), head) &&
         base::ReadFileToString(dir.Append(token + L".body"), body);
}

// One request that the crash collector kinds of the server (/collector/,
// /unavailable/, /trickle/) recorded: its request line and headers, and the
// parts of a multipart body by name.
struct CollectorRequest {
  std::string head;
  std::map<std::string, std::string> parts;

  bool IsPost() const { return head.compare(0, 5, "POST ") == 0; }
  bool HasPart(const std::string& name) const { return parts.count(name) != 0; }
  std::string Part(const std::string& name) const {
    auto it = parts.find(name);
    return it == parts.end() ? std::string() : it->second;
  }
};

inline base::FilePath CollectorRecordDir(const std::wstring& token) {
  return UploadServerRecordDir().Append(token);
}

// The requests of |token| in the order they arrived.
inline std::vector<CollectorRequest> ReadCollectorRequests(
    const std::wstring& token) {
  std::vector<CollectorRequest> requests;
  const base::FilePath dir = CollectorRecordDir(token);
  for (int number = 1;; ++number) {
    const std::wstring prefix = std::to_wstring(number);
    CollectorRequest request;
    if (!base::ReadFileToString(dir.Append(prefix + L".head"), &request.head))
      break;
    base::FileEnumerator parts(dir, false, base::FileEnumerator::FILES,
                               prefix + L"-*");
    for (base::FilePath part = parts.Next(); !part.empty();
         part = parts.Next()) {
      std::string name =
          base::WideToUTF8(part.BaseName().value().substr(prefix.size() + 1));
      base::ReadFileToString(part, &request.parts[name]);
    }
    requests.push_back(request);
  }
  return requests;
}

inline bool WasRequested(const std::wstring& token) {
  std::string head, body;
  return ReadUploadRecord(token, &head, &body);
}

// The value of header |name| in a recorded head; empty when absent.
inline std::string RecordedHeader(const std::string& head,
                                  const std::string& name) {
  std::string prefix = "\n" + name + ": ";
  size_t start = head.find(prefix);
  if (start == std::string::npos)
    return std::string();
  start += prefix.size();
  return head.substr(start, head.find('\n', start) - start);
}

}  // namespace test
}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_TEST_SERVER_H_
