// The stall rule: time is cut into windows from the start of a request; a
// window that ends before the request's answer, or with fewer body bytes
// than the bound, has stalled the request.

#ifndef DESKTOP_COMMON_DOWNLOAD_STALL_RULE_H_
#define DESKTOP_COMMON_DOWNLOAD_STALL_RULE_H_

#include <stdint.h>

#include <chrono>

namespace brivo {
namespace download {

class StallRule {
 public:
  using Time = std::chrono::milliseconds;

  enum class Verdict {
    kWindowOpen,  // The current window has not ended yet.
    kNextWindow,  // It brought enough; the next one began.
    kStalled,
  };

  StallRule(Time window, uint64_t min_bytes)
      : window_(window), min_bytes_(min_bytes) {}

  // A request starts at |now|: its first window, without an answer yet.
  void StartRequest(Time now);
  // The request's answer came; its body bytes count from now on.
  void OnAnswer() { answered_ = true; }
  void OnBytes(uint64_t count) { window_bytes_ += count; }

  // The end of the current window.
  Time window_end() const { return window_start_ + window_; }
  bool answered() const { return answered_; }
  uint64_t window_bytes() const { return window_bytes_; }
  Time window() const { return window_; }
  uint64_t min_bytes() const { return min_bytes_; }

  // Judges the current window at |now|.
  Verdict Check(Time now);

 private:
  const Time window_;
  const uint64_t min_bytes_;
  Time window_start_{0};
  uint64_t window_bytes_ = 0;
  bool answered_ = false;
};

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_STALL_RULE_H_
