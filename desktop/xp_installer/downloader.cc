/*
 * Downloads one URL into a file with WinINet, one step per task posted through poster_. OnTask
 * dispatches on state_ to sending the next request, checking an answer's headers, or reading what
 * has arrived of the body. An interrupted attempt goes through EndAttempt and resumes with headers
 * built from bytes_written_ and the saved ETag or Last-Modified; without such a validator it
 * rewinds the file first. Complete and Fail end the owner thread's message loop with exit code 0
 * or 1. WinINet's status callback, which runs off that thread, only stores an error in
 * callback_error_ and posts to the owner, and the socket state it shares with the deadline timer
 * is guarded by connection_lock_.
 */
#include "desktop/xp_installer/downloader.h"

#include <algorithm>

#include "desktop/common/download/content_range.h"
#include "desktop/common/download/host_allow_list.h"
#include "desktop/common/download/internet_errors.h"
#include "desktop/common/download/resume_request.h"
#include "desktop/xp_installer/progress_sink.h"
#include "desktop/xp_installer/request_deadline.h"

namespace xp_installer {

namespace download = brivo::download;
using std::chrono::milliseconds;

namespace {

constexpr wchar_t kUserAgent[] = L"Brivo NetInstaller/XP";
constexpr DWORD kStatusRangeNotSatisfiable = 416;
// Longer header values are not read.
constexpr DWORD kMaxHeaderValueChars = 8192;

// Formats a duration for fault texts, e.g. 30000 ms becomes "30000 ms".
std::wstring Milliseconds(milliseconds time) {
  return std::to_wstring(time.count()) + L" ms";
}

}  // namespace

// Only the transfer fields set here are given values; every other limit keeps its initializer from
// the declaration.
DownloadLimits::DownloadLimits() {
  transfer.connect_timeout = milliseconds(30000);
  transfer.receive_timeout = milliseconds(30000);
  transfer.retry_delay = milliseconds(6000);
  transfer.stall_window = milliseconds(30000);
  transfer.stall_bytes = 4096;
}

// owner_thread_ is the thread that constructs the object; PostToOwner sends its messages there, so
// this thread must run the message loop that delivers the tasks.
Downloader::Downloader(TaskPoster* poster, ProgressSink* progress,
                       HWND parent,
                       std::vector<std::wstring> allowed_host_suffixes,
                       const DownloadLimits& limits)
    : allowed_host_suffixes_(std::move(allowed_host_suffixes)),
      parent_(parent),
      progress_(progress),
      poster_(poster),
      limits_(limits),
      stall_(limits.transfer.stall_window, limits.transfer.stall_bytes),
      progress_rule_(limits.transfer.progress_window,
                     limits.transfer.progress_bytes),
      owner_thread_(::GetCurrentThreadId()) {
  // Paired with RemoveTarget in the destructor.
  poster_->AddTarget(this);
}

// The downloader travels in lParam. StatusCallback calls this from WinINet's threads so that the
// error is handled by OnTask on the owner thread.
void Downloader::PostToOwner() {
  ::PostThreadMessageW(owner_thread_, kTaskMessage, 0,
                       reinterpret_cast<LPARAM>(this));
}

Downloader::~Downloader() {
  poster_->RemoveTarget(this);
  CloseAll();
}

// The fixed buffers bound the host at 256 and the path at 4096 characters; a URL whose parts do
// not fit makes InternetCrackUrlW fail, and the URL is refused.
bool Downloader::SplitUrl(const std::wstring& url, UrlParts* parts) const {
  wchar_t host[256] = {};
  wchar_t path[4096] = {};
  URL_COMPONENTSW components = {};
  components.dwStructSize = sizeof(components);
  components.lpszHostName = host;
  components.dwHostNameLength = ARRAYSIZE(host);
  components.lpszUrlPath = path;
  components.dwUrlPathLength = ARRAYSIZE(path);
  // Without decoding: the path and query go to the server as they are
  // given. A host with an escape is refused, so that the allow-list judges
  // the name that is reached.
  if (!::InternetCrackUrlW(url.c_str(), 0, 0, &components) ||
      wcschr(host, L'%')) {
    return false;
  }
  // secure decides INTERNET_FLAG_SECURE in SendRequest; nPort is the URL's port, or the scheme's
  // default when none is given.
  parts->secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  parts->host = host;
  parts->port = components.nPort;
  parts->path = path;
  return true;
}

// The file is created before the URL is checked. CREATE_ALWAYS empties an existing file, and share
// mode 0 keeps others out while the download runs. Every later failure goes through CloseAll,
// which releases whatever was opened so far, the file handle included.
bool Downloader::Start(const std::wstring& url, const std::wstring& file) {
  file_.reset(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_)
    return false;
  UrlParts parts;
  if (!SplitUrl(url, &parts) ||
      !download::IsHostAllowed(parts.host, allowed_host_suffixes_)) {
    CloseAll();
    return false;
  }
  url_ = url;
  // PRECONFIG takes the proxy settings configured for the system.
  internet_.reset(::InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG,
                                  nullptr, nullptr, 0));
  if (!internet_) {
    CloseAll();
    return false;
  }
  ::InternetSetStatusCallbackW(internet_.get(), &Downloader::StatusCallback);
  // The context `this` is handed on to each request opened on this connection and comes back to
  // StatusCallback.
  connection_.reset(::InternetConnectW(
      internet_.get(), parts.host.c_str(), parts.port, nullptr, nullptr,
      INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(this)));
  if (!connection_) {
    CloseAll();
    return false;
  }
  // The send time-out reuses receive_timeout; both bound a single socket operation that stalls.
  const struct {
    DWORD option;
    milliseconds timeout;
  } kTimeouts[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, limits_.transfer.connect_timeout},
      {INTERNET_OPTION_SEND_TIMEOUT, limits_.transfer.receive_timeout},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, limits_.transfer.receive_timeout},
  };
  for (const auto& timeout : kTimeouts) {
    DWORD timeout_ms = static_cast<DWORD>(timeout.timeout.count());
    ::InternetSetOptionW(connection_.get(), timeout.option, &timeout_ms,
                         sizeof(timeout_ms));
  }
  // This window spans all attempts: FailWithoutProgress ends the download when the file does not
  // grow enough within it.
  progress_rule_.Start(clock_.Now());
  state_ = State::kRequesting;
  // A server that cannot be reached yet is retried by the first task.
  if (SendRequest(std::wstring()) == SendResult::kFailed ||
      !poster_->PostTask(0, this)) {
    CloseAll();
    return false;
  }
  return true;
}

