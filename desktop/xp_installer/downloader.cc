#include "desktop/xp_installer/downloader.h"

#include "desktop/xp_installer/content_range.h"
#include "desktop/xp_installer/progress_sink.h"

namespace xp_installer {

namespace {

constexpr wchar_t kUserAgent[] = L"Brivo NetInstaller/XP";
// Longer header values are not read.
constexpr DWORD kMaxHeaderBytes = 8192;

// Winsock errors that Wine reports in place of the WinINet codes.
DWORD ToInternetError(DWORD error) {
  switch (error) {
    case 10053:  // WSAECONNABORTED
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case 10054:  // WSAECONNRESET
      return ERROR_INTERNET_CONNECTION_RESET;
    case 10060:  // WSAETIMEDOUT
      return ERROR_INTERNET_TIMEOUT;
    case 10061:  // WSAECONNREFUSED
      return ERROR_INTERNET_CANNOT_CONNECT;
    default:
      return error;
  }
}

// Host names are ASCII (international ones in their punycode form).
wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

// Errors of a request that failed to reach the server or lost it: retried.
bool IsRetriedCallbackError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:               // 12002
    case ERROR_INTERNET_NAME_NOT_RESOLVED:     // 12007
    case ERROR_INTERNET_CANNOT_CONNECT:        // 12029
    case ERROR_INTERNET_CONNECTION_ABORTED:    // 12030
    case ERROR_INTERNET_CONNECTION_RESET:      // 12031
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:   // 12152
      return true;
    default:
      return false;
  }
}

// Whether a validator can be sent back in a header as it came: printable
// ASCII only, so a hostile value cannot add lines to the request.
bool IsPlainHeaderValue(const std::wstring& value) {
  for (wchar_t c : value) {
    if (c < 0x20 || c > 0x7e)
      return false;
  }
  return true;
}

}  // namespace

bool IsHostAllowed(const std::wstring& host,
                   const std::vector<std::wstring>& suffixes) {
  if (suffixes.empty())
    return true;
  for (const std::wstring& suffix : suffixes) {
    if (suffix.empty() || host.size() < suffix.size())
      continue;
    const size_t start = host.size() - suffix.size();
    bool same = true;
    for (size_t i = 0; i < suffix.size() && same; ++i)
      same = AsciiLower(host[start + i]) == AsciiLower(suffix[i]);
    if (!same)
      continue;
    if (start == 0 || suffix[0] == L'.' || host[start - 1] == L'.')
      return true;
  }
  return false;
}

Downloader::Downloader(TaskPoster* poster, ProgressSink* progress,
                       HWND parent,
                       std::vector<std::wstring> allowed_host_suffixes,
                       DWORD retry_delay_ms,
                       DWORD timeout_ms)
    : allowed_host_suffixes_(std::move(allowed_host_suffixes)),
      parent_(parent),
      progress_(progress),
      poster_(poster),
      retry_delay_ms_(retry_delay_ms),
      timeout_ms_(timeout_ms),
      owner_thread_(::GetCurrentThreadId()) {
  poster_->AddTarget(this);
}

void Downloader::PostToOwner() {
  ::PostThreadMessageW(owner_thread_, kTaskMessage, 0,
                       reinterpret_cast<LPARAM>(this));
}

Downloader::~Downloader() {
  poster_->RemoveTarget(this);
  CloseAll();
}

bool Downloader::SplitUrl(const std::wstring& url, UrlParts* parts) const {
  wchar_t host[256] = {};
  wchar_t path[4096] = {};
  URL_COMPONENTSW components = {};
  components.dwStructSize = sizeof(components);
  components.lpszHostName = host;
  components.dwHostNameLength = ARRAYSIZE(host);
  components.lpszUrlPath = path;
  components.dwUrlPathLength = ARRAYSIZE(path);
  if (!::InternetCrackUrlW(url.c_str(), 0, ICU_DECODE | ICU_ESCAPE,
                           &components)) {
    return false;
  }
  parts->secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  parts->host = host;
  parts->port = components.nPort;
  parts->path = path;
  return true;
}

