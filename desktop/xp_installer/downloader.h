// A resumable, retrying HTTP(S) download into a file over synchronous
// WinINet, driven by tasks posted to the calling thread. It ends the message
// loop with PostQuitMessage: 0 when the file is complete, 1 on failure.
// A resume names the version that the file holds (If-Range) and continues
// only with a part of that version that starts at the bytes written; any
// other answer starts the file again, a bounded number of times.
#ifndef DESKTOP_XP_INSTALLER_DOWNLOADER_H_
#define DESKTOP_XP_INSTALLER_DOWNLOADER_H_

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <string>
#include <vector>

#include "desktop/xp_installer/task_poster.h"

namespace xp_installer {

class ProgressSink;

// True when `host` ends with one of `suffixes` on a label boundary, ignoring
// case: "brivo.com" allows "brivo.com" and "get.brivo.com" but not
// "evilbrivo.com"; ".brivo.com" allows subdomains only. An empty list allows
// every host.
bool IsHostAllowed(const std::wstring& host,
                   const std::vector<std::wstring>& suffixes);

class Downloader : public TaskTarget {
 public:
  enum class State { kRequesting = 1, kReading = 2, kFailed = 3, kDone = 4 };

  static constexpr DWORD kDefaultRetryDelayMs = 6000;
  // Bounds every connect, send and receive: a server that accepts and never
  // answers fails the request, which is then retried.
  static constexpr DWORD kDefaultTimeoutMs = 30000;
  static constexpr int kMaxRetries = 10;
  static constexpr DWORD kReadChunk = 1024;

  Downloader(TaskPoster* poster, ProgressSink* progress, HWND parent,
             std::vector<std::wstring> allowed_host_suffixes,
             DWORD retry_delay_ms = kDefaultRetryDelayMs,
             DWORD timeout_ms = kDefaultTimeoutMs);
  ~Downloader() override;
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Creates `file` and sends the first request; false when that fails.
  bool Start(const std::wstring& url, const std::wstring& file);

  State state() const { return state_; }
  DWORD bytes_written() const { return bytes_written_; }
  // Why the server's last refused response could not continue the file
  // ("" when none was refused); each is also written to the debugger output.
  const std::wstring& server_fault() const { return server_fault_; }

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
  bool QueryHeader(DWORD query, std::wstring* value) const;
  bool QueryNumber(DWORD query, DWORD* value) const;
  void CheckResponse();
  // Why a 206 cannot continue the file at the bytes written, or "" when it
  // can.
  std::wstring PartialResponseFault();
  // "Range" from the bytes written, with "If-Range" naming the version that
  // the file holds.
  std::wstring ResumeHeaders() const;
  // Records the server's fault, then starts the file again from byte 0, or
  // fails when too many responses were refused.
  void RefuseResponse(const std::wstring& fault);
  // Empties the file for a response that starts it again.
  bool Rewind();
  void Read();
  void Retry();
  void Restart(DWORD delay_ms);
  void Fail();
  void CloseAll();
  void CloseRequest();
  void HandleCallbackError(DWORD error);
  // Posts a task to this downloader on its own thread from any thread.
  void PostToOwner();
  static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context,
                                      DWORD status, void* info,
                                      DWORD info_length);

  State state_ = State::kRequesting;
  HINTERNET internet_ = nullptr;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  std::wstring url_;
  std::vector<std::wstring> allowed_host_suffixes_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD content_length_ = 0;
  DWORD bytes_written_ = 0;
  // Validators of the 200 response that the file's bytes come from.
  std::wstring etag_;
  std::wstring last_modified_;
  // Where the current response's body must end in the file (0: unknown).
  DWORD body_end_ = 0;
  // Responses refused because they could not continue the file; a server
  // that keeps sending them fails the download.
  int refused_responses_ = 0;
  std::wstring server_fault_;
  HWND parent_;
  ProgressSink* progress_;
  TaskPoster* poster_;
  int retry_count_ = 0;
  int max_retries_ = kMaxRetries;
  DWORD retry_delay_ms_;
  DWORD timeout_ms_;
  bool secure_ = false;
  // Resumes in a row that brought no new data.
  int resumes_without_progress_ = 0;
  DWORD bytes_at_last_resume_ = 0;
  // An error that the status callback reported, handled on the next task.
  std::atomic<DWORD> callback_error_{0};
  DWORD owner_thread_;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_DOWNLOADER_H_
