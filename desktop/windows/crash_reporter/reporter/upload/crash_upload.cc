/*
 * Sends crash data over HTTP with WinINet. InitUploadConfig fills a process-wide UploadConfig from
 * environment variables and branding. LookUpCrashId sends a GET and takes a crash id and feedback
 * URL from a 303 redirect, while PostMultipart posts form parameters and whole files as
 * multipart/form-data. Both requests go through CrackUrl and OpenRequest, whose session,
 * connection and request handles HttpRequest owns. SetMinidumpCollectorUrl must run before
 * InitUploadConfig to take effect, and this define must come before stdlib.h so that rand_s is
 * declared.
 */
#define _CRT_RAND_S
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <vector>

#include "base/environment.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/common/download/internet_errors.h"
#include "desktop/product/branding_info.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_parameters.h"

namespace crash_reporter {

// When set, this variable's value replaces the branding crash URL.
const wchar_t kCrashServerUrlVariable[] = L"BRIVO_CRASH_SERVER_URL";
const wchar_t kCrashUserAgent[] = L"BrivoCrash/1.0 (Windows)";
const wchar_t kMinidumpCollectorUrl[] =
    L"https://crash.brivo.com/collector/submit";

namespace {

// Sizes in characters of the buffers CrackUrl gives InternetCrackUrlW; a URL part longer than
// these makes cracking fail.
constexpr DWORD kUrlPartLength = 256;
constexpr DWORD kSchemeLength = 16;

// WinINet passes some Winsock errors through; logs show them as the WinINet
// errors they stand for.
using brivo::download::ToInternetError;

// True for a name that can go into a Content-Disposition line.
bool IsValidParameterName(const std::wstring& name) {
  // Empty names fail, as does any character below 32, above 127, or a double quote, which would
  // end the quoted name.
  if (name.empty())
    return false;
  for (wchar_t c : name) {
    if (c < 32 || c > 127 || c == L'"')
      return false;
  }
  return true;
}

UploadConfig& MutableUploadConfig() {
  // Allocated and never freed so the config outlives static destruction; the function-local static
  // is created once even with several threads.
  static UploadConfig* config = new UploadConfig();
  return *config;
}

// Set before main by a test build's static initializer: constructed on
// first use.
std::wstring& MinidumpCollectorUrlOverride() {
  static std::wstring* url = new std::wstring();
  return *url;
}

struct InternetHandleCloser {
  // Lets unique_ptr close WinINet handles with InternetCloseHandle.
  void operator()(void* handle) const { InternetCloseHandle(handle); }
};
using ScopedInternetHandle = std::unique_ptr<void, InternetHandleCloser>;

struct CrackedUrl {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query, still escaped
};

// Only "http" and "https" URLs crack. No ICU_DECODE: escapes go out as
// they were given.
bool CrackUrl(const std::wstring& url, CrackedUrl* cracked) {
  wchar_t scheme[kSchemeLength];
  wchar_t host[kUrlPartLength];
  wchar_t path[kUrlPartLength];
  wchar_t extra[kUrlPartLength];
  // Zeroed so unused fields stay null; on input each length is its buffer's size, and on output it
  // is that part's length.
  URL_COMPONENTSW components = {};
  components.dwStructSize = sizeof(components);
  components.lpszScheme = scheme;
  components.dwSchemeLength = kSchemeLength;
  components.lpszHostName = host;
  components.dwHostNameLength = kUrlPartLength;
  components.lpszUrlPath = path;
  components.dwUrlPathLength = kUrlPartLength;
  components.lpszExtraInfo = extra;
  components.dwExtraInfoLength = kUrlPartLength;
  // An empty URL is rejected before the call.
  if (url.empty() ||
      !InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0,
                         &components)) {
    LOG(WARNING) << "Could not parse crash URL, error "
                 << ToInternetError(GetLastError());
    return false;
  }
  std::wstring scheme_text(scheme, components.dwSchemeLength);
  if (scheme_text == L"https") {
    cracked->secure = true;
  } else if (scheme_text == L"http") {
    cracked->secure = false;
  } else {
    LOG(WARNING) << "Crash URL scheme is neither http nor https";
    return false;
  }
  cracked->host.assign(host, components.dwHostNameLength);
  // InternetCrackUrlW puts the scheme's default port here when the URL names none.
  cracked->port = components.nPort;
  cracked->path.assign(path, components.dwUrlPathLength);
  // The extra info holds the query and fragment, so both go into the request path.
  cracked->path.append(extra, components.dwExtraInfoLength);
  if (cracked->host.empty())
    return false;
  // A URL with only a host requests the root path.
  if (cracked->path.empty())
    cracked->path = L"/";
  return true;
}

// The session, connection and request of one call.
struct HttpRequest {
  // Members are destroyed in reverse order, so the request closes before its connection and the
  // connection before its session.
  ScopedInternetHandle session;
  ScopedInternetHandle connection;
  ScopedInternetHandle request;
};

bool OpenRequest(const std::wstring& user_agent_suffix,
                 const CrackedUrl& url,
                 const wchar_t* verb,
                 DWORD flags,
                 HttpRequest* http) {
  // The suffix is appended with no separator.
  std::wstring user_agent = kCrashUserAgent + user_agent_suffix;
  // PRECONFIG uses the system's proxy settings. On any failure below, the handles already opened
  // stay in http and close when it is destroyed.
  http->session.reset(InternetOpenW(
      user_agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!http->session) {
    LOG(WARNING) << "InternetOpen failed, error " << GetLastError();
    return false;
  }
  http->connection.reset(InternetConnectW(http->session.get(), url.host.c_str(),
                                          url.port, nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0));
  if (!http->connection) {
    LOG(WARNING) << "InternetConnect failed, error "
                 << ToInternetError(GetLastError());
    return false;
  }
  http->request.reset(HttpOpenRequestW(http->connection.get(), verb,
                                       url.path.c_str(), nullptr, nullptr,
                                       nullptr, flags, 0));
  if (!http->request) {
    LOG(WARNING) << "HttpOpenRequest failed, error "
                 << ToInternetError(GetLastError());
    return false;
  }
  return true;
}

bool SetTimeout(HINTERNET handle, DWORD option, int timeout_ms) {
  DWORD value = static_cast<DWORD>(timeout_ms);
  return InternetSetOptionW(handle, option, &value, sizeof(value)) != FALSE;
}

// A header value from another process may hold anything: control
// characters would end the header line and start new ones.
std::wstring HeaderSafe(const std::wstring& value) {
  std::wstring safe;
  for (wchar_t c : value) {
    // Keeps printable and non-ASCII characters and drops controls below 32 and DEL, so a value
    // with CR LF inside collapses into one header line.
    if (c >= 32 && c != 127)
      safe.push_back(c);
  }
  return safe;
}

bool AddHeaderIfNotEmpty(HINTERNET request,
                         const wchar_t* name,
                         const std::wstring& value) {
  std::wstring safe_value = HeaderSafe(value);
  // A value that is empty after filtering adds nothing and counts as success.
  if (safe_value.empty())
    return true;
  std::wstring header = std::wstring(name) + L": " + safe_value + L"\r\n";
  if (!HttpAddRequestHeadersW(request, header.c_str(),
                              static_cast<DWORD>(header.size()),
                              HTTP_ADDREQ_FLAG_ADD_IF_NEW)) {
    LOG(WARNING) << "Could not add header " << name << ", error "
                 << GetLastError();
    return false;
  }
  return true;
}

// A header's text, read into a buffer grown to the size WinINet asks for
// (at most kMaxResponseBytes).
bool QueryHeaderText(HINTERNET request, DWORD query, std::wstring* text) {
  // Starts with room for 256 characters; at most two queries are made.
  std::vector<wchar_t> buffer(256);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (HttpQueryInfoW(request, query, buffer.data(), &size, nullptr)) {
      // On success, size is the byte count without the terminator.
      text->assign(buffer.data(), size / sizeof(wchar_t));
      return true;
    }
    // On ERROR_INSUFFICIENT_BUFFER, WinINet sets size to the bytes needed; any other error, or a
    // size over kMaxResponseBytes, gives up.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size > kMaxResponseBytes) {
      return false;
    }
    // One extra character for the terminator.
    buffer.resize(size / sizeof(wchar_t) + 1);
  }
  return false;
}