// kSent leaves the answered request in request_. kConnectionFailed leaves request_ empty and
// send_fault_ set, and is retried. kFailed is final.
Downloader::SendResult Downloader::SendRequest(const std::wstring& headers) {
  UrlParts parts;
  if (!SplitUrl(url_, &parts)) {
    send_fault_ = L"the URL could not be split";
    return SendResult::kFailed;
  }
  DWORD flags =
      INTERNET_FLAG_RELOAD | (parts.secure ? INTERNET_FLAG_SECURE : 0);
  // EndAttempt compares the longest length against this mark to tell whether the attempt brought
  // new bytes.
  longest_at_attempt_start_ = progress_rule_.longest();
  // An error stored by the callback during an earlier attempt must not end this one.
  callback_error_ = 0;
  // A kept-alive connection that the server has meanwhile closed fails the
  // send at once; the second attempt opens a new connection. Both share the
  // answer's time.
  DWORD error = 0;
  const milliseconds start = clock_.Now();
  // At most two tries. The second runs only after an aborted or reset send, which is what a
  // kept-alive connection the server closed produces.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ScopedInternetHandle request(::HttpOpenRequestW(
        connection_.get(), L"GET", parts.path.c_str(), L"HTTP/1.1", nullptr,
        nullptr, flags, reinterpret_cast<DWORD_PTR>(this)));
    if (!request) {
      send_fault_ = L"the request could not be opened (error " +
                    std::to_wstring(::GetLastError()) + L")";
      return SendResult::kFailed;
    }
    const HINTERNET sending = request.get();
    // Both tries share one answer time: with answer_timeout at 30000 ms and a first try that
    // failed after 1200 ms, the second gets 28800 ms; an exhausted budget is clamped to 0.
    const milliseconds remaining =
        std::max(limits_.answer_timeout - (clock_.Now() - start),
                 milliseconds(0));
    {
      // answer_time_up_ is also read by OnConnected and set by CutConnection on other threads,
      // hence the lock.
      std::lock_guard<std::mutex> hold(connection_lock_);
      answer_time_up_ = false;
    }
    // The deadline owns the request handle while the send runs; when the time is up it calls
    // CutConnection, possibly from another thread.
    RequestDeadline deadline(std::move(request),
                             static_cast<DWORD>(remaining.count()),
                             [this] { CutConnection(); });
    if (!deadline.running()) {
      send_fault_ = L"the request's time could not be kept (error " +
                    std::to_wstring(::GetLastError()) + L")";
      return SendResult::kFailed;
    }
    // `sending` is the raw handle kept before the move. An empty header string is passed as null
    // with length 0.
    const bool sent =
        ::HttpSendRequestW(sending, headers.empty() ? nullptr : headers.c_str(),
                           static_cast<DWORD>(headers.size()), nullptr,
                           0) != FALSE;
    // The error is taken right after the send, before Stop makes further calls that could change
    // the last error.
    error = sent ? ERROR_SUCCESS
                 : download::ToInternetError(::GetLastError());
    // An empty handle back from Stop is read as the deadline having fired.
    request_ = deadline.Stop();
    if (!request_) {
      send_fault_ =
          L"no whole answer within " + Milliseconds(limits_.answer_timeout);
      return SendResult::kConnectionFailed;
    }
    if (sent)
      return SendResult::kSent;
    // The failed request is closed before a second try or before reporting the failure.
    CloseRequest();
    if (error != ERROR_INTERNET_CONNECTION_ABORTED &&
        error != ERROR_INTERNET_CONNECTION_RESET) {
      break;
    }
  }
  // The elapsed time lets DescribeError report an abort that came after the receive time-out as no
  // answer.
  send_fault_ = DescribeError(error, clock_.Now() - start);
  // Refused, unreachable, timed out or dropped: as transient as a busy
  // server, so the next task retries it.
  return download::IsRetriedRequestError(error) ? SendResult::kConnectionFailed
                                                : SendResult::kFailed;
}

