#include "desktop/launcher/installer/wininet/wininet.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/bind.h"
#include "base/lazy_instance.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/thread_task_runner_handle.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"
#include "desktop/launcher/installer/wininet/wininet_termination_thread.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

// What the status callback knows of one download. WinINet may call back for
// a closed download at any later time, so the callback's context is an id
// looked up in a registry, never a pointer: once the termination thread has
// let go of the download, late callbacks find nothing.
//
// The callback holds |lock| while it works with the Wininet object;
// CloseConnection sets |closing| under the same lock, after which no
// callback touches the object again.
//
// The memory that WinINet may still write to or read from after the
// download was closed (the read buffer and count, the request body) lives
// here too, and is released only once no operation is pending any more.
class Wininet::Connection : public base::RefCountedThreadSafe<Connection> {
 public:
  Connection(Wininet* owner, const std::string& body)
      : owner_(owner),
        body_(body),
        terminated_(true, false) {
    base::AutoLock hold(RegistryLock());
    id_ = ++NextId();
    Registry()[id_] = this;
  }

  static scoped_refptr<Connection> Find(DWORD_PTR id) {
    base::AutoLock hold(RegistryLock());
    auto found = Registry().find(id);
    return found == Registry().end() ? nullptr : found->second;
  }

  // Late callbacks of this download are ignored from now on. While an
  // operation is still pending its memory is kept for good: WinINet may
  // still write into the read buffer.
  void Unregister() {
    {
      base::AutoLock hold(lock_);
      if (pending_ || !retired_.empty()) {
        LOG(WARNING) << "WinINET is still busy; keeping its buffers";
        AddRef();
      }
    }
    base::AutoLock hold(RegistryLock());
    Registry().erase(id_);
  }

  DWORD_PTR id() const { return id_; }
  // Where this download's reads land: at least |size| bytes. A read still
  // pending when the download is closed may write here later: each download
  // has its own, and it grows only between reads.
  char* buffer(DWORD size) {
    if (size > read_->buffer_size) {
      read_->buffer.reset(new char[size]);
      read_->buffer_size = size;
    }
    return read_->buffer.get();
  }
  DWORD* last_read() { return &read_->last_read; }
  DWORD* available() { return &read_->available; }
  // With lock() held: the operation pending on the current request is
  // given up. Its buffer and counts stay where it may still write them,
  // for as long as this object lives (then for good), and the next
  // request gets new ones.
  void AbandonPending() {
    if (!pending_)
      return;
    retired_.push_back(std::move(read_));
    read_ = std::make_unique<ReadState>();
    pending_ = false;
  }
  const std::string& body() const { return body_; }
  base::Lock& lock() { return lock_; }
  base::WaitableEvent& terminated() { return terminated_; }

  // With lock() held.
  Wininet* owner() const { return closing_ ? nullptr : owner_; }
  void set_closing() { closing_ = true; }
  // An asynchronous send, query or read that has not completed yet.
  bool pending() const { return pending_; }
  void set_pending(bool pending) { pending_ = pending; }
  // Whether the body operation in flight is a read (else a query of what
  // has arrived).
  bool reading() const { return reading_; }
  void set_reading(bool reading) { reading_ = reading; }
  HINTERNET request() const { return request_; }
  void set_request(HINTERNET request) { request_ = request; }

 private:
  friend class base::RefCountedThreadSafe<Connection>;
  ~Connection() = default;

  using Map = std::map<DWORD_PTR, scoped_refptr<Connection>>;
  static base::Lock& RegistryLock() {
    static base::LazyInstance<base::Lock>::Leaky lock =
        LAZY_INSTANCE_INITIALIZER;
    return lock.Get();
  }
  static Map& Registry() {
    static base::LazyInstance<Map>::Leaky map = LAZY_INSTANCE_INITIALIZER;
    return map.Get();
  }
  static DWORD_PTR& NextId() {
    static DWORD_PTR next = 0;
    return next;
  }

  DWORD_PTR id_ = 0;
  base::Lock lock_;
  Wininet* const owner_;
  // Where WinINet writes a read's bytes and counts.
  struct ReadState {
    std::unique_ptr<char[]> buffer;
    DWORD buffer_size = 0;
    DWORD last_read = 0;
    DWORD available = 0;
  };
  std::unique_ptr<ReadState> read_ = std::make_unique<ReadState>();
  std::vector<std::unique_ptr<ReadState>> retired_;
  const std::string body_;
  bool closing_ = false;
  bool pending_ = false;
  bool reading_ = false;
  // The request whose completions count; completions of an earlier request
  // of the same download are stale.
  HINTERNET request_ = nullptr;
  base::WaitableEvent terminated_;
};

namespace {

constexpr int kProgressIntervalMs = 100;

bool IsConnectivityError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:              // 12002
    case ERROR_INTERNET_NAME_NOT_RESOLVED:    // 12007
    case ERROR_INTERNET_CANNOT_CONNECT:       // 12029
    case ERROR_INTERNET_CONNECTION_ABORTED:   // 12030
    case ERROR_INTERNET_CONNECTION_RESET:     // 12031
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:  // 12152
      return true;
  }
  return false;
}

// Errors of a read that end the connection but not the download. A read
// that times out is a lost connection too: it resumes like the others.
bool IsReadInterruption(DWORD error) {
  return error == ERROR_INTERNET_NAME_NOT_RESOLVED ||
         error == ERROR_INTERNET_CONNECTION_ABORTED ||
         error == ERROR_INTERNET_CONNECTION_RESET ||
         error == ERROR_INTERNET_TIMEOUT;
}

