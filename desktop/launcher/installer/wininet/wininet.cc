#include "desktop/launcher/installer/wininet/wininet.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "desktop/launcher/installer/wininet/wininet_termination_thread.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

bool IsConnectivityError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:                  // 12002
    case ERROR_INTERNET_NAME_NOT_RESOLVED:        // 12007
    case ERROR_INTERNET_CANNOT_CONNECT:           // 12029
    case ERROR_INTERNET_CONNECTION_ABORTED:       // 12030
    case ERROR_INTERNET_CONNECTION_RESET:         // 12031
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:      // 12152
      return true;
  }
  return false;
}

bool IsRedirectStatus(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

}  // namespace

Wininet::Wininet(WininetUICallbackHandler* ui_handler,
                 WininetProgressDelegate* delegate)
    : ui_handler_(ui_handler), delegate_(delegate) {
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
  // Tasks of an earlier download must not reach this one.
  weak_factory_.InvalidateWeakPtrs();
  writer_ = writer ? std::move(writer) : std::make_unique<WininetResponseWriter>();
  observer_ =
      observer ? std::move(observer) : std::make_unique<WininetObserver>();
  done_ = done;
  task_runner_ = base::ThreadTaskRunnerHandle::Get();
  url_ = url;
  redirect_count_ = 0;
  retry_count_ = 0;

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
  last_read_ = 0;

  std::wstring user_agent =
      L"Brivo NetInstaller/" + base::UTF8ToWide(product::GetVersion());
  internet_ = InternetOpenW(user_agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                            nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!internet_) {
    LOG(ERROR) << "Could not open internet " << GetLastError();
    return false;
  }
  InternetSetStatusCallbackW(internet_, &Wininet::StatusCallback);
  connection_data_ = new Connection{this, 0, CreateEventW(nullptr, TRUE,
                                                          FALSE, nullptr)};
  CHECK(connection_data_->terminated);
  body_ = body;

  if (!Connect()) {
    InternetCloseHandle(internet_);
    internet_ = nullptr;
    return false;
  }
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

bool Wininet::Connect() {
  connection_ = InternetConnectW(
      internet_, url_parts_.host.c_str(), url_parts_.port, nullptr, nullptr,
      INTERNET_SERVICE_HTTP, 0,
      reinterpret_cast<DWORD_PTR>(connection_data_));
  if (!connection_) {
    LOG(ERROR) << "Could not start session " << GetLastError();
    return false;
  }
  return true;
}

bool Wininet::OpenRequest(const std::wstring& headers) {
  LOG(INFO) << "Opening internet request";
  const bool post = !body_.empty();
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (url_parts_.scheme == INTERNET_SCHEME_HTTPS)
    flags |= INTERNET_FLAG_SECURE;
  request_ = HttpOpenRequestW(connection_, post ? L"POST" : L"GET",
                              url_parts_.path.c_str(), L"HTTP/1.1", nullptr,
                              nullptr, flags,
                              reinterpret_cast<DWORD_PTR>(connection_data_));
  if (!request_) {
    LOG(ERROR) << "Could not open Request " << GetLastError();
    return false;
  }
  LOG(INFO) << (post ? "Sending POST request" : "Sending GET request");
  if (!HttpSendRequestW(request_, headers.empty() ? nullptr : headers.c_str(),
                        static_cast<DWORD>(headers.size()),
                        post ? const_cast<char*>(body_.data()) : nullptr,
                        static_cast<DWORD>(body_.size())) &&
      GetLastError() != ERROR_IO_PENDING) {
    LOG(ERROR) << "Could not send Request " << GetLastError();
    return false;
  }
  return true;
}

// static
void CALLBACK Wininet::StatusCallback(HINTERNET handle,
                                      DWORD_PTR context,
                                      DWORD status,
                                      LPVOID info,
                                      DWORD info_length) {
  Connection* connection = reinterpret_cast<Connection*>(context);
  if (!connection)
    return;
  if (InterlockedCompareExchange(&connection->closing, 0, 0)) {
    if (WaitForSingleObject(connection->terminated, 0) == WAIT_OBJECT_0)
      return;  // Already reported.
    LOG(INFO) << "Wininet request cancelled. unregistering the callback.";
    SetEvent(connection->terminated);
    return;
  }
  Wininet* self = connection->owner;
  switch (status) {
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      // Wine passes narrow text here even to the wide callback.
      if (info && info_length) {
        const char* text = static_cast<const char*>(info);
        self->observer_->OnConnected(std::string(text, strnlen(text, info_length)));
      }
      break;
    case INTERNET_STATUS_REDIRECT:
      if (info)
        self->OnRedirectStatus(static_cast<const wchar_t*>(info));
      break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
      self->OnRequestComplete(NormalizeError(
          static_cast<INTERNET_ASYNC_RESULT*>(info)->dwError));
      break;
  }
}

void Wininet::OnRedirectStatus(const std::wstring& url) {
  // Automatic redirects are off; this only guards against one slipping by.
  LOG(INFO) << "Redirect occured";
  observer_->OnRedirect(url);
  WininetUrl parts;
  if (!CrackWininetUrl(url, &parts)) {
    LOG(ERROR) << "Failed to parse redirect URL";
    PostToOwner(&Wininet::OnDownloadFailed);
  } else if (!IsAllowedDomain(parts.host, allowed_domains_)) {
    LOG(ERROR) << "Attempting to redirect to a disallowed domain: "
               << base::WideToUTF8(parts.host);
    PostToOwner(&Wininet::OnDownloadFailed);
  }
}

void Wininet::PostToOwner(void (Wininet::*method)()) {
  task_runner_->PostTask(FROM_HERE,
                         base::Bind(method, weak_factory_.GetWeakPtr()));
}

void Wininet::OnRequestComplete(DWORD error) {
  observer_->OnWininetError(error);
  if (error == 0) {
    LOG(INFO) << "Handling request completion";
    if (state_ == STATE_REQUEST_SENT) {
      if (HandleInitialCompletion())
        HandleCompletionInProgress();
    } else if (state_ == STATE_RECEIVING) {
      HandleCompletionInProgress();
    }
  } else if (IsConnectivityError(error)) {
    LOG(WARNING) << "Request completed with an error "
                    "indicating connectivity issues: "
                 << error;
    CheckRetriesAndResume();
  } else {
    LOG(ERROR) << "Request completed with an unexpected error: " << error;
    PostToOwner(&Wininet::OnDownloadFailed);
  }
}

bool Wininet::QueryHeader(DWORD query, std::wstring* value) {
  wchar_t text[1024];
  DWORD size = sizeof(text);
  DWORD index = 0;
  if (!HttpQueryInfoW(request_, query, text, &size, &index)) {
    value->clear();
    return false;
  }
  value->assign(text, size / sizeof(wchar_t));
  return true;
}

bool Wininet::HandleInitialCompletion() {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoW(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                      &status, &size, nullptr)) {
    LOG(ERROR) << "Could not obtain HTTP response code";
    return false;
  }
  observer_->OnHttpStatus(status);
  static const struct {
    const wchar_t* name;
    DWORD query;
  } kHeaders[] = {{L"Date", HTTP_QUERY_DATE},
                  {L"Server", HTTP_QUERY_SERVER},
                  {L"X-Served-By", 0}};
  for (const auto& header : kHeaders) {
    std::wstring value;
    if (header.query) {
      QueryHeader(header.query, &value);
    } else {
      wchar_t text[1024];
      wcsncpy(text, header.name, 1023);
      text[1023] = L'\0';
      DWORD text_size = sizeof(text);
      if (HttpQueryInfoW(request_, HTTP_QUERY_CUSTOM, text, &text_size,
                         nullptr)) {
        value.assign(text, text_size / sizeof(wchar_t));
      }
    }
    observer_->OnHeader(header.name, value);
  }

  if (status == 200) {
    if (downloaded_bytes_ != 0) {
      // The server ignored the byte range; appending would corrupt the body.
      LOG(ERROR) << "Resumed request answered with the whole body";
      PostToOwner(&Wininet::OnDownloadFailed);
      return false;
    }
    DWORD length = 0;
    size = sizeof(length);
    if (HttpQueryInfoW(request_,
                       HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                       &length, &size, nullptr)) {
      expected_size_ = length;
      LOG(INFO) << "Expected total size: " << expected_size_;
      task_runner_->PostTask(
          FROM_HERE, base::Bind(&Wininet::NotifyTotalProgress,
                                weak_factory_.GetWeakPtr(), expected_size_));
    } else {
      LOG(WARNING) << "Could not get Content-Length from response";
    }
  } else if (status == 206) {
  } else if (IsRedirectStatus(status)) {
    std::wstring location;
    if (!QueryHeader(HTTP_QUERY_LOCATION, &location) || location.empty()) {
      LOG(ERROR) << "Failed to parse redirect URL";
      PostToOwner(&Wininet::OnDownloadFailed);
      return false;
    }
    LOG(INFO) << "Redirect occured";
    std::wstring target = ResolveRedirectUrl(url_parts_, location);
    observer_->OnRedirect(target);
    WininetUrl parts;
    if (!CrackWininetUrl(target, &parts)) {
      LOG(ERROR) << "Failed to parse redirect URL";
      PostToOwner(&Wininet::OnDownloadFailed);
    } else if (!IsAllowedDomain(parts.host, allowed_domains_)) {
      LOG(ERROR) << "Attempting to redirect to a disallowed domain: "
                 << base::WideToUTF8(parts.host);
      PostToOwner(&Wininet::OnDownloadFailed);
    } else {
      task_runner_->PostTask(
          FROM_HERE, base::Bind(&Wininet::FollowRedirect,
                                weak_factory_.GetWeakPtr(), target));
    }
    return false;
  } else if (status == 407) {
    LOG(INFO) << "proxy authentication request";
    ui_handler_->GetUITaskRunner()->PostTask(
        FROM_HERE, base::Bind(&Wininet::RunProxyDialog, ui_handler_, request_,
                              task_runner_, weak_factory_.GetWeakPtr()));
    return false;
  } else if (status == 502 || status == 503 || status == 504) {
    LOG(WARNING) << "Request completed with a " << status << " error";
    CheckRetriesAndResume();
    return false;
  } else {
    LOG(ERROR) << "Request completed with an unexpected HTTP status "
               << status;
    PostToOwner(&Wininet::OnDownloadFailed);
    return false;
  }
  retry_count_ = 0;
  SetState(STATE_RECEIVING);
  return true;
}