void Downloader::SendNext() {
  state_ = State::kRequesting;
  const std::wstring headers =
      download::ResumeHeaders(bytes_written_, ResumeValidator());
  if (SendRequest(headers) == SendResult::kFailed) {
    Fail(send_fault_);
    return;
  }
  // After a connection failure the task finds no request and retries.
  poster_->PostTask(0, this);
}

// On ERROR_INSUFFICIENT_BUFFER, WinINet stores the needed size in bytes; the buffer grows once to
// that many characters plus one, so a 600-character value succeeds on the second call. Values
// needing more than kMaxHeaderValueChars characters, 16384 bytes, are not read. On success size
// holds the value's bytes without the terminator, hence the resize.
bool Downloader::QueryHeader(DWORD query, std::wstring* value) const {
  std::wstring buffer(256, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::HttpQueryInfoW(request_.get(), query, &buffer[0], &size,
                         nullptr)) {
      buffer.resize(size / sizeof(wchar_t));
      *value = std::move(buffer);
      return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size > kMaxHeaderValueChars * sizeof(wchar_t)) {
      return false;
    }
    buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
  }
  return false;
}

// HTTP_QUERY_FLAG_NUMBER yields a 32-bit DWORD, enough for a status code.
bool Downloader::QueryNumber(DWORD query, DWORD* value) const {
  DWORD size = sizeof(*value);
  return ::HttpQueryInfoW(request_.get(), query | HTTP_QUERY_FLAG_NUMBER,
                          value, &size, nullptr) != FALSE;
}

// Returns false with fault left empty when the header is absent, and false with fault set when it
// is malformed. Callers treat a missing length as unknown and a malformed one as a fault.
bool Downloader::QueryContentLength(uint64_t* length,
                                    std::wstring* fault) const {
  // Read as text: WinINet's number holds 32 bits only.
  std::wstring text;
  if (!QueryHeader(HTTP_QUERY_CONTENT_LENGTH, &text))
    return false;
  if (!download::ParseContentLength(text, length)) {
    *fault = L"an answer with a malformed Content-Length";
    return false;
  }
  return true;
}