// Text that can go back to the server in a header line of its own.
bool IsHeaderValue(const std::wstring& value) {
  for (wchar_t c : value) {
    if (c < L' ' || c > L'~')
      return false;
  }
  return true;
}

std::string BodyInterruption(DWORD error) {
  return std::string(error == ERROR_INTERNET_TIMEOUT
                         ? "the body stalled: WinINet error "
                         : "the body was interrupted: WinINet error ") +
         std::to_string(error);
}

bool IsRedirectStatus(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

int RunProxyDialog(HINTERNET request, HWND window) {
  return static_cast<int>(InternetErrorDlg(
      window, request, ERROR_INTERNET_INCORRECT_PASSWORD,
      FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
          FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
      nullptr));
}

}  // namespace

Wininet::Wininet(PackageFetcherUICallbackHandler* ui_handler,
                 PackageFetcherDelegate* delegate)
    : Wininet(ui_handler, delegate, Limits()) {}

Wininet::Wininet(PackageFetcherUICallbackHandler* ui_handler,
                 PackageFetcherDelegate* delegate,
                 const Limits& limits)
    : limits_(limits),
      ui_handler_(ui_handler),
      delegate_(delegate) {
  CHECK(ui_handler_);
}

Wininet::~Wininet() {
  CloseConnection();
  if (termination_thread_)
    termination_thread_->Join();
}

void Wininet::SetAllowedDomains(const std::vector<std::wstring>& domains) {
  allowed_domains_ = domains;
}

void Wininet::SetMaxRetries(int max_retries) {
  max_retries_ = max_retries;
}

void Wininet::SetTimeoutsForTesting(DWORD connect_ms, DWORD receive_ms) {
  connect_timeout_ms_ = connect_ms;
  receive_timeout_ms_ = receive_ms;
}

// static
DWORD Wininet::NormalizeError(DWORD error) {
  switch (error) {
    case WSAECONNABORTED:  // 10053
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case WSAECONNRESET:  // 10054
      return ERROR_INTERNET_CONNECTION_RESET;
    case WSAETIMEDOUT:  // 10060
      return ERROR_INTERNET_TIMEOUT;
    case WSAECONNREFUSED:  // 10061
      return ERROR_INTERNET_CANNOT_CONNECT;
  }
  return error;
}

bool Wininet::Download(const std::wstring& url,
                       const std::string& body,
                       const base::Closure& done,
                       std::unique_ptr<WininetResponseWriter> writer,
                       std::unique_ptr<WininetObserver> observer) {
  LOG(INFO) << "Starting download from " << base::WideToUTF8(url);
  if (IsActive())
    CloseConnection();
  writer_ = writer ? std::move(writer)
                   : std::make_unique<WininetResponseWriter>();
  observer_ =
      observer ? std::move(observer) : std::make_unique<WininetObserver>();
  done_ = done;
  task_runner_ = base::ThreadTaskRunnerHandle::Get();
  body_ = body;
  if (!StartDownload(url)) {
    // The writer's file must not stay open for a download that never ran.
    writer_->Close();
    return false;
  }
  return true;
}

bool Wininet::StartDownload(const std::wstring& url) {
  url_ = url;
  redirect_count_ = 0;
  retry_count_ = 0;
  furthest_bytes_ = 0;
  probing_end_ = false;
  etag_.clear();
  last_modified_.clear();
  failure_.clear();

  if (!CrackWininetUrl(url_, &url_parts_)) {
    LOG(ERROR) << "Could not parse URL " << GetLastError();
    return false;
  }
  if (!IsAllowedDomain(url_parts_.host, allowed_domains_)) {
    LOG(ERROR) << "Attempting to download from a disallowed domain";
    return false;
  }
  if (termination_thread_) {
    LOG(INFO) << "Waiting for previous WinINET invocation to terminate.";
    termination_thread_->Join();
    termination_thread_.reset();
  }
  expected_size_ = 0;
  downloaded_bytes_ = 0;
  progress_posted_ = false;
  last_progress_post_ = base::TimeTicks();
  read_size_.Reset();

  std::wstring user_agent =
      L"Brivo NetInstaller/" + base::UTF8ToWide(product::GetVersion());
  internet_ = InternetOpenW(user_agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                            nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!internet_) {
    LOG(ERROR) << "Could not open internet " << GetLastError();
    return false;
  }
  InternetSetStatusCallbackW(internet_, &Wininet::StatusCallback);
  connection_data_ = new Connection(this, body_);
  weak_this_ = weak_factory_.GetWeakPtr();
  if (!limits_.whole.is_zero()) {
    task_runner_->PostDelayedTask(
        FROM_HERE, base::Bind(&Wininet::OnWholeLimitReached, weak_this_),
        limits_.whole);
  }

  connection_ = InternetConnectW(internet_, url_parts_.host.c_str(),
                                 url_parts_.port, nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0,
                                 connection_data_->id());
  if (!connection_) {
    LOG(ERROR) << "Could not start session " << GetLastError();
    CloseConnection();
    return false;
  }
  SetTimeouts();
  observer_->OnChunkStart(downloaded_bytes_);
  // Set before sending: the completion may arrive on another thread at once.
  SetState(STATE_REQUEST_SENT);
  if (!OpenRequest(std::wstring())) {
    CloseConnection();
    SetState(STATE_IDLE);
    return false;
  }
  return true;
}

