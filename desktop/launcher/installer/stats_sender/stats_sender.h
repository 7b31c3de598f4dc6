// Collects what happens during one installer run into one statistics
// document and uploads it to the autoupdate server at the end of the run.
//
// Writers throughout the front end add values through Stats handles from
// GetStats(); one lock guards the whole document.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_SENDER_H_
#define DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_SENDER_H_

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"
#include "base/values.h"
#include "desktop/launcher/installer/stats_sender/stats.h"
#include "desktop/launcher/installer/wininet/wininet.h"

namespace brivo {
namespace installer {

class PackageFetcherDelegate;
class PackageFetcherUICallbackHandler;

class StatsSender {
 public:
  // The upload, retries included, ends within this after Send.
  static constexpr int kUploadLimitSeconds = 120;
  // The server's reply is "ok": no more of it is read.
  static constexpr uint64_t kMaxReplyBytes = 64 * 1024;

  // Writes the base keys. |ui_handler| is required, |delegate| may be null;
  // both must outlive the sender. They serve the upload's downloader.
  StatsSender(PackageFetcherUICallbackHandler* ui_handler,
              PackageFetcherDelegate* delegate);
  ~StatsSender();
  StatsSender(const StatsSender&) = delete;
  StatsSender& operator=(const StatsSender&) = delete;

  // The handle of the root document.
  Stats GetStats() { return root_; }

  // Sums up the package downloads: "wininet_retries" is the number of chunk
  // entries of all "fetches", "download_ips" the "ip" values of those
  // entries joined with "; ". Writes nothing without a "fetches" list.
  void WriteDownloadSummary();

  // Writes the download summary and starts posting the document as JSON to
  // the autoupdate server's feedback URL. Without |wait_for_network| a
  // failing upload gives up after three retries; either way it ends within
  // the upload's limit. True when the upload
  // started: |done| then runs on this thread when it ends. False (logged)
  // when it could not start: |done| has then run already, except when the
  // document could not be written as JSON.
  bool Send(bool wait_for_network, const base::Closure& done);

  // The feedback URL: port 3000 of the local machine with the switch
  // "local-stats-server", else the autoupdate URL + "netinstaller/feedback".
  std::wstring GetUploadUrl() const;

  // Replaces the branding's autoupdate URL.
  void SetAutoupdateUrlForTesting(const std::string& url) {
    autoupdate_url_for_testing_ = url;
  }
  Wininet* downloader_for_testing() { return &downloader_; }

 private:
  void WriteBaseKeys();

  base::Lock lock_;
  base::DictionaryValue document_;
  const base::TimeTicks start_time_;
  Stats root_;
  Wininet downloader_;
  std::string autoupdate_url_for_testing_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_SENDER_H_