// Tasks queued before Complete or Fail still arrive, so they are ignored.
void Downloader::OnTask() {
  if (state_ == State::kFailed || state_ == State::kDone)
    return;
  // exchange(0) takes the error and clears the slot, so that the callback's compare_exchange can
  // store and post the next one.
  DWORD callback_error = callback_error_.exchange(0);
  if (callback_error) {
    HandleCallbackError(callback_error);
    return;
  }
  // send_pending_ is checked before the state: EndAttempt leaves state_ at kRequesting with a send
  // pending, and CheckResponse must not run on the closed request.
  if (send_pending_) {
    send_pending_ = false;
    SendNext();
  } else if (state_ == State::kRequesting) {
    CheckResponse();
  } else if (state_ == State::kReading) {
    Read();
  }
}

void Downloader::CheckResponse() {
  if (!request_) {
    EndAttempt(send_fault_);  // The request could not reach the server.
    return;
  }
  // WinINet has read the headers whole; only their size is asked for here.
  DWORD header_size = 0;
  // The call with no buffer fails and sets header_size to the space the raw headers need, in
  // bytes; divided by sizeof(wchar_t) that is their character count, compared with
  // max_header_bytes. Too many ends the attempt instead of failing the download.
  if (!::HttpQueryInfoW(request_.get(), HTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                        &header_size, nullptr) &&
      header_size / sizeof(wchar_t) > limits_.transfer.max_header_bytes) {
    EndAttempt(L"an answer with more than " +
               std::to_wstring(limits_.transfer.max_header_bytes) +
               L" bytes of headers");
    return;
  }
  DWORD status = 0;
  if (!QueryNumber(HTTP_QUERY_STATUS_CODE, &status)) {
    Fail(L"an answer without a status code");
    return;
  }
  // A redirect that WinINet followed must have stayed on an allowed host.
  wchar_t final_url[4096] = {};
  DWORD url_size = sizeof(final_url);
  UrlParts final_parts;
  // INTERNET_OPTION_URL gives the URL after any redirects WinINet followed. When the query itself
  // fails, no check is made here.
  if (::InternetQueryOptionW(request_.get(), INTERNET_OPTION_URL, final_url,
                             &url_size) &&
      (!SplitUrl(final_url, &final_parts) ||
       !download::IsHostAllowed(final_parts.host,
                                allowed_host_suffixes_))) {
    Fail(L"a redirect to a host outside the allowed ones");
    return;
  }
  // Taken once: only the answer that directly follows FinishBody's probe may read a 416 as the end
  // of the file.
  const bool asking_for_more = asking_for_more_;
  asking_for_more_ = false;
  switch (status) {
    // A 200 rewinds the file first; a malformed Content-Length then ends the attempt and starts
    // over.
    case HTTP_STATUS_OK: {
      // A full answer to a range request starts the file again.
      if (!Rewind()) {
        Fail(L"the file could not be emptied (error " +
             std::to_wstring(::GetLastError()) + L")");
        return;
      }
      const std::wstring fault = AcceptFullResponse();
      if (!fault.empty()) {
        EndAttempt(fault, /*start_over=*/true);
        return;
      }
      break;
    }
    case HTTP_STATUS_PARTIAL_CONTENT: {
      const std::wstring fault = PartialResponseFault();
      if (!fault.empty()) {
        EndAttempt(fault, /*start_over=*/true);
        return;
      }
      break;
    }
    // A 416 to a probe for more bytes says nothing exists past bytes_written_, so the body was
    // whole and the download completes. A 416 to any other request is a fault, and the file starts
    // over.
    case kStatusRangeNotSatisfiable: {
      // Nothing follows a body of unknown length: it was whole.
      const std::wstring fault =
          asking_for_more ? UnsatisfiedRangeFault()
                          : L"a 416 answer to a request for the file";
      if (!fault.empty()) {
        EndAttempt(fault, /*start_over=*/true);
        return;
      }
      Complete();
      return;
    }
    // InternetErrorDlg asks the user, in a dialog owned by parent_. FORCE_RETRY sends again with
    // the same resume headers; any other answer fails the download.
    case HTTP_STATUS_PROXY_AUTH_REQ: {
      DWORD answer = ::InternetErrorDlg(
          parent_, request_.get(), ERROR_INTERNET_INCORRECT_PASSWORD,
          FLAGS_ERROR_UI_FILTER_FOR_ERRORS |
              FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
              FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
          nullptr);
      if (answer == ERROR_INTERNET_FORCE_RETRY) {
        CloseRequest();
        SendNext();
      } else {
        Fail(L"the proxy asked for credentials that were not given");
      }
      return;
    }
    // Gateway and unavailable answers are transient and retried; any other status, a 404 for
    // example, fails the download.
    case HTTP_STATUS_BAD_GATEWAY:
    case HTTP_STATUS_SERVICE_UNAVAIL:
    case HTTP_STATUS_GATEWAY_TIMEOUT:
      EndAttempt(L"the server answered HTTP " + std::to_wstring(status));
      return;
    default:
      Fail(L"the server answered HTTP " + std::to_wstring(status));
      return;
  }
  // An announced length over the limit fails the download before any body byte is read.
  if (length_known_ && content_length_ > limits_.transfer.max_body_bytes) {
    Fail(L"the server announced " + std::to_wstring(content_length_) +
         L" bytes, more than the " +
         std::to_wstring(limits_.transfer.max_body_bytes) + L" allowed");
    return;
  }
  // The posted task starts Read.
  state_ = State::kReading;
  // The stall rule bounds the body; the answer's own bound is behind it.
  stall_.StartRequest(clock_.Now());
  stall_.OnAnswer();
  poster_->PostTask(0, this);
}