void Wininet::Stop() {
  LOG(INFO) << "Stopping the download";
  CloseConnection();
  SetState(STATE_STOPPED);
}

bool Wininet::OpenRequest(const std::wstring& headers) {
  LOG(INFO) << "Opening internet request";
  const bool post = !body_.empty();
  // Redirects are followed by FollowRedirect, which checks the allow-list
  // first: closing handles from the redirect notification does not stop
  // WinINet's own redirect everywhere.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_AUTO_REDIRECT |
                INTERNET_FLAG_NO_CACHE_WRITE;
  if (url_parts_.scheme == INTERNET_SCHEME_HTTPS)
    flags |= INTERNET_FLAG_SECURE;
  HINTERNET request = HttpOpenRequestW(
      connection_, post ? L"POST" : L"GET", url_parts_.path.c_str(),
      L"HTTP/1.1", nullptr, nullptr, flags, connection_data_->id());
  if (!request) {
    LOG(ERROR) << "Could not open Request " << GetLastError();
    return false;
  }
  {
    base::AutoLock hold(connection_data_->lock());
    request_ = request;
    connection_data_->set_request(request);
    connection_data_->set_pending(true);
    response_brought_data_ = false;
    response_new_bytes_ = 0;
    response_end_ = 0;
    request_connected_ = false;
    large_reads_ = false;
    backlog_bytes_ = 0;
  }
  window_bytes_ = 0;
  task_runner_->PostDelayedTask(
      FROM_HERE, base::Bind(&Wininet::CheckStall, weak_this_, ++request_number_),
      limits_.stall_window);
  LOG(INFO) << (post ? "Sending POST request" : "Sending GET request");
  // No "Connection: close": Wine keeps a connection by the answer's headers
  // whatever the request asked, so it would not keep the surplus of an
  // answer longer than announced from the next request, and it would cost
  // a new connection for every request.
  const std::string& body = connection_data_->body();
  if (!HttpSendRequestW(request, headers.empty() ? nullptr : headers.c_str(),
                        static_cast<DWORD>(headers.size()),
                        post ? const_cast<char*>(body.data()) : nullptr,
                        static_cast<DWORD>(body.size()))) {
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING)
      return true;
    base::AutoLock hold(connection_data_->lock());
    connection_data_->set_pending(false);
    LOG(ERROR) << "Could not send Request " << error;
    return false;
  }
  // Done at once: no completion will come for this send.
  base::AutoLock hold(connection_data_->lock());
  connection_data_->set_pending(false);
  return true;
}

void Wininet::SetTimeouts() {
  // Bounded waits: without them a silent server holds a request for ever.
  // Set on the connection, whose requests take them over.
  InternetSetOptionW(connection_, INTERNET_OPTION_CONNECT_TIMEOUT,
                     &connect_timeout_ms_, sizeof(connect_timeout_ms_));
  InternetSetOptionW(connection_, INTERNET_OPTION_RECEIVE_TIMEOUT,
                     &receive_timeout_ms_, sizeof(receive_timeout_ms_));
  InternetSetOptionW(connection_, INTERNET_OPTION_SEND_TIMEOUT,
                     &receive_timeout_ms_, sizeof(receive_timeout_ms_));
}

bool Wininet::MakeRangeHeader(std::wstring* header) {
  header->clear();
  if (downloaded_bytes_ == 0)
    return true;
  // The rest of the same version of the body, or else the whole new one.
  // Without a validator that can prove the version, the body starts again.
  const std::wstring& validator = etag_.empty() ? last_modified_ : etag_;
  if (validator.empty()) {
    LOG(WARNING) << "No validator to resume with: the body starts again";
    if (!writer_->Restart())
      return false;
    downloaded_bytes_ = 0;
    return true;
  }
  *header = L"Range: bytes=" + std::to_wstring(downloaded_bytes_) +
            L"-\r\nIf-Range: " + validator;
  return true;
}

// static
void CALLBACK Wininet::StatusCallback(HINTERNET handle,
                                      DWORD_PTR context,
                                      DWORD status,
                                      LPVOID info,
                                      DWORD info_length) {
  scoped_refptr<Connection> connection = Connection::Find(context);
  if (!connection)
    return;
  base::AutoLock hold(connection->lock());
  const bool current_request = handle == connection->request();
  if (status == INTERNET_STATUS_REQUEST_COMPLETE && current_request)
    connection->set_pending(false);
  Wininet* self = connection->owner();
  if (!self) {
    // WinINet is done with this download once nothing is pending.
    if (!connection->pending() && !connection->terminated().IsSignaled()) {
      LOG(INFO) << "Wininet request cancelled. unregistering the callback.";
      InternetSetStatusCallbackW(handle, nullptr);
      connection->terminated().Signal();
    }
    return;
  }
  if (status == INTERNET_STATUS_REQUEST_COMPLETE && !current_request)
    return;  // A request of this download that was already given up.
  self->OnStatus(handle, status, info, info_length);
}

void Wininet::OnStatus(HINTERNET handle,
                       DWORD status,
                       LPVOID info,
                       DWORD length) {
  switch (status) {
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      if (handle == request_)
        request_connected_ = true;
      // Wine passes narrow text here even to the wide callback.
      if (info && length) {
        const char* text = static_cast<const char*>(info);
        if (length >= 2 && text[1] == '\0') {
          observer_->OnConnected(base::WideToUTF8(std::wstring(
              static_cast<const wchar_t*>(info),
              wcsnlen(static_cast<const wchar_t*>(info), length / 2))));
        } else {
          observer_->OnConnected(std::string(text, strnlen(text, length)));
        }
      }
      break;
    case INTERNET_STATUS_REDIRECT:
      if (info)
        OnRedirectStatus(static_cast<const wchar_t*>(info));
      break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
      OnRequestComplete(*static_cast<INTERNET_ASYNC_RESULT*>(info));
      break;
  }
}