// WinINet takes a reply that is not HTTP for an HTTP/0.9 one and reports
// it as a 200 without any header line; a collector never answers that way.
bool HasResponseHeaders(HINTERNET request) {
  std::wstring raw;
  if (!QueryHeaderText(request, HTTP_QUERY_RAW_HEADERS_CRLF, &raw))
    return false;
  // Example: an HTTP/0.9-style reply shows a status line followed only by CRLFs and returns false,
  // while a real reply has a header after the first line.
  size_t status_line_end = raw.find(L"\r\n");
  return status_line_end != std::wstring::npos &&
         raw.find_first_not_of(L"\r\n", status_line_end) != std::wstring::npos;
}

std::string MakeBoundary() {
  unsigned int first = 0;
  unsigned int second = 0;
  // rand_s rather than rand: rand starts from the same seed on every new
  // thread, so uploads on fresh pool threads would share a boundary.
  if (rand_s(&first) != 0 || rand_s(&second) != 0) {
    // When rand_s fails, the fallback mixes rand with the tick count and the thread id.
    first = static_cast<unsigned int>(rand()) ^ GetTickCount();
    second = static_cast<unsigned int>(rand()) ^ GetCurrentThreadId();
  }
  // A fixed dash prefix followed by 16 hex digits from the two random values.
  return base::StringPrintf("---------------------------%08X%08X", first,
                            second);
}