// The validators are kept for later resumes and cleared when absent. body_end_ takes the announced
// length; an unknown or zero length leaves it at 0, which Read takes as no bound.
std::wstring Downloader::AcceptFullResponse() {
  if (!QueryHeader(HTTP_QUERY_ETAG, &etag_))
    etag_.clear();
  if (!QueryHeader(HTTP_QUERY_LAST_MODIFIED, &last_modified_))
    last_modified_.clear();
  std::wstring fault;
  uint64_t length = 0;
  length_known_ = QueryContentLength(&length, &fault);
  content_length_ = length_known_ ? length : 0;
  body_end_ = content_length_;
  // Only a total within the limit is shown; a larger one fails in CheckResponse right after.
  if (content_length_ <= limits_.transfer.max_body_bytes)
    progress_->SetTotal(static_cast<int>(content_length_));
  return fault;
}

// With no bytes in the file, the request asked for the whole file, so a partial answer cannot
// belong to it.
std::wstring Downloader::PartialResponseFault() {
  if (bytes_written_ == 0)
    return L"a partial answer to a request for the whole file";
  std::wstring text;
  if (!QueryHeader(HTTP_QUERY_CONTENT_RANGE, &text))
    return L"a partial answer without Content-Range";
  download::ContentRange range;
  if (!download::ParseContentRange(text, &range))
    return L"a partial answer with a malformed Content-Range";
  // With bytes_written_ 1000, "bytes 1000-1999/5000" passes, while a range starting at 900 would
  // duplicate bytes and is refused.
  if (range.first != bytes_written_) {
    return L"Content-Range starts at byte " + std::to_wstring(range.first) +
           L" instead of " + std::to_wstring(bytes_written_);
  }
  // The total of a body of unknown length is learnt here.
  if (length_known_ && range.total != content_length_) {
    return L"Content-Range gives a total of " + std::to_wstring(range.total) +
           L" bytes instead of " + std::to_wstring(content_length_);
  }
  std::wstring fault = ValidatorFault();
  if (!fault.empty())
    return fault;
  // For 1000-1999, part_length is 1000. A Content-Length that is present must equal it, a missing
  // one is accepted, and a malformed one is a fault.
  const uint64_t part_length = range.last - range.first + 1;
  uint64_t length = 0;
  if (QueryContentLength(&length, &fault) && length != part_length) {
    return L"a partial answer whose Content-Length does not match its "
           L"Content-Range";
  }
  if (!fault.empty())
    return fault;
  // A body of unknown length learns its total from the range.
  if (!length_known_) {
    length_known_ = true;
    content_length_ = range.total;
    if (content_length_ <= limits_.transfer.max_body_bytes)
      progress_->SetTotal(static_cast<int>(content_length_));
  }
  // In the example, body_end_ becomes 2000, and Read refuses any byte past it.
  body_end_ = bytes_written_ + part_length;
  return std::wstring();
}