void Wininet::OnRedirectStatus(const std::wstring& url) {
  // Automatic redirects are off; a redirect that slips by anyway must not
  // leave the allow-list. The handles are closed on this download's own
  // thread, never here.
  CheckRedirect(url);
}

bool Wininet::CheckRedirect(const std::wstring& url) {
  LOG(INFO) << "Redirect occured";
  observer_->OnRedirect(url);
  WininetUrl parts;
  if (!CrackWininetUrl(url, &parts)) {
    PostFailure("Failed to parse redirect URL");
  } else if (!IsAllowedDomain(parts.host, allowed_domains_)) {
    PostFailure("Attempting to redirect to a disallowed domain: " +
                base::WideToUTF8(parts.host));
  } else {
    return true;
  }
  return false;
}

void Wininet::PostToSelf(void (Wininet::*method)()) {
  task_runner_->PostTask(FROM_HERE, base::Bind(method, weak_this_));
}

void Wininet::PostFailure(const std::string& reason) {
  task_runner_->PostTask(FROM_HERE,
                         base::Bind(&Wininet::Fail, weak_this_, reason));
}

void Wininet::OnRequestComplete(const INTERNET_ASYNC_RESULT& result) {
  // A query of what has arrived that succeeds gives its count as the
  // "error".
  const bool query = state_ == STATE_RECEIVING && !connection_data_->reading();
  const DWORD error =
      query && result.dwResult ? 0 : NormalizeError(result.dwError);
  observer_->OnWininetError(error);
  if (error == 0) {
    VLOG(1) << "Handling request completion";
    if (state_ == STATE_REQUEST_SENT) {
      if (HandleInitialCompletion())
        ReadBody();
    } else if (state_ == STATE_RECEIVING) {
      // A read that completes without bytes ends the body. Wine also
      // reports none for a read that completed before InternetReadFile
      // returned (it clears the count after queuing the read): reading on
      // would leave that read's bytes out of the body, while ending here
      // resumes at its first byte. A query that completes means bytes
      // have arrived.
      if (connection_data_->reading() && *connection_data_->last_read() == 0)
        OnBodyEnd();
      else
        ReadBody();
    }
  } else if (IsConnectivityError(error)) {
    LOG(WARNING) << "Request completed with an error "
                    "indicating connectivity issues: "
                 << error;
    *connection_data_->last_read() = 0;
    if (state_ == STATE_RECEIVING) {
      OnTransferInterrupted(BodyInterruption(error));
    } else {
      CheckRetriesAndResume("WinINet error " + std::to_string(error), false);
    }
  } else {
    PostFailure("Request completed with an unexpected WinINet error " +
                std::to_string(error));
  }
}

bool Wininet::QueryHeader(DWORD query,
                          const wchar_t* name,
                          std::wstring* value) {
  value->clear();
  std::wstring buffer(name ? name : L"");
  buffer.resize(1024);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(request_, query, &buffer[0], &size, nullptr)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
      return false;
    buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
    if (name)
      buffer.replace(0, wcslen(name), name);
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request_, query, &buffer[0], &size, nullptr))
      return false;
  }
  value->assign(buffer.c_str(), size / sizeof(wchar_t));
  return true;
}

