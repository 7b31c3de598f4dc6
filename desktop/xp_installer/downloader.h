// A resumable, retrying HTTP(S) download into a file over synchronous
// WinINet, driven by tasks posted to the calling thread. It ends the message
// loop with PostQuitMessage: 0 when the file is complete, 1 on failure.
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
  void CheckResponse();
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
