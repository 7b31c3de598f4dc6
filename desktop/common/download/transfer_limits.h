// The bounds of one download: how long its waits last, when it has stalled
// or stopped making progress, and how much of an answer it takes.
//
// The header, body and progress bounds are the same for every download;
// the time-outs, the stall rule and the retry delay are each downloader's
// own (the defaults are the installer's).

#ifndef DESKTOP_COMMON_DOWNLOAD_TRANSFER_LIMITS_H_
#define DESKTOP_COMMON_DOWNLOAD_TRANSFER_LIMITS_H_

#include <stdint.h>

#include <chrono>

namespace brivo {
namespace download {

// The most an answer's headers may hold, in bytes.
constexpr uint64_t kMaxHeaderBytes = 64 * 1024;
// Well above any real package: the most a body may hold unless its owner
// sets less.
constexpr uint64_t kMaxBodyBytes = 512 * 1024 * 1024;

struct TransferLimits {
  // WinINet's own waits: for a connection, and for each receive and send.
  std::chrono::milliseconds connect_timeout{60000};
  std::chrono::milliseconds receive_timeout{30000};
  // The wait before a request that follows one without progress.
  std::chrono::milliseconds retry_delay{6000};
  // The stall rule: a request that has not answered within |stall_window|,
  // or an answer whose body brought fewer than |stall_bytes| in it, has
  // stalled.
  std::chrono::milliseconds stall_window{20000};
  uint64_t stall_bytes = 1024;
  // The progress rule: a download whose body has not grown past the
  // longest it has been by |progress_bytes| within |progress_window| ends,
  // whatever retries it has left.
  std::chrono::milliseconds progress_window{std::chrono::minutes(5)};
  uint64_t progress_bytes = 64 * 1024;
  // The whole download with its retries and redirects; zero for none
  // beyond the rules above.
  std::chrono::milliseconds whole{0};
  uint64_t max_header_bytes = kMaxHeaderBytes;
  uint64_t max_body_bytes = kMaxBodyBytes;
};

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_TRANSFER_LIMITS_H_