bool Downloader::Start(const std::wstring& url, const std::wstring& file) {
  file_ = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE)
    return false;
  UrlParts parts;
  if (!SplitUrl(url, &parts) ||
      !IsHostAllowed(parts.host, allowed_host_suffixes_)) {
    CloseAll();
    return false;
  }
  url_ = url;
  content_length_ = 0;
  bytes_written_ = 0;
  internet_ = ::InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG,
                              nullptr, nullptr, 0);
  if (!internet_) {
    CloseAll();
    return false;
  }
  ::InternetSetStatusCallbackW(internet_, &Downloader::StatusCallback);
  connection_ = ::InternetConnectW(
      internet_, parts.host.c_str(), parts.port, nullptr, nullptr,
      INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(this));
  if (!connection_) {
    CloseAll();
    return false;
  }
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT,
                       INTERNET_OPTION_SEND_TIMEOUT,
                       INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    ::InternetSetOptionW(connection_, option, &timeout_ms_,
                         sizeof(timeout_ms_));
  }
  secure_ = parts.secure;
  state_ = State::kRequesting;
  // A server that cannot be reached yet is retried by the first task.
  if (SendRequest(std::wstring()) == SendResult::kFailed ||
      !poster_->PostTask(0, this)) {
    CloseAll();
    return false;
  }
  return true;
}

Downloader::SendResult Downloader::SendRequest(const std::wstring& headers) {
  UrlParts parts;
  if (!SplitUrl(url_, &parts))
    return SendResult::kFailed;
  DWORD flags = INTERNET_FLAG_RELOAD | (secure_ ? INTERNET_FLAG_SECURE : 0);
  // A kept-alive connection that the server has meanwhile closed fails the
  // send at once; the second attempt opens a new connection.
  DWORD error = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    request_ = ::HttpOpenRequestW(connection_, L"GET", parts.path.c_str(),
                                  L"HTTP/1.1", nullptr, nullptr, flags,
                                  reinterpret_cast<DWORD_PTR>(this));
    if (!request_)
      return SendResult::kFailed;
    if (::HttpSendRequestW(request_,
                           headers.empty() ? nullptr : headers.c_str(),
                           static_cast<DWORD>(headers.size()), nullptr, 0)) {
      return SendResult::kSent;
    }
    error = ToInternetError(::GetLastError());
    CloseRequest();
    if (error != ERROR_INTERNET_CONNECTION_ABORTED &&
        error != ERROR_INTERNET_CONNECTION_RESET) {
      break;
    }
  }
  // Refused, unreachable, timed out or dropped: as transient as a busy
  // server, so the caller retries it.
  return IsRetriedCallbackError(error) ? SendResult::kConnectionFailed
                                       : SendResult::kFailed;
}

bool Downloader::QueryHeader(DWORD query, std::wstring* value) const {
  std::wstring buffer(256, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::HttpQueryInfoW(request_, query, &buffer[0], &size, nullptr)) {
      buffer.resize(size / sizeof(wchar_t));
      *value = std::move(buffer);
      return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size > kMaxHeaderBytes) {
      return false;
    }
    buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
  }
  return false;
}

bool Downloader::QueryNumber(DWORD query, DWORD* value) const {
  DWORD size = sizeof(*value);
  return ::HttpQueryInfoW(request_, query | HTTP_QUERY_FLAG_NUMBER, value,
                          &size, nullptr) != FALSE;
}

void Downloader::OnTask() {
  DWORD callback_error = callback_error_.exchange(0);
  if (callback_error) {
    HandleCallbackError(callback_error);
    return;
  }
  if (state_ == State::kRequesting)
    CheckResponse();
  else if (state_ == State::kReading)
    Read();
}

