/*
 * Lets tests talk to the local autoupdate server over WinINet. The constructor reads the server's
 * port and makes a per-instance token. Url and UrlWithHost place the token in download paths. The
 * control calls post faults and settings, or read the JSON log under /control/<token>/. Each
 * control call goes through Request, which opens a fresh session, connection and request, and
 * closes them in reverse order. The static Log* helpers read single members of log entries, with
 * fallback values.
 */
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"

#include <windows.h>
#include <wininet.h>

#include "base/json/json_reader.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"

namespace brivo {
namespace test {

namespace {

// Closes a WinINet handle when it goes out of scope.
class ScopedInternetHandle {
 public:
  // Takes ownership of the handle; a null handle is allowed and is never closed.
  explicit ScopedInternetHandle(HINTERNET handle) : handle_(handle) {}
  ~ScopedInternetHandle() {
    if (handle_)
      InternetCloseHandle(handle_);
  }
  ScopedInternetHandle(const ScopedInternetHandle&) = delete;
  ScopedInternetHandle& operator=(const ScopedInternetHandle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

}  // namespace

// Reads TEST_SERVER_PORT into a 16-character buffer. Port 0 marks a missing, too long or
// non-numeric value, and ok() then reports false.
AutoupdateServerClient::AutoupdateServerClient() {
  wchar_t port[16] = {};
  const DWORD length =
      ::GetEnvironmentVariableW(L"TEST_SERVER_PORT", port, _countof(port));
  // GetEnvironmentVariableW returns the size it needs, counting the NUL, when the buffer is too
  // small, so a length of 16 or more means the value did not fit.
  if (length == 0 || length >= _countof(port) ||
      !base::StringToInt(base::StringPiece16(port, length), &port_)) {
    port_ = 0;
  }
  static LONG counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // The token joins the process id, the performance counter and a counter that is increased
  // atomically, all in hex apart from the last. Two clients in one process therefore differ even
  // if they read the same counter value.
  token_ = base::StringPrintf("%lx-%llx-%ld", GetCurrentProcessId(),
                              static_cast<unsigned long long>(now.QuadPart),
                              InterlockedIncrement(&counter));
}

std::wstring AutoupdateServerClient::Url(const std::string& path) const {
  return UrlWithHost("127.0.0.1", path);
}

std::wstring AutoupdateServerClient::UrlWithHost(
    const std::string& host,
    const std::string& path) const {
  return base::UTF8ToWide(base::StringPrintf("http://%s:%d/t/%s%s",
                                             host.c_str(), port_,
                                             token_.c_str(), path.c_str()));
}

bool AutoupdateServerClient::SetFaults(const std::string& json) {
  std::string answer;
  // The answer body is dropped; the result is true only when the server answered with status 200.
  return Request(L"POST", "/control/" + token_ + "/faults", json, &answer);
}

bool AutoupdateServerClient::SetSettings(const std::string& json) {
  std::string answer;
  return Request(L"POST", "/control/" + token_ + "/settings", json, &answer);
}

std::unique_ptr<base::ListValue> AutoupdateServerClient::Log() const {
  return ReadLog("/control/" + token_ + "/log");
}

std::unique_ptr<base::ListValue> AutoupdateServerClient::LogWhenAnswersEnd(
    int seconds) const {
  // The server waits up to `seconds` before answering, so this call can block for that long.
  return ReadLog("/control/" + token_ + "/log_when_ended?seconds=" +
                 std::to_string(seconds));
}

std::unique_ptr<base::ListValue> AutoupdateServerClient::ReadLog(
    const std::string& path) const {
  std::string answer;
  if (!Request(L"GET", path, std::string(), &answer))
    return nullptr;
  // Only a JSON list is accepted; any other JSON, or text that is not JSON, gives null.
  std::unique_ptr<base::Value> value = base::JSONReader::Read(answer);
  base::ListValue* list = nullptr;
  if (!value || !value->GetAsList(&list))
    return nullptr;
  // `list` points at the same object that `value` owns, so ownership moves to the returned pointer
  // and the object is not freed twice.
  value.release();
  return std::unique_ptr<base::ListValue>(list);
}

// static
std::string AutoupdateServerClient::LogString(const base::ListValue& log,
                                              size_t index,
                                              const std::string& key) {
  const base::DictionaryValue* entry = nullptr;
  std::string value;
  // An index out of range, an entry that is not an object, or a key that is absent or not a string
  // all give "".
  if (log.GetDictionary(index, &entry))
    entry->GetString(key, &value);
  return value;
}

std::vector<std::string> AutoupdateServerClient::LoggedPaths() const {
  std::vector<std::string> paths;
  std::unique_ptr<base::ListValue> log = Log();
  // A null log gives an empty vector. An entry without a "path" string still adds "", so indexes
  // stay aligned with the log.
  for (size_t i = 0; log && i < log->GetSize(); ++i)
    paths.push_back(LogString(*log, i, "path"));
  return paths;
}

std::vector<std::unique_ptr<base::DictionaryValue>>
AutoupdateServerClient::SentStatistics() const {
  std::vector<std::unique_ptr<base::DictionaryValue>> documents;
  std::unique_ptr<base::ListValue> log = Log();
  for (size_t i = 0; log && i < log->GetSize(); ++i) {
    // Only requests to exactly this path are kept; their "body" member is parsed as JSON.
    if (LogString(*log, i, "path") != "/netinstaller/feedback")
      continue;
    std::unique_ptr<base::Value> value =
        base::JSONReader::Read(LogString(*log, i, "body"));
    base::DictionaryValue* document = nullptr;
    // Bodies that are not a JSON object are skipped, so the result can be shorter than the number
    // of feedback requests.
    if (value && value->GetAsDictionary(&document)) {
      value.release();
      documents.emplace_back(document);
    }
  }
  return documents;
}

// static
bool AutoupdateServerClient::LogBool(const base::ListValue& log,
                                     size_t index,
                                     const std::string& key) {
  const base::DictionaryValue* entry = nullptr;
  bool value = false;
  // Defaults to false when the entry or the boolean is missing.
  if (log.GetDictionary(index, &entry))
    entry->GetBoolean(key, &value);
  return value;
}

int AutoupdateServerClient::LogInteger(const base::ListValue& log,
                                       size_t index,
                                       const std::string& key) {
  const base::DictionaryValue* entry = nullptr;
  int value = -1;
  // Defaults to -1 when the entry or the integer is missing, so it is told apart from a logged 0.
  if (log.GetDictionary(index, &entry))
    entry->GetInteger(key, &value);
  return value;
}

// static
std::string AutoupdateServerClient::Blob(size_t size, int version) {
  std::string data(size, '\0');
  // Byte i is (i * 7 + 3 + version) % 251. For example, a size of 3 gives 3, 10, 17 with version 0
  // and 4, 11, 18 with version 1.
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 7 + 3 + version) % 251);
  return data;
}

bool AutoupdateServerClient::Request(const wchar_t* verb,
                                     const std::string& path,
                                     const std::string& body,
                                     std::string* answer) const {
  // The answer is cleared first, so a failure before any reading leaves it empty.
  answer->clear();
  // A direct connection that uses no proxy, so the request always goes to 127.0.0.1.
  ScopedInternetHandle internet(InternetOpenW(
      L"autoupdate server client", INTERNET_OPEN_TYPE_DIRECT, nullptr,
      nullptr, 0));
  if (!internet.get())
    return false;
  ScopedInternetHandle connection(InternetConnectW(
      internet.get(), L"127.0.0.1", static_cast<INTERNET_PORT>(port_),
      nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection.get())
    return false;
  ScopedInternetHandle request(HttpOpenRequestW(
      connection.get(), verb, base::UTF8ToWide(path).c_str(), L"HTTP/1.1",
      nullptr, nullptr, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
      0));
  if (!request.get() ||
      !HttpSendRequestW(request.get(), nullptr, 0,
                        const_cast<char*>(body.data()),
                        static_cast<DWORD>(body.size()))) {
    return false;
  }
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoW(request.get(),
                      HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                      &status, &size, nullptr)) {
    return false;
  }
  char buffer[4096];
  DWORD read = 0;
  // The body is read even when the status is not 200, so `answer` then holds the server's error
  // text.
  while (InternetReadFile(request.get(), buffer, sizeof(buffer), &read) &&
         read > 0) {
    answer->append(buffer, read);
  }
  // The handles close in reverse order of creation, request first, when the scoped handles go out
  // of scope.
  return status == 200;
}

}  // namespace test
}  // namespace brivo