void Wininet::HandleCompletionInProgress() {
  LOG(INFO) << "Additional data downloaded";
  for (;;) {
    if (last_read_ > 0) {
      if (!writer_->Write(buffer_, last_read_)) {
        PostToOwner(&Wininet::OnDownloadFailed);
        return;
      }
      downloaded_bytes_ += last_read_;
      last_read_ = 0;
      VLOG(1) << "Downloaded size: " << downloaded_bytes_;
      task_runner_->PostTask(
          FROM_HERE, base::Bind(&Wininet::NotifyCurrentProgress,
                                weak_factory_.GetWeakPtr(), downloaded_bytes_));
    }
    if (!InternetReadFile(request_, buffer_, sizeof(buffer_), &last_read_)) {
      DWORD error = NormalizeError(GetLastError());
      if (error == ERROR_IO_PENDING) {
        VLOG(1) << "More data pending";
        return;
      }
      last_read_ = 0;
      if (error == ERROR_INTERNET_NAME_NOT_RESOLVED ||
          error == ERROR_INTERNET_CONNECTION_ABORTED ||
          error == ERROR_INTERNET_CONNECTION_RESET) {
        LOG(WARNING) << "Download interrupted by loss of connectivity: "
                     << error;
        PostToOwner(&Wininet::Resume);
      } else {
        LOG(ERROR) << "Download interrupted for unknown reason: " << error;
        PostToOwner(&Wininet::OnDownloadFailed);
      }
      return;
    }
    if (last_read_ == 0) {
      LOG(INFO) << "Done reading from Internet";
      if (downloaded_bytes_ < expected_size_) {
        LOG(WARNING) << "Download completed, but we are below response size";
        PostToOwner(&Wininet::Resume);
      } else {
        PostToOwner(&Wininet::OnDownloadCompleted);
      }
      return;
    }
  }
}