// A differing ETag or Last-Modified means another version of the file. A missing one is a fault
// only when it was the validator sent, i.e. when sent equals the saved value.
std::wstring Downloader::ValidatorFault() const {
  // Each validator that both answers carry must be the same, and the one
  // sent in If-Range must come back.
  const std::wstring sent = ResumeValidator();
  std::wstring etag;
  const bool has_etag = QueryHeader(HTTP_QUERY_ETAG, &etag);
  if (has_etag && !etag_.empty() && etag != etag_)
    return L"a partial answer with another ETag";
  if (!has_etag && !sent.empty() && sent == etag_)
    return L"a partial answer without the ETag";
  std::wstring last_modified;
  const bool has_last_modified =
      QueryHeader(HTTP_QUERY_LAST_MODIFIED, &last_modified);
  if (has_last_modified && !last_modified_.empty() &&
      last_modified != last_modified_) {
    return L"a partial answer with another Last-Modified";
  }
  if (!has_last_modified && !sent.empty() && sent == last_modified_)
    return L"a partial answer without the Last-Modified";
  return std::wstring();
}

std::wstring Downloader::UnsatisfiedRangeFault() const {
  std::wstring text;
  uint64_t total = 0;
  if (QueryHeader(HTTP_QUERY_CONTENT_RANGE, &text) &&
      (!download::ParseUnsatisfiedRange(text, &total) ||
       total != bytes_written_)) {
    return L"a 416 answer whose Content-Range is not \"bytes */" +
           std::to_wstring(bytes_written_) + L"\"";
  }
  const std::wstring fault = ValidatorFault();
  return fault.empty() ? std::wstring()
                       : L"a 416 answer from another version";
}

std::wstring Downloader::ResumeValidator() const {
  return download::ResumeValidator(etag_, last_modified_);
}

// body_end_ is reset even for an empty file. The zeroed LARGE_INTEGER moves the pointer to offset
// 0, and SetEndOfFile truncates there.
bool Downloader::Rewind() {
  body_end_ = 0;
  if (bytes_written_ == 0)
    return true;
  if (!::SetFilePointerEx(file_.get(), LARGE_INTEGER(), nullptr,
                          FILE_BEGIN) ||
      !::SetEndOfFile(file_.get())) {
    return false;
  }
  bytes_written_ = 0;
  progress_->SetCurrent(0);
  return true;
}

void Downloader::Read() {
  // A read returns what has arrived: a full buffer would keep a slow body's
  // bytes from the file, the progress and the stall bound.
  DWORD available = 0;
  const milliseconds start = clock_.Now();
  DWORD read = 0;
  char buffer[kReadChunk];
  // Zero available bytes reads nothing, leaving read at 0, which is taken as the end of the body.
  if (!::InternetQueryDataAvailable(request_.get(), &available, 0, 0) ||
      (available > 0 &&
       !::InternetReadFile(request_.get(), buffer,
                           available < kReadChunk ? available : kReadChunk,
                           &read))) {
    const DWORD error = download::ToInternetError(::GetLastError());
    const std::wstring cause = L"the body broke off at byte " +
                               std::to_wstring(bytes_written_) + L": " +
                               DescribeError(error, clock_.Now() - start);
    // Errors that IsBodyInterruption accepts end only the attempt, so the next one resumes; any
    // other error fails the download.
    if (download::IsBodyInterruption(error)) {
      EndAttempt(cause);
    } else {
      Fail(cause);
    }
    return;
  }
  if (read == 0) {
    FinishBody();
    return;
  }
  // Subtracting instead of adding avoids overflow: with body_end_ 2000 and bytes_written_ 1800, a
  // read of 300 exceeds the 200 left, and the file starts over.
  if (body_end_ != 0 && read > body_end_ - bytes_written_) {
    EndAttempt(L"an answer with more bytes than it announced",
               /*start_over=*/true);
    return;
  }
  // The same form holds because bytes_written_ never passes max_body_bytes: every write is checked
  // here first.
  if (read > limits_.transfer.max_body_bytes - bytes_written_) {
    Fail(L"a body longer than the " +
         std::to_wstring(limits_.transfer.max_body_bytes) + L" bytes allowed");
    return;
  }
  DWORD written = 0;
  if (!::WriteFile(file_.get(), buffer, read, &written, nullptr) ||
      written != read) {
    Fail(L"the file could not be written (error " +
         std::to_wstring(::GetLastError()) + L")");
    return;
  }
  bytes_written_ += written;
  const milliseconds now = clock_.Now();
  // The growth is recorded before FailWithoutProgress, so a write that completes the growth counts
  // in time.
  progress_rule_.OnLength(bytes_written_, now);
  progress_->SetCurrent(static_cast<int>(bytes_written_));
  if (FailWithoutProgress())
    return;
  stall_.OnBytes(written);
  if (stall_.Check(now) == download::StallRule::Verdict::kStalled) {
    const milliseconds window_start = stall_.window_end() - stall_.window();
    EndAttempt(L"the body stalled at byte " + std::to_wstring(bytes_written_) +
               L": " + std::to_wstring(stall_.window_bytes()) +
               L" bytes in " + Milliseconds(now - window_start));
    return;
  }
  poster_->PostTask(0, this);
}

