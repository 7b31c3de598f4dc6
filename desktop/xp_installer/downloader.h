// A resumable, retrying HTTP(S) download into a file over synchronous
// WinINet, driven by tasks posted to the calling thread. It ends the message
// loop with PostQuitMessage: 0 when the file is complete, 1 on failure.
//
// The URL goes to the server as it is given, escapes and all. A resume asks
// for the bytes after those written only when the file's version can be
// proven: by a strong ETag sent as If-Range, or by a Last-Modified that the
// partial answer carries back unchanged. Any other answer, and any resume
// without such a validator, starts the file again from byte 0. A body is
// complete only at its announced length; one of unknown length (chunked, or
// ended by closing) is complete only when the server answers that nothing
// follows it.
//
// Every attempt that ends without completing the file ends on a stated
// cause. Attempts that bring new bytes are followed at once; the others
// wait before the next one, and the download fails after a bounded number
// of them in a row, whatever the server answers. A request whose whole
// answer (its headers) does not come within a bound, or whose headers pass
// a bound, ends its attempt; at that bound its connection is shut down, so
// that WinINet stops reading headers that keep coming. A body that brings
// fewer than a stated number of bytes in a stated time counts as stalled.
// The download fails when its file has not grown for too long, and when the
// file would pass its largest allowed size.
#ifndef DESKTOP_XP_INSTALLER_DOWNLOADER_H_
#define DESKTOP_XP_INSTALLER_DOWNLOADER_H_

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/common/download/progress_rule.h"
#include "desktop/common/download/request_socket.h"
#include "desktop/common/download/stall_rule.h"
#include "desktop/common/download/transfer_limits.h"
#include "desktop/xp_installer/scoped_handle.h"
#include "desktop/xp_installer/task_poster.h"
#include "desktop/xp_installer/tick_clock.h"

namespace xp_installer {

class ProgressSink;

// The bounds of a download; a real installation uses the defaults.
struct DownloadLimits {
  DownloadLimits();

  // WinINet's waits (a server that accepts and never answers fails the
  // attempt), the wait after an attempt that brought no new bytes, and the
  // stall, progress, header and file bounds. An attempt has brought new
  // bytes when the file grew past its longest length by at least the stall
  // rule's bytes.
  brivo::download::TransferLimits transfer;
  // Bounds a request as a whole, from its sending to the end of its
  // answer's headers, however the bytes come.
  std::chrono::milliseconds answer_timeout{60000};
  // Retries in a row after attempts that brought no new bytes: with n, the
  // (n + 1)th such attempt in a row fails the download.
  int max_retries = 10;
};

class Downloader : public TaskTarget {
 public:
  enum class State { kRequesting = 1, kReading = 2, kFailed = 3, kDone = 4 };

  static constexpr DWORD kReadChunk = 1024;

  Downloader(TaskPoster* poster, ProgressSink* progress, HWND parent,
             std::vector<std::wstring> allowed_host_suffixes,
             const DownloadLimits& limits = DownloadLimits());
  ~Downloader() override;
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Creates `file` and sends the first request; false when that fails.
  bool Start(const std::wstring& url, const std::wstring& file);

  State state() const { return state_; }
  uint64_t bytes_written() const { return bytes_written_; }
  // Why the last attempt ended without completing the file, or why the
  // download failed ("" when neither happened). Each cause is also written
  // to the debugger output.
  const std::wstring& fault() const { return fault_; }

  // TaskTarget:
  void OnTask() override;

