// Collects what happens during one installer run into one statistics
// document and uploads it to the autoupdate server at the end of the run.
//
// Writers throughout the front end add values through Stats handles from
// GetStats(); one lock guards the whole document.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_SENDER_H_
#define DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_SENDER_H_

#include "base/synchronization/lock.h"
#include "base/time/time.h"
#include "base/values.h"
#include "desktop/launcher/installer/stats_sender/stats.h"

namespace brivo {
namespace installer {

class PackageFetcherDelegate;
class PackageFetcherUICallbackHandler;

class StatsSender {
 public:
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

 private:
  void WriteBaseKeys();

  PackageFetcherUICallbackHandler* const ui_handler_;
  PackageFetcherDelegate* const delegate_;
  base::Lock lock_;
  base::DictionaryValue document_;
  const base::TimeTicks start_time_;
  Stats root_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STATS_SENDER_STATS_SENDER_H_