// With a known length, a short body is resumed by another attempt, and reaching the length
// completes the download.
void Downloader::FinishBody() {
  if (length_known_) {
    if (bytes_written_ < content_length_) {
      EndAttempt(L"the body ended at byte " +
                 std::to_wstring(bytes_written_) + L" of " +
                 std::to_wstring(content_length_));
    } else {
      Complete();
    }
    return;
  }
  // WinINet ends a chunked body cut before its last chunk like a whole one:
  // only the server can tell whether more follows.
  if (ResumeValidator().empty()) {
    Fail(L"a body of unknown length without a validator cannot be proven "
         L"whole");
    return;
  }
  asking_for_more_ = true;
  EndAttempt(L"a body of unknown length ended at byte " +
             std::to_wstring(bytes_written_) +
             L"; asking whether more follows");
}

// The counter counts consecutive attempts without new bytes. With max_retries at 3, three such
// attempts are retried after retry_delay, and the fourth end fails with "4 attempts in a row".
// From the third on, NotifyStalled is called. An attempt that grew the file by stall_bytes resets
// the count and retries at once.
void Downloader::EndAttempt(const std::wstring& cause, bool start_over) {
  CloseRequest();
  fault_ = cause;
  // Without a validator that proves the version, the file starts again.
  if ((start_over || ResumeValidator().empty()) && !Rewind()) {
    Fail(cause + L"; the file could not be emptied");
    return;
  }
  milliseconds delay(0);
  if (progress_rule_.longest() - longest_at_attempt_start_ >=
      limits_.transfer.stall_bytes) {
    retries_without_progress_ = 0;
  } else {
    if (retries_without_progress_ > 1)
      progress_->NotifyStalled();
    if (retries_without_progress_ >= limits_.max_retries) {
      Fail(cause + L" (" + std::to_wstring(retries_without_progress_ + 1) +
           L" attempts in a row without new bytes)");
      return;
    }
    ++retries_without_progress_;
    delay = limits_.transfer.retry_delay;
  }
  // The overall growth window is checked before another attempt is scheduled.
  if (FailWithoutProgress())
    return;
  std::wstring next = L"; trying again";
  if (delay.count())
    next += L" in " + Milliseconds(delay);
  ::OutputDebugStringW(
      (L"Brivo NetInstaller: " + cause + next + L"\n").c_str());
  // The delayed task then finds send_pending_ and calls SendNext.
  state_ = State::kRequesting;
  send_pending_ = true;
  poster_->PostTask(static_cast<DWORD>(delay.count()), this);
}

// progress_rule_ was started in Start and fed by Read, so its window spans every attempt.
bool Downloader::FailWithoutProgress() {
  if (!progress_rule_.Expired(clock_.Now()))
    return false;
  Fail(L"the file did not grow by " +
       std::to_wstring(progress_rule_.min_growth()) + L" bytes in " +
       Milliseconds(progress_rule_.window()));
  return true;
}

// state_ is set first so that tasks still queued return early.
void Downloader::Complete() {
  state_ = State::kDone;
  CloseAll();
  ::PostQuitMessage(0);
}

void Downloader::Fail(const std::wstring& cause) {
  fault_ = cause;
  ::OutputDebugStringW(
      (L"Brivo NetInstaller: download failed: " + cause + L"\n").c_str());
  state_ = State::kFailed;
  CloseAll();
  ::PostQuitMessage(1);
}

void Downloader::CloseRequest() {
  request_.reset();
}

// The callback is removed before the session handle is closed, after the request and connection
// handles beneath it have been closed.
void Downloader::CloseAll() {
  CloseRequest();
  connection_.reset();
  if (internet_)
    ::InternetSetStatusCallbackW(internet_.get(), nullptr);
  internet_.reset();
  file_.reset();
}