 private:
  struct UrlParts {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;
  };
  bool SplitUrl(const std::wstring& url, UrlParts* parts) const;
  enum class SendResult { kSent, kConnectionFailed, kFailed };
  SendResult SendRequest(const std::wstring& headers);
  // Sends the next attempt's request: a resume when the file can continue.
  void SendNext();
  bool QueryHeader(DWORD query, std::wstring* value) const;
  bool QueryNumber(DWORD query, DWORD* value) const;
  // The answer's Content-Length: false with `*fault` set when it is not a
  // plain number, false with no fault when there is none.
  bool QueryContentLength(uint64_t* length, std::wstring* fault) const;
  void CheckResponse();
  // Takes the validators and the length of a full (200) answer; why its
  // length cannot be read, or "" when it can.
  std::wstring AcceptFullResponse();
  // Why a 206 cannot continue the file at the bytes written, or "" when it
  // can.
  std::wstring PartialResponseFault();
  // Why the answer's ETag and Last-Modified do not name the version that the
  // file holds, or "" when they do.
  std::wstring ValidatorFault() const;
  // Why a 416 to a request for what follows a body of unknown length does
  // not prove that body whole, or "" when it does.
  std::wstring UnsatisfiedRangeFault() const;
  // The strong ETag, else the Last-Modified, of the version the file holds;
  // "" when no resume can prove that version.
  std::wstring ResumeValidator() const;
  // Empties the file for an answer that starts it again.
  bool Rewind();
  void Read();
  // The body ended: the file is complete, or the next attempt continues it.
  void FinishBody();
  // Ends the current attempt for `cause` and starts the next one, at once
  // when this one brought new bytes, else after the retry delay; fails when
  // too many attempts in a row brought none. `start_over` empties the file.
  void EndAttempt(const std::wstring& cause, bool start_over = false);
  // Fails the download when its file has not grown for too long; true then.
  bool FailWithoutProgress();
  void Fail(const std::wstring& cause);
  void Complete();
  void CloseAll();
  void CloseRequest();
  // The cause of a WinINet error of a call that took `elapsed`.
  std::wstring DescribeError(DWORD error,
                             std::chrono::milliseconds elapsed) const;
  void HandleCallbackError(DWORD error);
  // From the status callback, while a request connects to the server.
  void OnConnecting();
  void OnConnected(const std::string& address);
  // The current request's time ran out: shuts its connection down.
  void CutConnection();
  // Posts a task to this downloader on its own thread from any thread.
  void PostToOwner();
  static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context,
                                      DWORD status, void* info,
                                      DWORD info_length);

  State state_ = State::kRequesting;
  // CloseAll() closes them in reverse order: the request, the connection,
  // the root handle (its status callback removed first) and the file.
  ScopedFileHandle file_;
  ScopedInternetHandle internet_;
  ScopedInternetHandle connection_;
  ScopedInternetHandle request_;
  std::wstring url_;
  std::vector<std::wstring> allowed_host_suffixes_;
  // The file's whole length, when an answer has stated it.
  bool length_known_ = false;
  uint64_t content_length_ = 0;
  uint64_t bytes_written_ = 0;
  // The longest the file had been when the current attempt began.
  uint64_t longest_at_attempt_start_ = 0;
  // Validators of the 200 answer that the file's bytes come from.
  std::wstring etag_;
  std::wstring last_modified_;
  // Where the current answer's body must end in the file (0: unknown).
  uint64_t body_end_ = 0;
  // The current request asks whether anything follows a body of unknown
  // length.
  bool asking_for_more_ = false;
  // The next request waits for a delayed task.
  bool send_pending_ = false;
  // Why the last send could not reach the server.
  std::wstring send_fault_;
  std::wstring fault_;
  HWND parent_;
  ProgressSink* progress_;
  TaskPoster* poster_;
  const DownloadLimits limits_;
  int retries_without_progress_ = 0;
  TickClock clock_;
  brivo::download::StallRule stall_;
  // Knows the longest the file has been.
  brivo::download::ProgressRule progress_rule_;
  // An error that the status callback reported, handled on the next task.
  std::atomic<DWORD> callback_error_{0};
  // Guards the two below: a request's thread finds its connection (on a
  // kept-alive one, the last found), and a timer's thread shuts it down.
  std::mutex connection_lock_;
  brivo::download::RequestSocket connection_socket_;
  // The current request's time ran out: a connection it makes from now on
  // is shut down at once.
  bool answer_time_up_ = false;
  DWORD owner_thread_;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_DOWNLOADER_H_