bool Wininet::HandleInitialCompletion() {
  // WinINet takes a reply that is not HTTP for an HTTP/0.9 one: a status
  // line without a single header line. No server of ours answers that way.
  std::wstring raw;
  DWORD status = 0;
  DWORD size = sizeof(status);
  size_t status_line_end = std::wstring::npos;
  if (QueryHeader(HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &raw))
    status_line_end = raw.find(L"\r\n");
  if (status_line_end == std::wstring::npos ||
      raw.find_first_not_of(L"\r\n", status_line_end) == std::wstring::npos ||
      !HttpQueryInfoW(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                      &status, &size, nullptr)) {
    LOG(ERROR) << "Could not obtain HTTP response code";
    if (!body_.empty() && !request_connected_) {
      // A connection that WinINet kept from an earlier answer, whose
      // surplus bytes were read in place of this answer: the server may
      // have the POST already.
      PostFailure(
          "the answer to the POST on a kept connection is not HTTP (bytes "
          "that an earlier answer left); the POST is not sent again");
      return false;
    }
    CheckRetriesAndResume("an answer that is not HTTP", false);
    return false;
  }
  observer_->OnHttpStatus(status);
  static const struct {
    const wchar_t* name;
    DWORD query;
  } kHeaders[] = {{L"Date", HTTP_QUERY_DATE},
                  {L"Server", HTTP_QUERY_SERVER},
                  {L"X-Served-By", HTTP_QUERY_CUSTOM}};
  for (const auto& header : kHeaders) {
    std::wstring value;
    QueryHeader(header.query, header.query == HTTP_QUERY_CUSTOM ? header.name
                                                                : nullptr,
                &value);
    observer_->OnHeader(header.name, value);
  }

  if (probing_end_ && !HandleEndProbeAnswer(status))
    return false;
  if (status == 200) {
    if (downloaded_bytes_ != 0) {
      // The server ignored the byte range, or the body changed since the
      // first answer (If-Range): the body starts again.
      LOG(WARNING) << "Resumed request answered with the whole body";
      if (!writer_->Restart()) {
        PostFailure("Could not restart the body");
        return false;
      }
      downloaded_bytes_ = 0;
    }
    RecordValidators();
    DWORD length = 0;
    size = sizeof(length);
    if (HttpQueryInfoW(request_,
                       HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                       &length, &size, nullptr)) {
      expected_size_ = length;
      response_end_ = length;
      LOG(INFO) << "Expected total size: " << length;
      task_runner_->PostTask(
          FROM_HERE,
          base::Bind(&Wininet::NotifyTotalProgress, weak_this_, length));
    } else {
      expected_size_ = 0;
      LOG(WARNING) << "Could not get Content-Length from response";
    }
  } else if (status == 206) {
    const std::string fault = CheckPartialAnswer();
    if (!fault.empty()) {
      // Its bytes may belong elsewhere or to another version of the body:
      // none of them is kept, and the next request asks for all of it.
      LOG(ERROR) << "The server's partial answer is refused: " << fault;
      if (!writer_->Restart()) {
        PostFailure("Could not restart the body");
        return false;
      }
      downloaded_bytes_ = 0;
      CheckRetriesAndResume(fault, false);
      return false;
    }
  } else if (IsRedirectStatus(status)) {
    return HandleRedirect(status);
  } else if (status == 407) {
    LOG(INFO) << "proxy authentication request";
    PostToSelf(&Wininet::RequestProxyLogin);
    return false;
  } else if (status == 502 || status == 503 || status == 504) {
    LOG(WARNING) << "Request completed with a " << status << " error";
    CheckRetriesAndResume("HTTP status " + std::to_string(status), false);
    return false;
  } else {
    PostFailure("Request completed with an unexpected HTTP status " +
                std::to_string(status));
    return false;
  }
  // The retry count stays: only new bytes show that the server recovered.
  SetState(STATE_RECEIVING);
  return true;
}

bool Wininet::HandleEndProbeAnswer(DWORD status) {
  const std::string end =
      "a body of unknown length after " +
      std::to_string(downloaded_bytes_.load()) + " bytes: ";
  const std::string unconfirmed =
      "the body may have ended without its last chunk, the server did not "
      "confirm its end (" + end;
  if (status == 206) {
    // Its checks decide whether the rest is the same version.
    LOG(WARNING) << end << "the server has more; it was cut";
    probing_end_ = false;
    return true;
  }
  if (IsRedirectStatus(status) || status == 407 || status == 502 ||
      status == 503 || status == 504) {
    return true;  // Asked again once these are dealt with.
  }
  if (status != 416) {
    PostFailure(unconfirmed + "HTTP status " + std::to_string(status) +
                " to the request for what follows)");
    return false;
  }
  const std::string fault = CheckUnsatisfiedRange();
  if (!fault.empty()) {
    PostFailure(unconfirmed + fault + ")");
    return false;
  }
  LOG(INFO) << end << "the server confirmed its end";
  probing_end_ = false;
  expected_size_ = downloaded_bytes_.load();
  task_runner_->PostTask(FROM_HERE,
                         base::Bind(&Wininet::NotifyTotalProgress, weak_this_,
                                    expected_size_.load()));
  PostToSelf(&Wininet::OnDownloadCompleted);
  return false;
}

std::string Wininet::CheckUnsatisfiedRange() {
  // "bytes */<total>" with the total of what arrived, of the same version
  // when the answer names one.
  std::wstring range;
  unsigned long total = 0;
  int end = 0;
  if (!QueryHeader(HTTP_QUERY_CONTENT_RANGE, nullptr, &range))
    return "a 416 answer without Content-Range";
  if (swscanf(range.c_str(), L"bytes */%lu%n", &total, &end) != 1 ||
      static_cast<size_t>(end) != range.size() ||
      total != downloaded_bytes_) {
    return "a 416 answer with Content-Range \"" + base::WideToUTF8(range) +
           "\"";
  }
  const bool by_etag = !etag_.empty();
  std::wstring validator;
  if (QueryHeader(by_etag ? HTTP_QUERY_ETAG : HTTP_QUERY_LAST_MODIFIED,
                  nullptr, &validator) &&
      validator != (by_etag ? etag_ : last_modified_)) {
    return "a 416 answer of another version: " + base::WideToUTF8(validator);
  }
  return std::string();
}

void Wininet::RecordValidators() {
  QueryHeader(HTTP_QUERY_ETAG, nullptr, &etag_);
  QueryHeader(HTTP_QUERY_LAST_MODIFIED, nullptr, &last_modified_);
  // A weak ETag cannot validate a range, and a value that could end the
  // header line is not sent back.
  if (etag_.compare(0, 2, L"W/") == 0 || !IsHeaderValue(etag_))
    etag_.clear();
  if (!IsHeaderValue(last_modified_))
    last_modified_.clear();
}

