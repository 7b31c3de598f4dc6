// Download observers that write into the installer's statistics.

#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_STATS_OBSERVERS_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_STATS_OBSERVERS_H_

#include <string>

#include "base/synchronization/lock.h"
#include "desktop/launcher/installer/stats_sender/stats.h"
#include "desktop/launcher/installer/wininet/wininet_observer.h"

namespace brivo {
namespace installer {

// Records only the WinINet error and the HTTP status, as integers at
// prefix + "wininet_error" and prefix + "http_status".
class WininetPrefixedStatsObserver : public WininetObserver {
 public:
  WininetPrefixedStatsObserver(Stats stats, const std::string& prefix);

  void OnWininetError(unsigned long code) override;
  void OnHttpStatus(unsigned long status) override;

 private:
  Stats stats_;
  const std::string prefix_;
};

// Appends one dictionary per chunk to the list at |list_key|: "chunk_start",
// "chunk_number", "chunk_start_time", then what happens in the chunk ("ip",
// "redirected_url", "headers.<name>", "wininet_error", "http_status",
// "retry_count"), and "chunk_end", "chunk_end_time". A chunk is a whole
// download, resumed requests included: everything after its start lands in
// the same dictionary, and each end overwrites the previous one.
class WininetChunkStatsObserver : public WininetObserver {
 public:
  WininetChunkStatsObserver(Stats stats, const std::string& list_key);

  void OnChunkStart(uint64_t offset) override;
  void OnConnected(const std::string& address) override;
  void OnRedirect(const std::wstring& url) override;
  void OnHeader(const std::wstring& name, const std::wstring& value) override;
  void OnWininetError(unsigned long code) override;
  void OnHttpStatus(unsigned long status) override;
  void OnRetry(int count) override;
  void OnChunkEnd(uint64_t offset) override;

 private:
  // Runs |write| on the current chunk's dictionary, when there is one.
  template <typename Write>
  void WriteChunk(Write write);

  Stats stats_;
  const std::string list_key_;
  base::Lock lock_;  // Guards the fields below.
  int chunk_number_ = 0;
  Stats chunk_;
  bool has_chunk_ = false;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_STATS_OBSERVERS_H_