bool BuildMultipartBody(const std::string& boundary,
                        const UploadParameters& parameters,
                        const UploadFiles& files,
                        std::string* body) {
  // Parameters come first, each as a boundary line, a Content-Disposition line, a blank line and
  // the value in UTF-8.
  for (const auto& parameter : parameters) {
    body->append("--" + boundary + "\r\n");
    body->append("Content-Disposition: form-data; name=\"" +
                 base::WideToUTF8(parameter.first) + "\"\r\n\r\n");
    body->append(base::WideToUTF8(parameter.second));
    body->append("\r\n");
  }
  for (const auto& file : files) {
    // Each file needs both a field name and a path, and is read fully into memory before its part
    // is appended.
    if (file.first.empty() || file.second.empty()) {
      LOG(WARNING) << "Upload file without a field name or path";
      return false;
    }
    std::string contents;
    if (!base::ReadFileToString(base::FilePath(file.second), &contents)) {
      LOG(WARNING) << "Could not read upload file " << file.second << ", error "
                   << GetLastError();
      return false;
    }
    body->append("--" + boundary + "\r\n");
    // The filename sent is the full path as given.
    body->append("Content-Disposition: form-data; name=\"" +
                 base::WideToUTF8(file.first) + "\"; filename=\"" +
                 base::WideToUTF8(file.second) + "\"\r\n");
    body->append("Content-Type: application/octet-stream\r\n");
    body->append("\r\n");
    body->append(contents);
    body->append("\r\n");
  }
  // The closing boundary ends with two dashes; it is always appended, so a finished body is never
  // empty.
  body->append("--" + boundary + "--\r\n");
  return true;
}

// Reads the rest of the response. False on a read error, a body over
// kMaxResponseBytes or one shorter or longer than its Content-Length.
bool ReadResponseBody(HINTERNET request, std::string* body) {
  DWORD content_length = 0;
  DWORD size = sizeof(content_length);
  // With HTTP_QUERY_FLAG_NUMBER the header comes back as a DWORD; a missing header only skips the
  // length checks.
  bool has_content_length =
      HttpQueryInfoW(request,
                     HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                     &content_length, &size, nullptr) != FALSE;
  // A declared length over the limit fails before anything is read.
  if (has_content_length && content_length > kMaxResponseBytes) {
    LOG(WARNING) << "Crash upload response too long: " << content_length;
    return false;
  }
  char buffer[8192];
  for (;;) {
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
      LOG(WARNING) << "Reading the crash upload response failed, error "
                   << ToInternetError(GetLastError());
      return false;
    }
    // Zero bytes available marks the end of the response.
    if (available == 0)
      break;
    DWORD read = 0;
    // Reads at most one buffer's worth per pass.
    DWORD wanted = available < sizeof(buffer) ? available : sizeof(buffer);
    if (!InternetReadFile(request, buffer, wanted, &read)) {
      LOG(WARNING) << "Reading the crash upload response failed, error "
                   << ToInternetError(GetLastError());
      return false;
    }
    if (read == 0)
      break;
    // Checked before appending, so the body never grows past kMaxResponseBytes.
    if (body->size() + read > kMaxResponseBytes) {
      LOG(WARNING) << "Crash upload response too long";
      return false;
    }
    body->append(buffer, read);
  }
  // Example: a Content-Length of 10 with only 8 bytes received fails here.
  if (has_content_length && body->size() != content_length) {
    LOG(WARNING) << "Crash upload response incomplete: " << body->size()
                 << " of " << content_length << " bytes";
    return false;
  }
  return true;
}

}  // namespace

