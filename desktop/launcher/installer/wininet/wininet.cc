#include "desktop/launcher/installer/wininet/wininet.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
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
#include "desktop/common/download/content_range.h"
#include "desktop/common/download/host_allow_list.h"
#include "desktop/common/download/internet_errors.h"
#include "desktop/common/download/request_socket.h"
#include "desktop/common/download/resume_request.h"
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
  // The socket of the connection that the download's requests made last.
  download::RequestSocket& socket() { return socket_; }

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
  download::RequestSocket socket_;
  base::WaitableEvent terminated_;
};

namespace {

constexpr int kProgressIntervalMs = 100;

#if defined(INSTALLER_TEST_SEAMS)
int g_wininet_time_scale_for_testing = 1;
ScopedWininetReadFileForTesting::ReadFileFunction
    g_wininet_read_file_for_testing = nullptr;
#endif

// The limits of a downloader made now.
Wininet::Limits ForThisBuild(Wininet::Limits limits) {
#if defined(INSTALLER_TEST_SEAMS)
  const int divisor = g_wininet_time_scale_for_testing;
  for (std::chrono::milliseconds* duration :
       {&limits.connect_timeout, &limits.receive_timeout, &limits.retry_delay,
        &limits.stall_window, &limits.progress_window, &limits.whole}) {
    *duration /= divisor;
  }
#endif
  return limits;
}

BOOL ReadInternetFile(HINTERNET request,
                      LPVOID buffer,
                      DWORD size,
                      LPDWORD read) {
#if defined(INSTALLER_TEST_SEAMS)
  if (g_wininet_read_file_for_testing)
    return g_wininet_read_file_for_testing(request, buffer, size, read);
#endif
  return InternetReadFile(request, buffer, size, read);
}

// The time that the download rules count in.
std::chrono::milliseconds Now() {
  return std::chrono::milliseconds(
      (base::TimeTicks::Now() - base::TimeTicks()).InMilliseconds());
}

base::TimeDelta ToTimeDelta(std::chrono::milliseconds duration) {
  return base::TimeDelta::FromMilliseconds(duration.count());
}

std::string Milliseconds(std::chrono::milliseconds duration) {
  return std::to_string(duration.count()) + " ms";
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

// The progress delegate's counts are ints; bodies are bounded far below.
int ProgressCount(uint64_t bytes) {
  return static_cast<int>(
      std::min<uint64_t>(bytes, std::numeric_limits<int>::max()));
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
                 PackageFetcherDelegate* delegate,
                 const Limits& limits)
    : limits_(ForThisBuild(limits)),
      stall_(limits_.stall_window, limits_.stall_bytes),
      progress_(limits_.progress_window, limits_.progress_bytes),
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
  body_bound_ = limits_.max_body_bytes;
  if (writer_->size_limit())
    body_bound_ = std::min(body_bound_, writer_->size_limit());

  if (!CrackWininetUrl(url_, &url_parts_)) {
    LOG(ERROR) << "Could not parse URL " << GetLastError();
    return false;
  }
  if (!download::IsHostAllowed(url_parts_.host, allowed_domains_)) {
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
  internet_.Set(InternetOpenW(user_agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                              nullptr, nullptr, INTERNET_FLAG_ASYNC));
  if (!internet_.IsValid()) {
    LOG(ERROR) << "Could not open internet " << GetLastError();
    return false;
  }
  InternetSetStatusCallbackW(internet_.Get(), &Wininet::StatusCallback);
  connection_data_ = new Connection(this, body_);
  weak_this_ = weak_factory_.GetWeakPtr();
  if (limits_.whole.count()) {
    task_runner_->PostDelayedTask(
        FROM_HERE, base::Bind(&Wininet::OnWholeLimitReached, weak_this_),
        ToTimeDelta(limits_.whole));
  }
  progress_.Start(Now());
  if (limits_.progress_window.count()) {
    task_runner_->PostDelayedTask(
        FROM_HERE, base::Bind(&Wininet::CheckProgress, weak_this_),
        ToTimeDelta(limits_.progress_window));
  }

  connection_.Set(InternetConnectW(internet_.Get(), url_parts_.host.c_str(),
                                   url_parts_.port, nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0,
                                   connection_data_->id()));
  if (!connection_.IsValid()) {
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
      connection_.Get(), post ? L"POST" : L"GET", url_parts_.path.c_str(),
      L"HTTP/1.1", nullptr, nullptr, flags, connection_data_->id());
  if (!request) {
    LOG(ERROR) << "Could not open Request " << GetLastError();
    return false;
  }
  {
    base::AutoLock hold(connection_data_->lock());
    request_.Set(request);
    connection_data_->set_request(request);
    connection_data_->set_pending(true);
    response_brought_data_ = false;
    response_new_bytes_ = 0;
    response_end_ = 0;
    request_connected_ = false;
    request_delivered_ = false;
    large_reads_ = false;
    backlog_bytes_ = 0;
    stall_.StartRequest(Now());
  }
  task_runner_->PostDelayedTask(
      FROM_HERE, base::Bind(&Wininet::CheckStall, weak_this_, ++request_number_),
      ToTimeDelta(limits_.stall_window));
  LOG(INFO) << (post ? "Sending POST request" : "Sending GET request");
  // Every request has a connection of its own, which ends with it (see
  // RequestSocket): the server need not keep it.
  static const wchar_t kConnectionClose[] = L"Connection: close";
  HttpAddRequestHeadersW(request, kConnectionClose,
                         static_cast<DWORD>(-1),
                         HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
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
  DWORD connect_ms = static_cast<DWORD>(limits_.connect_timeout.count());
  DWORD receive_ms = static_cast<DWORD>(limits_.receive_timeout.count());
  InternetSetOptionW(connection_.Get(), INTERNET_OPTION_CONNECT_TIMEOUT,
                     &connect_ms, sizeof(connect_ms));
  InternetSetOptionW(connection_.Get(), INTERNET_OPTION_RECEIVE_TIMEOUT,
                     &receive_ms, sizeof(receive_ms));
  InternetSetOptionW(connection_.Get(), INTERNET_OPTION_SEND_TIMEOUT,
                     &receive_ms, sizeof(receive_ms));
}

bool Wininet::MakeRangeHeader(std::wstring* header) {
  header->clear();
  if (downloaded_bytes_ == 0)
    return true;
  // The rest of the same version of the body, or else the whole new one.
  // Without a validator that can prove the version, the body starts again.
  const std::wstring validator =
      download::ResumeValidator(etag_, last_modified_);
  if (validator.empty()) {
    LOG(WARNING) << "No validator to resume with: the body starts again";
    if (!writer_->Restart())
      return false;
    downloaded_bytes_ = 0;
    return true;
  }
  *header = download::ResumeHeaders(downloaded_bytes_, validator);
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
  if (!current_request &&
      (status == INTERNET_STATUS_REQUEST_COMPLETE ||
       status == INTERNET_STATUS_REQUEST_SENT)) {
    return;  // A request of this download that was already given up.
  }
  self->OnStatus(handle, status, info, info_length);
}

void Wininet::OnStatus(HINTERNET handle,
                       DWORD status,
                       LPVOID info,
                       DWORD length) {
  const bool current = handle == connection_data_->request();
  switch (status) {
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
      if (current)
        connection_data_->socket().OnConnecting();
      break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      if (current)
        request_connected_ = true;
      if (info && length) {
        const std::string address =
            download::RequestSocket::ConnectedAddress(info, length);
        if (current)
          connection_data_->socket().OnConnected(address);
        observer_->OnConnected(address);
      }
      break;
    case INTERNET_STATUS_REQUEST_SENT:
      // The server may act on the request from now on.
      request_delivered_ = true;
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
  } else if (!download::IsHostAllowed(parts.host, allowed_domains_)) {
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
      query && result.dwResult ? 0 : download::ToInternetError(result.dwError);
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
  } else if (download::IsRetriedRequestError(error)) {
    LOG(WARNING) << "Request completed with an error "
                    "indicating connectivity issues: "
                 << error;
    *connection_data_->last_read() = 0;
    if (state_ == STATE_RECEIVING)
      OnTransferInterrupted(BodyInterruption(error));
    else
      OnRequestFailed("WinINet error " + std::to_string(error));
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
  if (!HttpQueryInfoW(request_.Get(), query, &buffer[0], &size, nullptr)) {
    // Bounded like the headers they come from.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size / sizeof(wchar_t) > limits_.max_header_bytes) {
      return false;
    }
    buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
    if (name)
      buffer.replace(0, wcslen(name), name);
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request_.Get(), query, &buffer[0], &size, nullptr))
      return false;
  }
  value->assign(buffer.c_str(), size / sizeof(wchar_t));
  return true;
}

std::string Wininet::CheckHeaderSize() {
  // The size alone: headers past the bound are never copied.
  DWORD size = 0;
  if (HttpQueryInfoW(request_.Get(), HTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                     &size, nullptr) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      size / sizeof(wchar_t) <= limits_.max_header_bytes) {
    return std::string();
  }
  return "the answer's headers hold " + std::to_string(size / sizeof(wchar_t)) +
         " bytes, more than their bound of " +
         std::to_string(limits_.max_header_bytes);
}

bool Wininet::IsHttpAnswer(DWORD* status) {
  // WinINet takes a reply that is not HTTP for an HTTP/0.9 one: a status
  // line without a single header line. No server of ours answers that way.
  std::wstring raw;
  size_t status_line_end = std::wstring::npos;
  if (QueryHeader(HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &raw))
    status_line_end = raw.find(L"\r\n");
  DWORD size = sizeof(*status);
  return status_line_end != std::wstring::npos &&
         raw.find_first_not_of(L"\r\n", status_line_end) !=
             std::wstring::npos &&
         HttpQueryInfoW(request_.Get(),
                        HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status,
                        &size, nullptr);
}

bool Wininet::HandleInitialCompletion() {
  const std::string oversized = CheckHeaderSize();
  if (!oversized.empty()) {
    PostFailure("Request completed with " + oversized);
    return false;
  }
  DWORD status = 0;
  if (!IsHttpAnswer(&status)) {
    LOG(ERROR) << "Could not obtain HTTP response code";
    if (!body_.empty() && !request_connected_) {
      // A connection that WinINet kept from an earlier answer, whose
      // surplus bytes were read in place of this answer: the server may
      // have the POST already.
      PostFailure(
          "the answer to the POST on a kept connection is not HTTP (bytes "
          "that an earlier answer left); the POST is not sent again");
    } else {
      OnRequestFailed("an answer that is not HTTP");
    }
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
    if (!TakeAnnouncedLength())
      return false;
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
    // The server declined the request: even a POST is sent again.
    LOG(WARNING) << "Request completed with a " << status << " error";
    CheckRetriesAndResume("HTTP status " + std::to_string(status), false);
    return false;
  } else {
    PostFailure("Request completed with an unexpected HTTP status " +
                std::to_string(status));
    return false;
  }
  // The retry count stays: only new bytes show that the server recovered.
  stall_.OnAnswer();
  SetState(STATE_RECEIVING);
  return true;
}

bool Wininet::TakeAnnouncedLength() {
  std::wstring text;
  if (!QueryHeader(HTTP_QUERY_CONTENT_LENGTH, nullptr, &text)) {
    expected_size_ = 0;
    LOG(WARNING) << "Could not get Content-Length from response";
    return true;
  }
  uint64_t length = 0;
  if (!download::ParseContentLength(text, &length)) {
    PostFailure("Request completed with an invalid Content-Length \"" +
                base::WideToUTF8(text) + "\"");
    return false;
  }
  if (length > body_bound_) {
    PostFailure("The answer announces " + std::to_string(length) +
                " bytes, more than the body's bound of " +
                std::to_string(body_bound_) + " bytes");
    return false;
  }
  expected_size_ = length;
  response_end_ = length;
  LOG(INFO) << "Expected total size: " << length;
  task_runner_->PostTask(
      FROM_HERE, base::Bind(&Wininet::NotifyTotalProgress, weak_this_, length));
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
  uint64_t total = 0;
  if (!QueryHeader(HTTP_QUERY_CONTENT_RANGE, nullptr, &range))
    return "a 416 answer without Content-Range";
  if (!download::ParseUnsatisfiedRange(range, &total) ||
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
  // Only validators that a resume can send back and that prove a version.
  if (download::ResumeValidator(etag_, std::wstring()).empty())
    etag_.clear();
  if (!download::IsPlainHeaderValue(last_modified_))
    last_modified_.clear();
}

std::string Wininet::CheckPartialAnswer() {
  // "bytes <first>-<last>/<total>" from the byte asked for, of the body
  // that the first answer announced.
  std::wstring range;
  if (!QueryHeader(HTTP_QUERY_CONTENT_RANGE, nullptr, &range))
    return "a partial answer without Content-Range";
  const std::string text = "Content-Range \"" + base::WideToUTF8(range) + "\"";
  download::ContentRange parsed;
  if (!download::ParseContentRange(range, &parsed))
    return "a partial answer with an invalid " + text;
  if (parsed.first != downloaded_bytes_) {
    return "a partial answer at the wrong offset: " + text + " for byte " +
           std::to_string(downloaded_bytes_.load());
  }
  // A body of unknown length learns its length here.
  if (expected_size_ != 0 && parsed.total != expected_size_) {
    return "a partial answer of another length: " + text + " for " +
           std::to_string(expected_size_.load()) + " bytes";
  }
  if (parsed.total > body_bound_) {
    return "a partial answer of a body longer than its bound of " +
           std::to_string(body_bound_) + " bytes: " + text;
  }
  std::wstring length_text;
  uint64_t length = 0;
  if (QueryHeader(HTTP_QUERY_CONTENT_LENGTH, nullptr, &length_text) &&
      (!download::ParseContentLength(length_text, &length) ||
       length != parsed.last - parsed.first + 1)) {
    return "a partial answer whose body is not its range: " + text +
           " with Content-Length \"" + base::WideToUTF8(length_text) + "\"";
  }
  const std::string version = CheckVersion("a partial answer");
  if (!version.empty())
    return version;
  response_end_ = parsed.last + 1;
  if (expected_size_ == 0) {
    expected_size_ = parsed.total;
    task_runner_->PostTask(FROM_HERE,
                           base::Bind(&Wininet::NotifyTotalProgress,
                                      weak_this_, parsed.total));
  }
  return std::string();
}

std::string Wininet::CheckVersion(const char* answer) {
  // The same version only when the validator of the first answer comes
  // back unchanged: a missing one proves nothing.
  const bool by_etag = !etag_.empty();
  std::wstring validator;
  QueryHeader(by_etag ? HTTP_QUERY_ETAG : HTTP_QUERY_LAST_MODIFIED, nullptr,
              &validator);
  const std::wstring& expected = by_etag ? etag_ : last_modified_;
  if (validator == expected)
    return std::string();
  return std::string(answer) + " of another version: " +
         (by_etag ? "ETag " : "Last-Modified ") +
         (validator.empty() ? "missing" : base::WideToUTF8(validator)) +
         " after " + base::WideToUTF8(expected);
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
  if (count > body_bound_ - downloaded_bytes_) {
    PostFailure("The body is longer than its bound of " +
                std::to_string(body_bound_) + " bytes");
    return false;
  }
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
  stall_.OnBytes(count);
  progress_.OnLength(downloaded_bytes_, Now());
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
      if (!InternetQueryDataAvailable(request_.Get(), &available, 0, 0)) {
        const DWORD error = download::ToInternetError(GetLastError());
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
    BOOL done = ReadInternetFile(request_.Get(),
                                 connection_data_->buffer(size), size,
                                 &last_read);
    DWORD error = done ? 0 : download::ToInternetError(GetLastError());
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
  if (download::IsBodyInterruption(error)) {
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

void Wininet::OnRequestFailed(const std::string& problem) {
  if (!body_.empty() && request_delivered_) {
    PostFailure("The POST reached the server, which gave no usable answer (" +
                problem + "); the POST is not sent again");
    return;
  }
  CheckRetriesAndResume(problem, false);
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
  task_runner_->PostDelayedTask(
      FROM_HERE, base::Bind(&Wininet::Resume, weak_this_),
      at_once ? base::TimeDelta() : ToTimeDelta(limits_.retry_delay));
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
  connection_.Close();
  url_ = url;
  if (!CrackWininetUrl(url_, &url_parts_)) {
    Fail("Failed to parse redirect URL");
    return;
  }
  connection_.Set(InternetConnectW(internet_.Get(), url_parts_.host.c_str(),
                                   url_parts_.port, nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0,
                                   connection_data_->id()));
  if (!connection_.IsValid()) {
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
      base::Bind(&RunProxyDialog, request_.Get()),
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
  download::StallRule::Verdict verdict;
  uint64_t bytes = 0;
  bool answered = false;
  {
    base::AutoLock hold(connection_data_->lock());
    // Nothing pending: this request has ended already and what follows it
    // was posted.
    if (!connection_data_->pending() ||
        connection_data_->request() != request_.Get()) {
      return;
    }
    bytes = stall_.window_bytes();
    answered = stall_.answered();
    const download::StallRule::Time now = Now();
    verdict = stall_.Check(now);
    if (verdict != download::StallRule::Verdict::kStalled) {
      task_runner_->PostDelayedTask(
          FROM_HERE, base::Bind(&Wininet::CheckStall, weak_this_, number),
          ToTimeDelta(stall_.window_end() - now));
      return;
    }
    // The completion of what is pending is ignored from now on; every byte
    // that arrived before was written already, unless a large read holds
    // some.
    connection_data_->set_request(nullptr);
    connection_data_->AbandonPending();
  }
  // WinINet would go on reading what the server sends, and keeping the
  // request's connection: the request is cut off and closed at once.
  CloseRequest();
  const std::string window = Milliseconds(stall_.window());
  const std::string problem =
      answered ? "the body stalled: " + std::to_string(bytes) +
                     " bytes in " + window + ", fewer than " +
                     std::to_string(stall_.min_bytes())
               : "no answer within " + window;
  LOG(WARNING) << "Stalled: " << problem;
  NotifyCurrentProgress();
  NotifyStalled();
  if (answered && !body_.empty()) {
    Fail("The reply to the POST stalled (" + problem +
         "); the POST is not sent again");
    return;
  }
  OnRequestFailed(problem);
}

void Wininet::CheckProgress() {
  if (!IsActive())
    return;
  const download::ProgressRule::Time now = Now();
  uint64_t longest = 0;
  download::ProgressRule::Time deadline;
  {
    base::AutoLock hold(connection_data_->lock());
    deadline = progress_.deadline();
    longest = progress_.longest();
  }
  if (now < deadline) {
    task_runner_->PostDelayedTask(
        FROM_HERE, base::Bind(&Wininet::CheckProgress, weak_this_),
        ToTimeDelta(deadline - now));
    return;
  }
  Fail("No progress: the body did not grow past " + std::to_string(longest) +
       " bytes by " + std::to_string(progress_.min_growth()) + " within " +
       Milliseconds(progress_.window()));
}

void Wininet::OnWholeLimitReached() {
  Fail("the download did not end within " + Milliseconds(limits_.whole));
}

void Wininet::NotifyTotalProgress(uint64_t total) {
  if (delegate_)
    delegate_->SetTotalProgress(ProgressCount(total));
}

void Wininet::NotifyCurrentProgress() {
  progress_posted_ = false;
  if (delegate_)
    delegate_->SetCurrentProgress(ProgressCount(downloaded_bytes_.load()));
}

void Wininet::NotifyStalled() {
  if (delegate_)
    delegate_->NotifyStalled();
}

void Wininet::CloseRequest() {
  if (!request_.IsValid())
    return;
  {
    base::AutoLock hold(connection_data_->lock());
    connection_data_->set_request(nullptr);
    EndConnection();
  }
  request_.Close();
}

void Wininet::EndConnection() {
  // Before the request's handle goes, while its socket cannot carry
  // anything else.
  if (connection_data_->socket().Cut())
    VLOG(1) << "Cut the request's connection";
}

void Wininet::CloseConnection() {
  if (!internet_.IsValid())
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
    // The request stays the current one: the completion of what is
    // pending on it tells the callback that WinINet is done.
    if (request_.IsValid())
      EndConnection();
  }
  if (observer_)
    observer_->OnChunkEnd(downloaded_bytes_);
  if (writer_)
    writer_->Close();
  request_.Close();
  if (connection_.IsValid()) {
    connection_.Close();
    if (termination_thread_)
      termination_thread_->Join();
    termination_thread_ = std::make_unique<WininetTerminationThread>(
        std::move(internet_), &connection_data_->terminated(),
        base::Bind(&Connection::Unregister, connection_data_.get()));
    if (!termination_thread_->Start()) {
      termination_thread_.reset();
      connection_data_->Unregister();
    }
  } else {
    internet_.Close();
    connection_data_->Unregister();
  }
  connection_data_ = nullptr;
}

void Wininet::SetState(State state) {
  state_ = state;
  LOG(INFO) << "Downloader state: " << static_cast<int>(state);
}

bool Wininet::IsActive() const {
  return state_ == STATE_REQUEST_SENT || state_ == STATE_RECEIVING;
}

#if defined(INSTALLER_TEST_SEAMS)
ScopedWininetTimeScaleForTesting::ScopedWininetTimeScaleForTesting(
    int divisor)
    : previous_(g_wininet_time_scale_for_testing) {
  g_wininet_time_scale_for_testing = divisor;
}

ScopedWininetTimeScaleForTesting::~ScopedWininetTimeScaleForTesting() {
  g_wininet_time_scale_for_testing = previous_;
}

ScopedWininetReadFileForTesting::ScopedWininetReadFileForTesting(
    ReadFileFunction read_file)
    : previous_(g_wininet_read_file_for_testing) {
  g_wininet_read_file_for_testing = read_file;
}

ScopedWininetReadFileForTesting::~ScopedWininetReadFileForTesting() {
  g_wininet_read_file_for_testing = previous_;
}
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