void Downloader::CheckResponse() {
  if (!request_) {
    Retry();  // The request could not reach the server.
    return;
  }
  DWORD status = 0;
  if (!QueryNumber(HTTP_QUERY_STATUS_CODE, &status)) {
    Fail();
    return;
  }
  // A redirect that WinINet followed must have stayed on an allowed host.
  wchar_t final_url[4096] = {};
  DWORD url_size = sizeof(final_url);
  UrlParts final_parts;
  if (::InternetQueryOptionW(request_, INTERNET_OPTION_URL, final_url,
                             &url_size) &&
      (!SplitUrl(final_url, &final_parts) ||
       !IsHostAllowed(final_parts.host, allowed_host_suffixes_))) {
    Fail();
    return;
  }
  switch (status) {
    case HTTP_STATUS_OK: {
      DWORD length = 0;
      if (!QueryNumber(HTTP_QUERY_CONTENT_LENGTH, &length))
        length = 0;
      // A full answer to a range request starts the file again.
      if (!Rewind()) {
        Fail();
        return;
      }
      if (!QueryHeader(HTTP_QUERY_ETAG, &etag_) ||
          !IsPlainHeaderValue(etag_)) {
        etag_.clear();
      }
      if (!QueryHeader(HTTP_QUERY_LAST_MODIFIED, &last_modified_) ||
          !IsPlainHeaderValue(last_modified_)) {
        last_modified_.clear();
      }
      content_length_ = length;
      body_end_ = length;
      progress_->SetTotal(static_cast<int>(content_length_));
      break;
    }
    case HTTP_STATUS_PARTIAL_CONTENT: {
      const std::wstring fault = PartialResponseFault();
      if (!fault.empty()) {
        RefuseResponse(fault);
        return;
      }
      break;
    }
    case HTTP_STATUS_PROXY_AUTH_REQ: {
      DWORD answer = ::InternetErrorDlg(
          parent_, request_, ERROR_INTERNET_INCORRECT_PASSWORD,
          FLAGS_ERROR_UI_FILTER_FOR_ERRORS |
              FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
              FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
          nullptr);
      if (answer == ERROR_INTERNET_FORCE_RETRY)
        Restart(0);
      else
        Fail();
      return;
    }
    case HTTP_STATUS_BAD_GATEWAY:
    case HTTP_STATUS_SERVICE_UNAVAIL:
    case HTTP_STATUS_GATEWAY_TIMEOUT:
      Retry();
      return;
    default:
      Fail();
      return;
  }
  retry_count_ = 0;
  state_ = State::kReading;
  poster_->PostTask(0, this);
}

std::wstring Downloader::PartialResponseFault() {
  if (bytes_written_ == 0)
    return L"a partial response to a request for the whole file";
  std::wstring text;
  if (!QueryHeader(HTTP_QUERY_CONTENT_RANGE, &text))
    return L"a partial response without Content-Range";
  ContentRange range;
  if (!ParseContentRange(text, &range))
    return L"a partial response with a malformed Content-Range";
  if (range.first != bytes_written_) {
    return L"Content-Range starts at byte " + std::to_wstring(range.first) +
           L" instead of " + std::to_wstring(bytes_written_);
  }
  if (range.total != content_length_) {
    return L"Content-Range gives a total of " + std::to_wstring(range.total) +
           L" bytes instead of " + std::to_wstring(content_length_);
  }
  // The part must come from the version that the file holds.
  std::wstring validator;
  if (!etag_.empty() && QueryHeader(HTTP_QUERY_ETAG, &validator) &&
      validator != etag_) {
    return L"a partial response with another ETag";
  }
  if (etag_.empty() && !last_modified_.empty() &&
      QueryHeader(HTTP_QUERY_LAST_MODIFIED, &validator) &&
      validator != last_modified_) {
    return L"a partial response with another Last-Modified";
  }
  DWORD length = 0;
  if (QueryNumber(HTTP_QUERY_CONTENT_LENGTH, &length) &&
      length != range.last - range.first + 1) {
    return L"a partial response whose Content-Length does not match its "
           L"Content-Range";
  }
  body_end_ = static_cast<DWORD>(range.last + 1);
  return std::wstring();
}

std::wstring Downloader::ResumeHeaders() const {
  std::wstring headers =
      L"Range: bytes=" + std::to_wstring(bytes_written_) + L"-";
  // If-Range wants a strong validator: a weak ETag never matches.
  const bool strong_etag = !etag_.empty() && etag_.compare(0, 2, L"W/") != 0;
  const std::wstring& validator = strong_etag ? etag_ : last_modified_;
  if (!validator.empty())
    headers += L"\r\nIf-Range: " + validator;
  return headers;
}

void Downloader::RefuseResponse(const std::wstring& fault) {
  server_fault_ = fault;
  ::OutputDebugStringW(
      (L"Brivo NetInstaller: server fault: " + fault + L"\n").c_str());
  if (++refused_responses_ > max_retries_ || !Rewind()) {
    Fail();
    return;
  }
  Restart(0);
}