std::wstring AppendQueryParameter(const std::wstring& url,
                                  const std::string& name,
                                  const std::wstring& value) {
  std::string escaped;
  // Each UTF-8 byte except letters, digits and -._~ becomes %XX, so "a b@c" turns into a%20b%40c;
  // the name is not escaped.
  for (unsigned char c : base::WideToUTF8(value)) {
    if (base::IsAsciiAlpha(c) || base::IsAsciiDigit(c) || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      escaped.push_back(static_cast<char>(c));
    } else {
      base::StringAppendF(&escaped, "%%%02X", c);
    }
  }
  // The parameter goes before a fragment, after any query already there.
  const size_t fragment = url.find(L'#');
  std::wstring before = url.substr(0, fragment);
  const std::wstring after =
      fragment == std::wstring::npos ? std::wstring() : url.substr(fragment);
  // '?' starts a query and '&' joins one already present, so a URL ending in ?x=1#f becomes
  // ?x=1&email=...#f.
  before += before.find(L'?') == std::wstring::npos ? L'?' : L'&';
  return before + base::UTF8ToWide(name + "=" + escaped) + after;
}

void InitUploadConfig() {
  UploadConfig& config = MutableUploadConfig();
  std::unique_ptr<base::Environment> environment = base::Environment::Create();
  std::string url;
  // GetVar takes a UTF-8 name; without the variable, the branding crash URL is used.
  if (!environment->GetVar(base::WideToUTF8(kCrashServerUrlVariable), &url))
    url = brivo::branding::GetUrl("crash");
  config.url = base::UTF8ToWide(url);
  std::string email;
  // An email variable adds an escaped email query parameter to the URL.
  if (environment->GetVar(base::WideToUTF8(GetCrashEmailVariableName()),
                          &email)) {
    config.url =
        AppendQueryParameter(config.url, "email", base::UTF8ToWide(email));
  }
  const std::wstring& collector = MinidumpCollectorUrlOverride();
  // The override is read only here, so a later change needs another InitUploadConfig.
  config.minidump_url = collector.empty() ? kMinidumpCollectorUrl : collector;
  // Cleared so that a repeated init drops any earlier suffix.
  config.user_agent_suffix.clear();
}

void SetMinidumpCollectorUrl(const std::wstring& url) {
  MinidumpCollectorUrlOverride() = url;
}

const UploadConfig& GetUploadConfig() {
  return MutableUploadConfig();
}

int LookUpCrashId(const std::wstring& url,
                  const std::wstring& active_url,
                  const std::wstring& origin,
                  std::wstring* crash_id,
                  std::wstring* feedback_url,
                  int timeout_ms) {
  CrackedUrl cracked;
  if (!CrackUrl(url, &cracked))
    return kCrashIdLookupFailed;
  // Auto redirects are off so the 303 and its Location stay visible; cookies are neither sent nor
  // stored.
  DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES;
  if (cracked.secure)
    flags |= INTERNET_FLAG_SECURE;
  HttpRequest http;
  if (!OpenRequest(std::wstring(), cracked, L"GET", flags, &http))
    return kCrashIdLookupFailed;
  // Time-outs are set only for a positive value; otherwise WinINet's defaults apply.
  if (timeout_ms > 0) {
    // The receive time-out too: a collector that accepts the request and
    // never answers would otherwise hold the crash handling.
    SetTimeout(http.request.get(), INTERNET_OPTION_CONNECT_TIMEOUT, timeout_ms);
    SetTimeout(http.request.get(), INTERNET_OPTION_SEND_TIMEOUT, timeout_ms);
    SetTimeout(http.request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, timeout_ms);
  }
  // If either header fails to add, the lookup ends.
  if (!AddHeaderIfNotEmpty(http.request.get(), L"X-Brivo-Crash-URL",
                           active_url) ||
      !AddHeaderIfNotEmpty(http.request.get(), L"X-Origin", origin)) {
    return kCrashIdLookupFailed;
  }
  if (!HttpSendRequestW(http.request.get(), nullptr, 0, nullptr, 0)) {
    LOG(WARNING) << "Crash id lookup failed, error "
                 << ToInternetError(GetLastError());
    return kCrashIdLookupFailed;
  }
  // Room for three digits and a terminator; a longer status text fails the query.
  wchar_t status[4] = {};
  DWORD status_size = sizeof(status);
  if (!HttpQueryInfoW(http.request.get(), HTTP_QUERY_STATUS_CODE, status,
                      &status_size, nullptr)) {
    LOG(WARNING) << "Crash id lookup: no status code";
    return kCrashIdLookupFailed;
  }
  // status_size is in bytes, without the terminator.
  std::wstring status_text(status, status_size / sizeof(wchar_t));
  // 503 is reported apart from other failures.
  if (status_text == L"503")
    return kCollectorUnavailable;
  if (status_text != L"303") {
    LOG(WARNING) << "Crash id lookup answered " << status_text;
    return kCrashIdLookupFailed;
  }
  std::wstring location;
  if (!QueryHeaderText(http.request.get(), HTTP_QUERY_LOCATION, &location)) {
    LOG(WARNING) << "Crash id lookup: redirect without a usable Location";
    return kCrashIdLookupFailed;
  }
  static const wchar_t kIdMarker[] = L"?id=";
  // Example: a Location ending in f?id=abc&x=1 gives crash id abc and keeps the whole Location as
  // the feedback URL; with no & after the id, the lookup fails.
  size_t id_start = location.find(kIdMarker);
  if (id_start == std::wstring::npos)
    return kCrashIdLookupFailed;
  id_start += wcslen(kIdMarker);
  size_t id_end = location.find(L'&', id_start);
  if (id_end == std::wstring::npos)
    return kCrashIdLookupFailed;
  *crash_id = location.substr(id_start, id_end - id_start);
  *feedback_url = location;
  return kCrashIdFound;
}

