// HTTP requests of the crash reporter to its crash collector, made with
// synchronous WinINet calls and a WinINet session of their own:
//
//  - the crash-id lookup: a GET whose 303 answer names the crash id and a
//    feedback page;
//  - the multipart/form-data POST that carries crash logs and minidumps.
//
//   crash_reporter::InitUploadConfig();
//   std::wstring id, feedback;
//   int status = crash_reporter::LookUpCrashId(
//       url, active_url, origin, &id, &feedback, 3000);
//   crash_reporter::PostMultipart(L"", crash_reporter::GetUploadConfig().url,
//                                 parameters, {{L"file", path}}, nullptr,
//                                 nullptr, nullptr);

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_H_

#include <windows.h>

#include <map>
#include <string>

namespace crash_reporter {

// Form parameters or file fields, ordered by name.
using UploadParameters = std::map<std::wstring, std::wstring>;
// File field name to file path.
using UploadFiles = std::map<std::wstring, std::wstring>;

// Environment variable that replaces the branding's crash URL (crash-id
// lookups and log uploads).
extern const wchar_t kCrashServerUrlVariable[];  // "BRIVO_CRASH_SERVER_URL"
// The user agent without its suffix.
extern const wchar_t kCrashUserAgent[];  // "BrivoCrash/1.0 (Windows)"
// Where minidumps go.
extern const wchar_t kMinidumpCollectorUrl[];

// The largest response body or Location header read; a larger one fails
// the request instead of filling memory.
constexpr size_t kMaxResponseBytes = 1024 * 1024;

struct UploadConfig {
  // Crash-id lookups and log uploads go here (with the query parameter
  // "email" when an address is set).
  std::wstring url;
  // Minidumps go here.
  std::wstring minidump_url;
  // Appended to kCrashUserAgent; empty in this build.
  std::wstring user_agent_suffix;
};

// Reads the configuration from the environment and the branding record:
// the whole value of "BRIVO_CRASH_SERVER_URL" when set, else the branding
// URL "crash"; then the query parameter "email" with the value of
// <PRODUCT_NAME>"_CRASH_EMAIL", percent-encoded, when that is set. The
// minidump URL is kMinidumpCollectorUrl, or the URL given to
// SetMinidumpCollectorUrl. Called once at start, before any upload runs.
void InitUploadConfig();

// Makes every later InitUploadConfig send minidumps to |url| (empty: back to
// kMinidumpCollectorUrl). Only test builds of the programs call it, before
// they start, so that minidumps reach a local collector.
void SetMinidumpCollectorUrl(const std::wstring& url);

const UploadConfig& GetUploadConfig();

// Results of LookUpCrashId.
enum CrashIdLookupStatus {
  kCrashIdFound = 0,
  kCollectorUnavailable = 1,  // the collector answered 503
  kCrashIdLookupFailed = 2,   // anything else
};

// Asks |url| (http or https) for a crash id. |active_url| and |origin| go
// out as the headers "X-Brivo-Crash-URL" and "X-Origin" when not empty. On
// a 303 whose Location holds "?id=" followed later by "&", |crash_id| gets
// the text between them and |feedback_url| the whole Location. A positive
// |timeout_ms| bounds connecting, sending and receiving.
int LookUpCrashId(const std::wstring& url,
                  const std::wstring& active_url,
                  const std::wstring& origin,
                  std::wstring* crash_id,
                  std::wstring* feedback_url,
                  int timeout_ms);

// |url| with the query parameter |name|=|value|, the value percent-encoded
// as UTF-8, joined with "?" or, after an existing query, "&".
std::wstring AppendQueryParameter(const std::wstring& url,
                                  const std::string& name,
                                  const std::wstring& value);

// Posts |parameters| and the contents of |files| to |url| as
// multipart/form-data. Parameter names must be non-empty printable ASCII
// without '"'; every file is read before connecting. |timeout_ms| (may be
// null) sets the send and receive time-outs. True only for a 200 answer
// whose body arrived whole; |response| (UTF-8 decoded) and |http_status|
// may be null.
bool PostMultipart(const std::wstring& user_agent_suffix,
                   const std::wstring& url,
                   const UploadParameters& parameters,
                   const UploadFiles& files,
                   const int* timeout_ms,
                   std::wstring* response,
                   int* http_status);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_H_
