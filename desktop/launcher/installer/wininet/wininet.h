#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_H_

#include <windows.h>
#include <wininet.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/scoped_refptr.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"
#include "desktop/launcher/installer/wininet/wininet_delegate.h"
#include "desktop/launcher/installer/wininet/wininet_observer.h"
#include "desktop/launcher/installer/wininet/wininet_response_writer.h"
#include "desktop/launcher/installer/wininet/wininet_url.h"

namespace brivo {
namespace installer {

class WininetTerminationThread;

// Downloads one URL at a time with asynchronous WinINet: allow-listed hosts
// (redirects included), GET or POST, resume with byte ranges, retries,
// proxy login through the UI thread. Used on one thread, the one that calls
// Download; the completion callback runs there.
class Wininet {
 public:
  enum State {
    STATE_IDLE = 0,
    STATE_REQUEST_SENT = 1,
    STATE_RECEIVING = 2,
    STATE_STOPPED = 3,
    STATE_FAILED = 4,
    STATE_COMPLETED = 5,
  };

  static constexpr int kDefaultMaxRetries = 600;
  static constexpr int kRetryDelayMs = 6000;
  static constexpr int kMaxRedirects = 10;

  // |ui_handler| is required; |delegate| may be null. Both must outlive this.
  Wininet(WininetUICallbackHandler* ui_handler,
          WininetProgressDelegate* delegate);
  ~Wininet();
  Wininet(const Wininet&) = delete;
  Wininet& operator=(const Wininet&) = delete;

  void SetAllowedDomains(const std::vector<std::wstring>& domains);
  // A maximum of n allows n + 1 retries.
  void SetMaxRetries(int max_retries);
  void SetRetryDelayForTesting(base::TimeDelta delay) { retry_delay_ = delay; }

  // Starts downloading |url| (POST when |body| is non-empty). False when it
  // did not start; otherwise |done| runs later on this thread once the state
  // is failed or completed. Null |writer| or |observer| get the defaults.
  bool Download(const std::wstring& url,
                const std::string& body,
                const base::Closure& done,
                std::unique_ptr<WininetResponseWriter> writer,
                std::unique_ptr<WininetObserver> observer);
  // Ends the current download without running its callback.
  void Stop();

  State state() const { return state_; }
  uint32_t downloaded_bytes() const { return downloaded_bytes_; }
  uint32_t expected_size() const { return expected_size_; }

  // Maps the Winsock errors that Wine reports to WinINet's codes.
  static DWORD NormalizeError(DWORD error);

 private:
  // Per connection data reached from the status callback. Never freed:
  // WinINet may call back for a closed connection at any later time.
  struct Connection {
    Wininet* owner;
    volatile LONG closing;
    HANDLE terminated;  // Manual-reset.
  };

  static void CALLBACK StatusCallback(HINTERNET handle,
                                      DWORD_PTR context,
                                      DWORD status,
                                      LPVOID info,
                                      DWORD info_length);
  static void RunProxyDialog(WininetUICallbackHandler* ui_handler,
                             HINTERNET request,
                             scoped_refptr<base::SingleThreadTaskRunner> reply,
                             base::WeakPtr<Wininet> wininet);

  // On WinINet's threads.
  void OnRequestComplete(DWORD error);
  void OnRedirectStatus(const std::wstring& url);
  bool HandleInitialCompletion();
  void HandleCompletionInProgress();
  void CheckRetriesAndResume();
  bool QueryHeader(DWORD query, std::wstring* value);
  void PostToOwner(void (Wininet::*method)());

  // On the downloading thread.
  bool Connect();
  bool OpenRequest(const std::wstring& headers);
  void Resume();
  void FollowRedirect(const std::wstring& url);
  void OnProxyLoginResult(DWORD result);
  void OnDownloadFailed();
  void OnDownloadCompleted();
  void NotifyTotalProgress(uint32_t total);
  void NotifyCurrentProgress(uint32_t current);
  void NotifyStalled();
  void CloseRequest();
  void CloseConnection();
  void SetState(State state);
  bool IsActive() const;

  WininetUrl url_parts_;
  HINTERNET internet_ = nullptr;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  std::wstring url_;
  std::string body_;
  std::vector<std::wstring> allowed_domains_;
  std::unique_ptr<WininetResponseWriter> writer_;
  std::unique_ptr<WininetObserver> observer_;
  uint32_t expected_size_ = 0;
  char buffer_[1024];
  DWORD last_read_ = 0;
  uint32_t downloaded_bytes_ = 0;
  Connection* connection_data_ = nullptr;
  std::unique_ptr<WininetTerminationThread> termination_thread_;
  scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
  WininetUICallbackHandler* const ui_handler_;
  WininetProgressDelegate* const delegate_;
  base::Closure done_;
  int retry_count_ = 0;
  int max_retries_ = kDefaultMaxRetries;
  int redirect_count_ = 0;
  base::TimeDelta retry_delay_ =
      base::TimeDelta::FromMilliseconds(kRetryDelayMs);
  State state_ = STATE_IDLE;
  base::WeakPtrFactory<Wininet> weak_factory_{this};
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_H_