bool Downloader::Rewind() {
  body_end_ = 0;
  if (bytes_written_ == 0)
    return true;
  if (::SetFilePointer(file_, 0, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !::SetEndOfFile(file_)) {
    return false;
  }
  bytes_written_ = 0;
  bytes_at_last_resume_ = 0;
  progress_->SetCurrent(0);
  return true;
}

void Downloader::Read() {
  char buffer[kReadChunk];
  DWORD read = 0;
  if (!::InternetReadFile(request_, buffer, sizeof(buffer), &read)) {
    DWORD error = ToInternetError(::GetLastError());
    // A read that timed out lost the connection like a reset one.
    if (error == ERROR_INTERNET_NAME_NOT_RESOLVED ||
        error == ERROR_INTERNET_CONNECTION_ABORTED ||
        error == ERROR_INTERNET_CONNECTION_RESET ||
        error == ERROR_INTERNET_TIMEOUT) {
      Restart(0);
    } else {
      Fail();
    }
    return;
  }
  if (read > 0) {
    if (body_end_ != 0 && read > body_end_ - bytes_written_) {
      RefuseResponse(L"a response with more bytes than it announced");
      return;
    }
    DWORD written = 0;
    if (!::WriteFile(file_, buffer, read, &written, nullptr) ||
        written != read) {
      Fail();
      return;
    }
    bytes_written_ += written;
    progress_->SetCurrent(static_cast<int>(bytes_written_));
    poster_->PostTask(0, this);
    return;
  }
  if (bytes_written_ < content_length_) {
    Restart(0);  // Resume where the connection ended.
    return;
  }
  retry_count_ = 0;
  state_ = State::kDone;
  CloseAll();
  ::PostQuitMessage(0);
}

void Downloader::Retry() {
  if (retry_count_ > 1)
    progress_->NotifyStalled();
  if (retry_count_ > max_retries_) {
    Fail();
    return;
  }
  ++retry_count_;
  Restart(retry_delay_ms_);
}

void Downloader::Restart(DWORD delay_ms) {
  // Immediate resumes that bring nothing new would otherwise loop for ever.
  if (delay_ms == 0) {
    if (bytes_written_ == bytes_at_last_resume_) {
      if (++resumes_without_progress_ > kMaxRetries) {
        Fail();
        return;
      }
    } else {
      resumes_without_progress_ = 0;
    }
    bytes_at_last_resume_ = bytes_written_;
  }
  state_ = State::kRequesting;
  CloseRequest();
  UrlParts parts;
  if (!SplitUrl(url_, &parts)) {
    Fail();
    return;
  }
  const std::wstring headers =
      bytes_written_ > 0 ? ResumeHeaders() : std::wstring();
  if (SendRequest(headers) == SendResult::kFailed) {
    Fail();
    return;
  }
  // After a connection failure the task finds no request and retries.
  poster_->PostTask(delay_ms, this);
}

void Downloader::Fail() {
  state_ = State::kFailed;
  CloseAll();
  ::PostQuitMessage(1);
}

void Downloader::CloseRequest() {
  if (request_) {
    ::InternetCloseHandle(request_);
    request_ = nullptr;
  }
}

void Downloader::CloseAll() {
  CloseRequest();
  if (connection_) {
    ::InternetCloseHandle(connection_);
    connection_ = nullptr;
  }
  if (internet_) {
    ::InternetSetStatusCallbackW(internet_, nullptr);
    ::InternetCloseHandle(internet_);
    internet_ = nullptr;
  }
  if (file_ != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
}

void Downloader::HandleCallbackError(DWORD error) {
  if (state_ == State::kFailed || state_ == State::kDone)
    return;
  if (IsRetriedCallbackError(ToInternetError(error)))
    Retry();
  else
    Fail();
}

// static
void CALLBACK Downloader::StatusCallback(HINTERNET /*handle*/,
                                         DWORD_PTR context,
                                         DWORD status, void* info,
                                         DWORD /*info_length*/) {
  auto* self = reinterpret_cast<Downloader*>(context);
  if (!self)
    return;
  if (status == INTERNET_STATUS_REQUEST_COMPLETE && info) {
    const auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
    if (result->dwError == ERROR_SUCCESS)
      return;
    // Handled on the downloader's own thread.
    DWORD expected = 0;
    if (self->callback_error_.compare_exchange_strong(expected,
                                                      result->dwError)) {
      self->PostToOwner();
    }
  } else if (status == INTERNET_STATUS_REDIRECT && info) {
    // The request handle stays owned by the downloader: a refused redirect
    // fails the download on its next task instead of closing it here.
    UrlParts parts;
    if (!self->SplitUrl(static_cast<const wchar_t*>(info), &parts) ||
        !IsHostAllowed(parts.host, self->allowed_host_suffixes_)) {
      DWORD expected = 0;
      if (self->callback_error_.compare_exchange_strong(
              expected, ERROR_INTERNET_INVALID_URL)) {
        self->PostToOwner();
      }
    }
  }
}

}  // namespace xp_installer