std::string Wininet::CheckPartialAnswer() {
  // "bytes <first>-<last>/<total>" from the byte asked for, of the body
  // that the first answer announced.
  std::wstring range;
  if (!QueryHeader(HTTP_QUERY_CONTENT_RANGE, nullptr, &range))
    return "a partial answer without Content-Range";
  const std::string text = "Content-Range \"" + base::WideToUTF8(range) + "\"";
  unsigned long first = 0, last = 0, total = 0;
  int end = 0;
  if (swscanf(range.c_str(), L"bytes %lu-%lu/%lu%n", &first, &last, &total,
              &end) != 3 ||
      static_cast<size_t>(end) != range.size() || first > last ||
      last >= total) {
    return "a partial answer with an invalid " + text;
  }
  if (first != downloaded_bytes_) {
    return "a partial answer at the wrong offset: " + text + " for byte " +
           std::to_string(downloaded_bytes_.load());
  }
  // A body of unknown length learns its length here.
  if (expected_size_ != 0 && total != expected_size_) {
    return "a partial answer of another length: " + text + " for " +
           std::to_string(expected_size_.load()) + " bytes";
  }
  DWORD length = 0;
  DWORD size = sizeof(length);
  if (HttpQueryInfoW(request_, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                     &length, &size, nullptr) &&
      length != last - first + 1) {
    return "a partial answer whose body is not its range: " + text +
           " with Content-Length " + std::to_string(length);
  }
  // The same version only when the validator of the first answer comes
  // back unchanged: a missing one proves nothing.
  const bool by_etag = !etag_.empty();
  std::wstring validator;
  QueryHeader(by_etag ? HTTP_QUERY_ETAG : HTTP_QUERY_LAST_MODIFIED, nullptr,
              &validator);
  const std::wstring& expected = by_etag ? etag_ : last_modified_;
  if (validator != expected) {
    return std::string("a partial answer of another version: ") +
           (by_etag ? "ETag " : "Last-Modified ") +
           (validator.empty() ? "missing" : base::WideToUTF8(validator)) +
           " after " + base::WideToUTF8(expected);
  }
  response_end_ = last + 1;
  if (expected_size_ == 0) {
    expected_size_ = total;
    task_runner_->PostTask(
        FROM_HERE,
        base::Bind(&Wininet::NotifyTotalProgress, weak_this_,
                   static_cast<uint32_t>(total)));
  }
  return std::string();
}

bool Wininet::HandleRedirect(DWORD status) {
  std::wstring location;
  if (!QueryHeader(HTTP_QUERY_LOCATION, nullptr, &location) ||
      location.empty()) {
    PostFailure("A redirect without a location");
    return false;
  }
  std::wstring target = ResolveRedirectUrl(url_parts_, location);
  if (CheckRedirect(target)) {
    task_runner_->PostTask(
        FROM_HERE, base::Bind(&Wininet::FollowRedirect, weak_this_, target));
  }
  return false;
}

bool Wininet::TakeBytes(DWORD count) {
  const base::TimeTicks now = base::TimeTicks::Now();
  read_size_.OnRead(count, now - read_started_);
  if (response_end_ && downloaded_bytes_ + count > response_end_) {
    PostFailure("the body is longer than announced: more than " +
                std::to_string(response_end_) + " bytes");
    return false;
  }
  if (!writer_->Write(connection_data_->buffer(count), count)) {
    PostFailure(writer_->failure());
    return false;
  }
  downloaded_bytes_ += count;
  window_bytes_ += count;
  if (downloaded_bytes_ > furthest_bytes_) {
    response_new_bytes_ += downloaded_bytes_ - furthest_bytes_;
    furthest_bytes_ = downloaded_bytes_;
    response_brought_data_ = true;
    // A trickle brings new bytes too: only a window's worth shows that
    // the server recovered.
    if (response_new_bytes_ >= limits_.stall_bytes)
      retry_count_ = 0;
  }
  VLOG(2) << "Downloaded size: " << downloaded_bytes_;
  // One progress task at a time, and at most one per interval: it reports
  // the count of when it runs. Under Wine a posted task costs about as much
  // as writing a megabyte of the body.
  if (now - last_progress_post_ >=
          base::TimeDelta::FromMilliseconds(kProgressIntervalMs) &&
      !progress_posted_.exchange(true)) {
    last_progress_post_ = now;
    task_runner_->PostTask(
        FROM_HERE, base::Bind(&Wininet::NotifyCurrentProgress, weak_this_));
  }
  return true;
}

void Wininet::ReadBody() {
  // The lock is held: the completion of a pending operation waits for it.
  DWORD& last_read = *connection_data_->last_read();
  DWORD& available = *connection_data_->available();
  for (;;) {
    if (last_read > 0) {
      const DWORD count = last_read;
      last_read = 0;
      // A large read that waited for the link: the link may be slowing.
      if (base::TimeTicks::Now() - read_started_ >
          base::TimeDelta::FromMilliseconds(WininetReadSize::kFastReadMs)) {
        large_reads_ = false;
        backlog_bytes_ = 0;
      }
      if (!TakeBytes(count))
        return;
    }
    // An asynchronous read completes only once its buffer is full, and
    // what it holds is lost when its request is closed. So a read asks for
    // no more than has arrived (a query completes when something has),
    // except while the body keeps arriving faster than such reads take it:
    // then large reads keep up with the link, each filled within a few
    // milliseconds, and the first one that takes longer goes back to
    // asking. A link that stops dead during a large read loses what that
    // read held (a few milliseconds of that link), fetched again after the
    // resume.
    DWORD size = read_size_.size();
    if (!large_reads_) {
      connection_data_->set_pending(true);
      connection_data_->set_reading(false);
      available = 0;
      if (!InternetQueryDataAvailable(request_, &available, 0, 0)) {
        const DWORD error = NormalizeError(GetLastError());
        if (error == ERROR_IO_PENDING) {
          // Nothing was waiting: the reads keep up with the link.
          backlog_bytes_ = 0;
          return;
        }
        connection_data_->set_pending(false);
        OnReadError(error);
        return;
      }
      // Nothing available is the end of the body, which a read confirms.
      if (available)
        size = std::min(available, size);
      backlog_bytes_ += available;
      large_reads_ = backlog_bytes_ >= kLargeReadsAfter;
    }
    connection_data_->set_pending(true);
    connection_data_->set_reading(true);
    read_started_ = base::TimeTicks::Now();
    BOOL done =
        read_file_(request_, connection_data_->buffer(size), size, &last_read);
    DWORD error = done ? 0 : NormalizeError(GetLastError());
    if (error == ERROR_IO_PENDING) {
      VLOG(2) << "More data pending";
      return;
    }
    connection_data_->set_pending(false);
    if (!done) {
      last_read = 0;
      OnReadError(error);
      return;
    }
    if (last_read == 0) {
      OnBodyEnd();
      return;
    }
  }
}