void Wininet::CheckRetriesAndResume() {
  if (retry_count_ > 1) {
    task_runner_->PostTask(FROM_HERE, base::Bind(&Wininet::NotifyStalled,
                                                 weak_factory_.GetWeakPtr()));
  }
  if (retry_count_ > max_retries_) {
    LOG(ERROR) << "Exceded maximum amount of retries";
    PostToOwner(&Wininet::OnDownloadFailed);
    return;
  }
  LOG(INFO) << "Retrying " << retry_count_ << " of " << max_retries_;
  ++retry_count_;
  task_runner_->PostDelayedTask(
      FROM_HERE, base::Bind(&Wininet::Resume, weak_factory_.GetWeakPtr()),
      retry_delay_);
}

void Wininet::Resume() {
  if (!IsActive())
    return;
  observer_->OnChunkEnd(downloaded_bytes_);
  CloseRequest();
  LOG(INFO) << "Attempting download resume";
  std::wstring headers;
  if (downloaded_bytes_ > 0)
    headers = L"Range: bytes=" + std::to_wstring(downloaded_bytes_) + L"-";
  if (!CrackWininetUrl(url_, &url_parts_)) {
    LOG(ERROR) << "Could not parse URL " << GetLastError();
    OnDownloadFailed();
    return;
  }
  observer_->OnRetry(retry_count_);
  // Set before sending: the completion may arrive on another thread at once.
  SetState(STATE_REQUEST_SENT);
  if (!OpenRequest(headers)) {
    LOG(ERROR) << "Could not resume downloading";
    OnDownloadFailed();
  }
}

