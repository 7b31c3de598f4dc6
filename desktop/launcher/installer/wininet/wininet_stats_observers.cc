/*
 * Turns downloader events into statistics entries. The prefixed observer writes the WinINet error
 * and the HTTP status at top-level keys under its prefix. The chunk observer adds a new dictionary
 * to the list at each OnChunkStart. Every later event goes into that dictionary through
 * WriteChunk, under lock_, and events that come before any start are dropped. OnChunkEnd stamps
 * the end and advances chunk_number_, but the dictionary stays current until the next start.
 */
#include "desktop/launcher/installer/wininet/wininet_stats_observers.h"

#include "base/strings/utf_string_conversions.h"

namespace brivo {
namespace installer {

WininetPrefixedStatsObserver::WininetPrefixedStatsObserver(
    Stats stats,
    const std::string& prefix)
    : stats_(stats), prefix_(prefix) {}

void WininetPrefixedStatsObserver::OnWininetError(unsigned long code) {
  stats_.SetInteger(prefix_ + "wininet_error", static_cast<int>(code));
}

void WininetPrefixedStatsObserver::OnHttpStatus(unsigned long status) {
  stats_.SetInteger(prefix_ + "http_status", static_cast<int>(status));
}

WininetChunkStatsObserver::WininetChunkStatsObserver(
    Stats stats,
    const std::string& list_key)
    : stats_(stats), list_key_(list_key), chunk_(stats) {}

template <typename Write>
void WininetChunkStatsObserver::WriteChunk(Write write) {
  base::AutoLock hold(lock_);
  if (has_chunk_)
    write(chunk_);
}

void WininetChunkStatsObserver::OnChunkStart(uint64_t offset) {
  base::AutoLock hold(lock_);
  chunk_ = stats_.AppendDictionary(list_key_);
  has_chunk_ = true;
  chunk_.SetInteger("chunk_start", static_cast<int>(offset));
  chunk_.SetInteger("chunk_number", chunk_number_);
  chunk_.RecordTime("chunk_start_time");
}

void WininetChunkStatsObserver::OnConnected(const std::string& address) {
  WriteChunk([&](Stats& chunk) { chunk.SetString("ip", address); });
}

void WininetChunkStatsObserver::OnRedirect(const std::wstring& url) {
  WriteChunk([&](Stats& chunk) {
    chunk.SetString("redirected_url", base::WideToUTF8(url));
  });
}

void WininetChunkStatsObserver::OnHeader(const std::wstring& name,
                                         const std::wstring& value) {
  WriteChunk([&](Stats& chunk) {
    chunk.SetString("headers." + base::WideToUTF8(name),
                    base::WideToUTF8(value));
  });
}

void WininetChunkStatsObserver::OnWininetError(unsigned long code) {
  WriteChunk([&](Stats& chunk) {
    chunk.SetInteger("wininet_error", static_cast<int>(code));
  });
}

void WininetChunkStatsObserver::OnHttpStatus(unsigned long status) {
  WriteChunk([&](Stats& chunk) {
    chunk.SetInteger("http_status", static_cast<int>(status));
  });
}

void WininetChunkStatsObserver::OnRetry(int count) {
  WriteChunk([&](Stats& chunk) { chunk.SetInteger("retry_count", count); });
}

void WininetChunkStatsObserver::OnChunkEnd(uint64_t offset) {
  base::AutoLock hold(lock_);
  if (!has_chunk_)
    return;
  chunk_.SetInteger("chunk_end", static_cast<int>(offset));
  chunk_.RecordTime("chunk_end_time");
  // The number advances only here, so a start without a matching end shares its number with the
  // next start. has_chunk_ stays true, so events after an end still land in the ended dictionary.
  ++chunk_number_;
}

}  // namespace installer
}  // namespace brivo