void Wininet::OnReadError(DWORD error) {
  if (IsReadInterruption(error)) {
    LOG(WARNING) << "Download interrupted by loss of connectivity: " << error;
    OnTransferInterrupted(BodyInterruption(error));
  } else {
    PostFailure("Download interrupted by WinINet error " +
                std::to_string(error));
  }
}

void Wininet::OnBodyEnd() {
  LOG(INFO) << "Done reading from Internet";
  if (downloaded_bytes_ < expected_size_) {
    LOG(WARNING) << "Download completed, but we are below response size";
    OnTransferInterrupted("the body ended after " +
                          std::to_string(downloaded_bytes_.load()) + " of " +
                          std::to_string(expected_size_.load()) + " bytes");
  } else if (expected_size_ == 0 && downloaded_bytes_ > 0) {
    // Under Wine a chunked body cut short ends like a whole one: the
    // server is asked for what follows, with the first answer's
    // validator, which tells a whole body (416) from a cut one (206).
    const std::string end =
        "a body of unknown length ended after " +
        std::to_string(downloaded_bytes_.load()) + " bytes";
    if (body_.empty() && (!etag_.empty() || !last_modified_.empty())) {
      LOG(INFO) << end << "; asking the server whether it is whole";
      probing_end_ = true;
      PostToSelf(&Wininet::Resume);
    } else {
      LOG(WARNING) << end << "; its end cannot be confirmed "
                   << (body_.empty() ? "without a validator"
                                     : "in the reply to a POST");
      PostToSelf(&Wininet::OnDownloadCompleted);
    }
  } else {
    PostToSelf(&Wininet::OnDownloadCompleted);
  }
}

void Wininet::OnTransferInterrupted(const std::string& problem) {
  if (!body_.empty()) {
    // The server has the POST already.
    PostFailure("The reply to the POST was cut short (" + problem +
                "); the POST is not sent again");
  } else if (response_brought_data_) {
    LOG(INFO) << "Resuming at once after " << problem;
    PostToSelf(&Wininet::Resume);
  } else {
    // The first such answer after progress is asked again at once: a read
    // whose count Wine lost looks the same.
    CheckRetriesAndResume(problem, retry_count_ == 0);
  }
}

void Wininet::CheckRetriesAndResume(const std::string& problem,
                                    bool at_once) {
  if (retry_count_ > 1)
    PostToSelf(&Wininet::NotifyStalled);
  if (retry_count_ > max_retries_) {
    PostFailure("Exceded maximum amount of retries; the last failure: " +
                problem);
    return;
  }
  LOG(WARNING) << "Retrying " << retry_count_.load() << " of " << max_retries_
               << " after " << problem;
  ++retry_count_;
  task_runner_->PostDelayedTask(FROM_HERE,
                                base::Bind(&Wininet::Resume, weak_this_),
                                at_once ? base::TimeDelta() : retry_delay_);
}

void Wininet::Resume() {
  if (!IsActive())
    return;
  observer_->OnChunkEnd(downloaded_bytes_);
  CloseRequest();
  LOG(INFO) << "Attempting download resume";
  std::wstring headers;
  if (!MakeRangeHeader(&headers)) {
    Fail("Could not restart the body");
    return;
  }
  if (!CrackWininetUrl(url_, &url_parts_)) {
    Fail("Could not parse URL " + std::to_string(GetLastError()));
    return;
  }
  observer_->OnRetry(retry_count_.load());
  // Set before sending: the completion may arrive on another thread at once.
  SetState(STATE_REQUEST_SENT);
  if (!OpenRequest(headers))
    Fail("Could not resume downloading");
}

void Wininet::FollowRedirect(const std::wstring& url) {
  if (!IsActive())
    return;
  if (++redirect_count_ > kMaxRedirects) {
    Fail("Too many redirects");
    return;
  }
  CloseRequest();
  InternetCloseHandle(connection_);
  url_ = url;
  if (!CrackWininetUrl(url_, &url_parts_)) {
    connection_ = nullptr;
    Fail("Failed to parse redirect URL");
    return;
  }
  connection_ = InternetConnectW(internet_, url_parts_.host.c_str(),
                                 url_parts_.port, nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0,
                                 connection_data_->id());
  if (!connection_) {
    Fail("Could not start session " + std::to_string(GetLastError()));
    return;
  }
  SetTimeouts();
  std::wstring headers;
  if (!MakeRangeHeader(&headers)) {
    Fail("Could not restart the body");
    return;
  }
  SetState(STATE_REQUEST_SENT);
  if (!OpenRequest(headers))
    Fail("Could not send the redirected request");
}