void Wininet::FollowRedirect(const std::wstring& url) {
  if (!IsActive())
    return;
  if (++redirect_count_ > kMaxRedirects) {
    LOG(ERROR) << "Too many redirects";
    OnDownloadFailed();
    return;
  }
  CloseRequest();
  if (connection_) {
    InternetCloseHandle(connection_);
    connection_ = nullptr;
  }
  url_ = url;
  if (!CrackWininetUrl(url_, &url_parts_) || !Connect()) {
    OnDownloadFailed();
    return;
  }
  std::wstring headers;
  if (downloaded_bytes_ > 0)
    headers = L"Range: bytes=" + std::to_wstring(downloaded_bytes_) + L"-";
  SetState(STATE_REQUEST_SENT);
  if (!OpenRequest(headers))
    OnDownloadFailed();
}

// static
void Wininet::RunProxyDialog(WininetUICallbackHandler* ui_handler,
                             HINTERNET request,
                             scoped_refptr<base::SingleThreadTaskRunner> reply,
                             base::WeakPtr<Wininet> wininet) {
  DWORD result = InternetErrorDlg(
      ui_handler->GetDialogParentWindow(), request,
      ERROR_INTERNET_INCORRECT_PASSWORD,
      FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
          FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
      nullptr);
  reply->PostTask(FROM_HERE,
                  base::Bind(&Wininet::OnProxyLoginResult, wininet, result));
}

void Wininet::OnProxyLoginResult(DWORD result) {
  if (result == 0 || result == ERROR_CANCELLED) {
    LOG(INFO) << "The user cancelled the prompt for proxy credentials";
    OnDownloadFailed();
  } else if (result == ERROR_INTERNET_FORCE_RETRY) {
    LOG(INFO) << "Logged in to proxy - resuming download";
    Resume();
  } else {
    LOG(ERROR) << "Failed to obtain credentials for proxy";
    OnDownloadFailed();
  }
}

void Wininet::OnDownloadFailed() {
  if (!IsActive())
    return;
  LOG(ERROR) << "Download failed";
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
  if (!done_.is_null())
    done_.Run();
}

void Wininet::NotifyTotalProgress(uint32_t total) {
  if (delegate_)
    delegate_->SetTotalProgress(total);
}

void Wininet::NotifyCurrentProgress(uint32_t current) {
  if (delegate_)
    delegate_->SetCurrentProgress(current);
}

void Wininet::NotifyStalled() {
  if (delegate_)
    delegate_->NotifyStalled();
}

void Wininet::CloseRequest() {
  if (request_) {
    InternetCloseHandle(request_);
    request_ = nullptr;
  }
}

void Wininet::CloseConnection() {
  LOG(INFO) << "Closing download session";
  // Nothing posted for this download may run after it was closed.
  weak_factory_.InvalidateWeakPtrs();
  if (observer_)
    observer_->OnChunkEnd(downloaded_bytes_);
  if (connection_)
    InterlockedExchange(&connection_data_->closing, 1);
  if (writer_)
    writer_->Close();
  CloseRequest();
  if (connection_) {
    InternetCloseHandle(connection_);
    connection_ = nullptr;
    if (termination_thread_)
      termination_thread_->Join();
    termination_thread_ = std::make_unique<WininetTerminationThread>(
        internet_, connection_data_->terminated);
    if (!termination_thread_->Start()) {
      termination_thread_.reset();
      InternetCloseHandle(internet_);
    }
  } else if (internet_) {
    InternetCloseHandle(internet_);
  }
  internet_ = nullptr;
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
