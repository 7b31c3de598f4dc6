#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_H_

#include <windows.h>
#include <wininet.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/scoped_refptr.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"
#include "desktop/common/download/progress_rule.h"
#include "desktop/common/download/stall_rule.h"
#include "desktop/common/download/transfer_limits.h"
#include "desktop/launcher/installer/wininet/scoped_internet_handle.h"
#include "desktop/launcher/installer/wininet/wininet_observer.h"
#include "desktop/launcher/installer/wininet/wininet_read_size.h"
#include "desktop/launcher/installer/wininet/wininet_response_writer.h"
#include "desktop/launcher/installer/wininet/wininet_url.h"

namespace brivo {
namespace installer {

class PackageFetcherDelegate;
class PackageFetcherUICallbackHandler;
class WininetTerminationThread;

// Downloads one URL at a time with asynchronous WinINet: hosts checked
// against an allow-list (redirects included), GET or POST, the body fed to a
// response writer, resume with byte ranges, retries, proxy login through the
// front end's UI thread. Used on one thread with a message loop, the one
// that calls Download; progress and the completion callback run there.
//
// Every download ends within its limits (download::TransferLimits): a
// request without an answer, or a body that trickles, is closed and tried
// again; a download whose body stops growing ends whatever retries are
// left; headers and bodies past their bounds end it at once. A POST that
// reached the server is never sent again.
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

  using Limits = download::TransferLimits;

  static constexpr int kDefaultMaxRetries = 600;
  static constexpr int kMaxRedirects = 10;
  // Reads of what a query finds waiting (under Wine at most 8 KiB) that
  // bring this many bytes without once finding nothing show a link faster
  // than such reads: large reads take over.
  static constexpr uint32_t kLargeReadsAfter = 1024 * 1024;

  // |ui_handler| is required; |delegate| may be null. Both must outlive this.
  Wininet(PackageFetcherUICallbackHandler* ui_handler,
          PackageFetcherDelegate* delegate,
          const Limits& limits = Limits());
  ~Wininet();
  Wininet(const Wininet&) = delete;
  Wininet& operator=(const Wininet&) = delete;

  // Replaces the allow-list; an empty list allows every host.
  void SetAllowedDomains(const std::vector<std::wstring>& domains);
  // A retry is refused only when the count is already above the maximum,
  // so a maximum of n allows n + 1 retries. The count goes back to 0 only
  // when a response brings at least the limits' |stall_bytes| past the
  // furthest point the download had reached: a server that answers and
  // then sends nothing new, or trickles, is retried at most n + 1 times,
  // while one that keeps bringing bytes keeps going.
  void SetMaxRetries(int max_retries);

  // Starts downloading |url| (POST of |body| when it is non-empty). False
  // when it did not start: nothing is posted then. Otherwise |done| runs
  // later on this thread, once the state is failed or completed. Null
  // |writer| or |observer| get the base classes, which keep nothing. The
  // body is bounded by the limits' and the writer's bounds, the lower one.
  bool Download(const std::wstring& url,
                const std::string& body,
                const base::Closure& done,
                std::unique_ptr<WininetResponseWriter> writer,
                std::unique_ptr<WininetObserver> observer);
  // Ends the current download without running its callback.
  void Stop();

  State state() const { return state_; }
  int retry_count() const { return retry_count_; }
  // What made the last download fail; empty unless its state is failed.
  const std::string& failure() const { return failure_; }
  uint64_t downloaded_bytes() const { return downloaded_bytes_; }
  uint64_t expected_size() const { return expected_size_; }
  // The limits in force (in test builds, after the test's time scale).
  const Limits& limits() const { return limits_; }

 private:
  class Connection;

  static void CALLBACK StatusCallback(HINTERNET handle,
                                      DWORD_PTR context,
                                      DWORD status,
                                      LPVOID info,
                                      DWORD info_length);

  // On WinINet's threads, with the connection's lock held.
  void OnStatus(HINTERNET handle, DWORD status, LPVOID info, DWORD length);
  void OnRedirectStatus(const std::wstring& url);
  void PostFailure(const std::string& reason);
  // Records a redirect to |url|; when it does not crack or leaves the
  // allow-list, posts the failure and returns false.
  bool CheckRedirect(const std::wstring& url);
  void OnRequestComplete(const INTERNET_ASYNC_RESULT& result);
  bool HandleInitialCompletion();
  // Empty when the answer's headers are within their bound, else what is
  // wrong with them.
  std::string CheckHeaderSize();
  // Whether the answer is HTTP with a status, which it gives.
  bool IsHttpAnswer(DWORD* status);
  // The answer to the request for the bytes after a body of unknown
  // length: false when it settled the download (completed or failed).
  bool HandleEndProbeAnswer(DWORD status);
  bool HandleRedirect(DWORD status);
  void RecordValidators();
  // Takes the length that a whole (200) answer announces; false when the
  // download failed.
  bool TakeAnnouncedLength();
  // Empty when a 206 continues the body as it was asked to, else what is
  // wrong with it.
  std::string CheckPartialAnswer();
  // Empty when the answer names the version of the body that the bytes
  // kept come from, else what it names.
  std::string CheckVersion(const char* answer);
  // Reads what has arrived, as long as something has; the read loop of
  // the body.
  void ReadBody();
  // Hands |count| bytes of the buffer to the writer; false when the
  // download failed.
  bool TakeBytes(DWORD count);
  void OnReadError(DWORD error);
  void OnBodyEnd();
  // Empty when a 416 to the request for the bytes after a body of unknown
  // length confirms that the body ended there, else what is wrong with it.
  std::string CheckUnsatisfiedRange();
  // The body stopped before its end: resumes at once when this response
  // brought new bytes, else counts a retry. The reply to a POST is never
  // resumed: that would send the POST again.
  void OnTransferInterrupted(const std::string& problem);
  // A request that got no usable answer: counts a retry and sends it
  // again, unless it was a POST that reached the server.
  void OnRequestFailed(const std::string& problem);
  // Counts a retry and resumes after the retry delay, or |at_once|; fails
  // once the retries are spent.
  void CheckRetriesAndResume(const std::string& problem, bool at_once);
  bool QueryHeader(DWORD query, const wchar_t* name, std::wstring* value);
  void PostToSelf(void (Wininet::*method)());