void Wininet::RequestProxyLogin() {
  if (!IsActive())
    return;
  ui_handler_->RunUICallbackAndPostReply(
      base::Bind(&RunProxyDialog, request_),
      base::Bind(&Wininet::OnProxyLoginResult, weak_this_));
}

void Wininet::OnProxyLoginResult(int result) {
  if (!IsActive())
    return;
  if (result == 0 || result == ERROR_CANCELLED) {
    Fail("The user cancelled the prompt for proxy credentials");
  } else if (result == ERROR_INTERNET_FORCE_RETRY) {
    LOG(INFO) << "Logged in to proxy - resuming download";
    Resume();
  } else {
    Fail("Failed to obtain credentials for proxy");
  }
}

void Wininet::Fail(const std::string& reason) {
  if (!IsActive())
    return;
  failure_ = reason;
  LOG(ERROR) << "Download failed: " << reason;
  CloseConnection();
  SetState(STATE_FAILED);
  if (!done_.is_null())
    done_.Run();
}

void Wininet::OnDownloadCompleted() {
  if (!IsActive())
    return;
  retry_count_ = 0;
  CloseConnection();
  LOG(INFO) << "Download completed";
  SetState(STATE_COMPLETED);
  // The last bytes may have come after the last progress task.
  NotifyCurrentProgress();
  if (!done_.is_null())
    done_.Run();
}

void Wininet::CheckStall(int number) {
  if (number != request_number_ || !IsActive())
    return;
  uint32_t bytes = 0;
  bool answered = false;
  {
    base::AutoLock hold(connection_data_->lock());
    bytes = window_bytes_.exchange(0);
    answered = state_ == STATE_RECEIVING;
    // Nothing pending: this request has ended already and what follows it
    // was posted.
    if (!connection_data_->pending() ||
        connection_data_->request() != request_) {
      return;
    }
    if (answered && bytes >= limits_.stall_bytes) {
      task_runner_->PostDelayedTask(
          FROM_HERE, base::Bind(&Wininet::CheckStall, weak_this_, number),
          limits_.stall_window);
      return;
    }
    // The completion of what is pending is ignored from now on; every byte
    // that arrived before was written already, unless a large read holds
    // some.
    connection_data_->set_request(nullptr);
    connection_data_->AbandonPending();
  }
  const std::string window =
      std::to_string(limits_.stall_window.InMilliseconds()) + " ms";
  const std::string problem =
      answered ? "the body stalled: " + std::to_string(bytes) +
                     " bytes in " + window + ", fewer than " +
                     std::to_string(limits_.stall_bytes)
               : "no answer within " + window;
  LOG(WARNING) << "Stalled: " << problem;
  NotifyCurrentProgress();
  NotifyStalled();
  if (answered && !body_.empty()) {
    Fail("The reply to the POST stalled (" + problem +
         "); the POST is not sent again");
    return;
  }
  CheckRetriesAndResume(problem, false);
}

void Wininet::OnWholeLimitReached() {
  Fail("the download did not end within " +
       std::to_string(limits_.whole.InMilliseconds()) + " ms");
}

void Wininet::NotifyTotalProgress(uint32_t total) {
  if (delegate_)
    delegate_->SetTotalProgress(static_cast<int>(total));
}

void Wininet::NotifyCurrentProgress() {
  progress_posted_ = false;
  if (delegate_)
    delegate_->SetCurrentProgress(static_cast<int>(downloaded_bytes_.load()));
}

void Wininet::NotifyStalled() {
  if (delegate_)
    delegate_->NotifyStalled();
}

void Wininet::CloseRequest() {
  if (request_) {
    {
      base::AutoLock hold(connection_data_->lock());
      connection_data_->set_request(nullptr);
    }
    InternetCloseHandle(request_);
    request_ = nullptr;
  }
}

void Wininet::CloseConnection() {
  if (!internet_)
    return;
  LOG(INFO) << "Closing download session";
  // Nothing posted for this download may run after it was closed.
  weak_factory_.InvalidateWeakPtrs();
  {
    // Waits for a callback that is working with this object to finish.
    base::AutoLock hold(connection_data_->lock());
    connection_data_->set_closing();
    if (!connection_data_->pending())
      connection_data_->terminated().Signal();
  }
  if (observer_)
    observer_->OnChunkEnd(downloaded_bytes_);
  if (writer_)
    writer_->Close();
  if (request_) {
    InternetCloseHandle(request_);
    request_ = nullptr;
  }
  if (connection_) {
    InternetCloseHandle(connection_);
    connection_ = nullptr;
    if (termination_thread_)
      termination_thread_->Join();
    termination_thread_ = std::make_unique<WininetTerminationThread>(
        internet_, &connection_data_->terminated(),
        base::Bind(&Connection::Unregister, connection_data_.get()));
    if (!termination_thread_->Start()) {
      termination_thread_.reset();
      InternetCloseHandle(internet_);
      connection_data_->Unregister();
    }
  } else {
    InternetCloseHandle(internet_);
    connection_data_->Unregister();
  }
  internet_ = nullptr;
  connection_data_ = nullptr;
}

void Wininet::SetState(State state) {
  state_ = state;
  LOG(INFO) << "Downloader state: " << static_cast<int>(state);
}

bool Wininet::IsActive() const {
  return state_ == STATE_REQUEST_SENT || state_ == STATE_RECEIVING;
}

}  // namespace installer
}  // namespace brivo