// With receive_timeout at 30000 ms, an abort after 31000 ms reads "no answer within 30000 ms"; an
// abort after 500 ms reads as an aborted connection.
std::wstring Downloader::DescribeError(DWORD error,
                                       milliseconds elapsed) const {
  // Wine reports a receive time-out as an aborted connection.
  if (error == ERROR_INTERNET_TIMEOUT ||
      (error == ERROR_INTERNET_CONNECTION_ABORTED &&
       elapsed >= limits_.transfer.receive_timeout)) {
    return L"no answer within " +
           Milliseconds(limits_.transfer.receive_timeout);
  }
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return L"the server's name could not be resolved";
    case ERROR_INTERNET_CANNOT_CONNECT:
      return L"the server could not be reached";
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return L"the connection was aborted";
    case ERROR_INTERNET_CONNECTION_RESET:
      return L"the connection was reset";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return L"an answer that is not HTTP";
    // StatusCallback stores this code for a redirect it refuses.
    case ERROR_INTERNET_INVALID_URL:
      return L"a redirect to a host outside the allowed ones";
    default:
      return L"WinINet error " + std::to_wstring(error);
  }
}

// An elapsed time of 0 keeps an abort from being described as a time-out.
void Downloader::HandleCallbackError(DWORD error) {
  error = download::ToInternetError(error);
  if (download::IsRetriedRequestError(error))
    EndAttempt(DescribeError(error, milliseconds(0)));
  else
    Fail(DescribeError(error, milliseconds(0)));
}

void Downloader::OnConnecting() {
  std::lock_guard<std::mutex> hold(connection_lock_);
  connection_socket_.OnConnecting();
}

// When the deadline fired while this connect was under way, CutConnection had no socket to cut, so
// the one just connected is cut here.
void Downloader::OnConnected(const std::string& address) {
  std::lock_guard<std::mutex> hold(connection_lock_);
  connection_socket_.OnConnected(address);
  // The connect outlasted the request's time: nothing is read on it.
  if (answer_time_up_)
    connection_socket_.Cut();
}

// The flag makes a connect that finishes later cut its socket in OnConnected.
void Downloader::CutConnection() {
  std::lock_guard<std::mutex> hold(connection_lock_);
  answer_time_up_ = true;
  // Before the request's handle is closed, while the socket can carry
  // nothing else.
  connection_socket_.Cut();
}

// static
void CALLBACK Downloader::StatusCallback(HINTERNET /*handle*/,
                                         DWORD_PTR context,
                                         DWORD status, void* info,
                                         DWORD info_length) {
  // Callbacks without a context are ignored; the connection and every request carry `this`.
  auto* self = reinterpret_cast<Downloader*>(context);
  if (!self)
    return;
  // A synchronous request connects, and calls back, on the thread that sends
  // it, while the deadline's timer may cut the connection from another.
  if (status == INTERNET_STATUS_CONNECTING_TO_SERVER) {
    self->OnConnecting();
  } else if (status == INTERNET_STATUS_CONNECTED_TO_SERVER) {
    self->OnConnected(
        download::RequestSocket::ConnectedAddress(info, info_length));
  } else if (status == INTERNET_STATUS_REQUEST_COMPLETE && info) {
    const auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
    // Success needs no action: the synchronous send already returned.
    if (result->dwError == ERROR_SUCCESS)
      return;
    // Handled on the downloader's own thread.
    DWORD expected = 0;
    // Only the first error is kept until OnTask takes it, so each stored error is posted once.
    if (self->callback_error_.compare_exchange_strong(expected,
                                                      result->dwError)) {
      self->PostToOwner();
    }
  } else if (status == INTERNET_STATUS_REDIRECT && info) {
    // The request handle stays owned by the downloader: a refused redirect
    // fails the download on its next task instead of closing it here.
    UrlParts parts;
    // A refused redirect is stored as ERROR_INTERNET_INVALID_URL, which HandleCallbackError fails
    // through DescribeError.
    if (!self->SplitUrl(static_cast<const wchar_t*>(info), &parts) ||
        !download::IsHostAllowed(parts.host,
                                 self->allowed_host_suffixes_)) {
      DWORD expected = 0;
      if (self->callback_error_.compare_exchange_strong(
              expected, ERROR_INTERNET_INVALID_URL)) {
        self->PostToOwner();
      }
    }
  }
}

}  // namespace xp_installer