  // On the downloading thread.
  bool StartDownload(const std::wstring& url);
  bool OpenRequest(const std::wstring& headers);
  void SetTimeouts();
  // The headers that resume the body where it stopped; none when it starts
  // again (at its first byte, or without a validator: then what was
  // written is dropped). False when the writer could not restart.
  bool MakeRangeHeader(std::wstring* header);
  void Resume();
  void FollowRedirect(const std::wstring& url);
  void RequestProxyLogin();
  void OnProxyLoginResult(int result);
  void Fail(const std::string& reason);
  void OnDownloadCompleted();
  // The stall window of request |number| ended.
  void CheckStall(int number);
  // The progress rule's deadline came.
  void CheckProgress();
  void OnWholeLimitReached();
  void NotifyTotalProgress(uint64_t total);
  void NotifyCurrentProgress();
  void NotifyStalled();
  // Closes the current request and ends its connection, so that WinINet
  // reads no more of its answer and no later request goes on it.
  void CloseRequest();
  // With the connection's lock held: ends the current request's connection.
  void EndConnection();
  void CloseConnection();
  void SetState(State state);
  bool IsActive() const;

  WininetUrl url_parts_;
  ScopedInternetHandle internet_;
  ScopedInternetHandle connection_;
  ScopedInternetHandle request_;
  std::wstring url_;
  std::string body_;
  std::vector<std::wstring> allowed_domains_;
  std::unique_ptr<WininetResponseWriter> writer_;
  std::unique_ptr<WininetObserver> observer_;
  // The most the current download's body may hold.
  uint64_t body_bound_ = 0;
  std::atomic<uint64_t> expected_size_{0};
  std::atomic<uint64_t> downloaded_bytes_{0};
  std::atomic<bool> progress_posted_{false};
  // The status callback's, under the connection's lock.
  WininetReadSize read_size_;
  base::TimeTicks read_started_;
  // New bytes of the current response, and where its body must end
  // (0: unknown).
  uint64_t response_new_bytes_ = 0;
  uint64_t response_end_ = 0;
  // Whether the current request asks for the bytes after a body of unknown
  // length (set until an answer settles it).
  bool probing_end_ = false;
  // Whether the current request made a connection of its own (else it
  // went on one that WinINet kept), and whether WinINet has sent it.
  bool request_connected_ = false;
  bool request_delivered_ = false;
  // Whether reads ask for read_size_ without a query first, and the bytes
  // that queries found waiting since one last found nothing.
  bool large_reads_ = false;
  uint32_t backlog_bytes_ = 0;
  // The current request's number, for its stall window; downloading
  // thread.
  int request_number_ = 0;
  const Limits limits_;
  // Under the connection's lock.
  download::StallRule stall_;
  download::ProgressRule progress_;
  base::TimeTicks last_progress_post_;
  // The status callback's view of the current download; see wininet.cc.
  scoped_refptr<Connection> connection_data_;
  std::unique_ptr<WininetTerminationThread> termination_thread_;
  scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
  PackageFetcherUICallbackHandler* const ui_handler_;
  PackageFetcherDelegate* const delegate_;
  base::Closure done_;
  std::atomic<int> retry_count_{0};
  int max_retries_ = kDefaultMaxRetries;
  int redirect_count_ = 0;
  // The most body bytes this download has held; bytes past it are new.
  uint64_t furthest_bytes_ = 0;
  // Whether the current response brought new bytes; under the
  // connection's lock.
  bool response_brought_data_ = false;
  // The validators of the last whole answer, which a resume must match.
  std::wstring etag_;
  std::wstring last_modified_;
  std::string failure_;
  std::atomic<State> state_{STATE_IDLE};
  // Made on this thread for each download; WinINet's threads bind copies.
  base::WeakPtr<Wininet> weak_this_;
  base::WeakPtrFactory<Wininet> weak_factory_{this};
};

#if defined(INSTALLER_TEST_SEAMS)
// Test seams of the test build only; not thread-safe, set while no
// download runs.

// Divides every duration of the limits of the downloaders made while it
// lives by |divisor|: their owners' own bounds, made small.
class ScopedWininetTimeScaleForTesting {
 public:
  explicit ScopedWininetTimeScaleForTesting(int divisor);
  ScopedWininetTimeScaleForTesting(const ScopedWininetTimeScaleForTesting&) =
      delete;
  ScopedWininetTimeScaleForTesting& operator=(
      const ScopedWininetTimeScaleForTesting&) = delete;
  ~ScopedWininetTimeScaleForTesting();

 private:
  int previous_;
};

// Replaces InternetReadFile while it lives, for tests that play WinINet's
// part in a read.
class ScopedWininetReadFileForTesting {
 public:
  using ReadFileFunction = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);
  explicit ScopedWininetReadFileForTesting(ReadFileFunction read_file);
  ScopedWininetReadFileForTesting(const ScopedWininetReadFileForTesting&) =
      delete;
  ScopedWininetReadFileForTesting& operator=(
      const ScopedWininetReadFileForTesting&) = delete;
  ~ScopedWininetReadFileForTesting();

 private:
  ReadFileFunction previous_;
};
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_H_