bool PostMultipart(const std::wstring& user_agent_suffix,
                   const std::wstring& url,
                   const UploadParameters& parameters,
                   const UploadFiles& files,
                   const int* timeout_ms,
                   std::wstring* response,
                   int* http_status) {
  // Names are checked first because they go between quotes in the Content-Disposition lines.
  for (const auto& parameter : parameters) {
    if (!IsValidParameterName(parameter.first)) {
      LOG(WARNING) << "Invalid upload parameter name";
      return false;
    }
  }
  CrackedUrl cracked;
  if (!CrackUrl(url, &cracked))
    return false;
  // Files are read before connecting, so a missing or locked file costs no
  // request.
  std::string boundary = MakeBoundary();
  std::string body;
  if (!BuildMultipartBody(boundary, parameters, files, &body))
    return false;

  // Unlike the lookup, this request follows redirects.
  DWORD flags = INTERNET_FLAG_NO_COOKIES;
  if (cracked.secure)
    flags |= INTERNET_FLAG_SECURE;
  HttpRequest http;
  if (!OpenRequest(user_agent_suffix, cracked, L"POST", flags, &http))
    return false;
  std::wstring content_type = L"Content-Type: multipart/form-data; boundary=" +
                              base::UTF8ToWide(boundary);
  // ADD appends the header that carries the boundary separating the parts.
  if (!HttpAddRequestHeadersW(http.request.get(), content_type.c_str(),
                              static_cast<DWORD>(content_type.size()),
                              HTTP_ADDREQ_FLAG_ADD)) {
    LOG(WARNING) << "Could not add the content type, error " << GetLastError();
    return false;
  }
  // A null pointer keeps WinINet's defaults; only the send and receive time-outs are set, and
  // failing to set them is not fatal.
  if (timeout_ms) {
    if (!SetTimeout(http.request.get(), INTERNET_OPTION_SEND_TIMEOUT,
                    *timeout_ms)) {
      fprintf(stderr, "Could not unset send timeout, continuing...\n");
    }
    if (!SetTimeout(http.request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT,
                    *timeout_ms)) {
      fprintf(stderr, "Could not unset receive timeout, continuing...\n");
    }
  }
  // &body[0] is valid because the body always holds at least the closing boundary.
  if (!HttpSendRequestW(http.request.get(), nullptr, 0, &body[0],
                        static_cast<DWORD>(body.size()))) {
    LOG(WARNING) << "Crash upload failed, error "
                 << ToInternetError(GetLastError());
    return false;
  }
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  // The status is read as a number here, unlike the text query in LookUpCrashId.
  if (!HttpQueryInfoW(http.request.get(),
                      HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                      &status_size, nullptr)) {
    LOG(WARNING) << "Crash upload: no status code";
    return false;
  }
  if (!HasResponseHeaders(http.request.get())) {
    LOG(WARNING) << "Crash upload: the reply is not HTTP";
    return false;
  }
  // The status is stored before the body is read, so callers see it even when reading fails or the
  // status is not 200.
  if (http_status)
    *http_status = static_cast<int>(status);
  std::string response_body;
  if (!ReadResponseBody(http.request.get(), &response_body))
    return false;
  // The body is decoded as UTF-8.
  if (response)
    *response = base::UTF8ToWide(response_body);
  // Any status other than 200 fails, with the status and response already filled in.
  if (status != 200) {
    LOG(WARNING) << "Crash upload answered " << status;
    return false;
  }
  return true;
}

}  // namespace crash_reporter
