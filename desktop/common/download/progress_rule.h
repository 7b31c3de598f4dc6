// The progress rule, after curl's low-speed limit: a download progresses
// while its body grows past the longest it has been by |min_growth| bytes
// within every |window|. Bodies that start again, trickle or stop do not
// progress, however often they are asked for again.

#ifndef DESKTOP_COMMON_DOWNLOAD_PROGRESS_RULE_H_
#define DESKTOP_COMMON_DOWNLOAD_PROGRESS_RULE_H_

#include <stdint.h>

#include <chrono>

namespace brivo {
namespace download {

class ProgressRule {
 public:
  using Time = std::chrono::milliseconds;

  ProgressRule(Time window, uint64_t min_growth)
      : window_(window), min_growth_(min_growth) {}

  // The download starts at |now| with an empty body.
  void Start(Time now);
  // The body is |length| bytes long at |now|.
  void OnLength(uint64_t length, Time now);

  // When the download has stopped progressing unless it grows before.
  Time deadline() const { return mark_time_ + window_; }
  bool Expired(Time now) const { return now >= deadline(); }
  // The longest the body has been.
  uint64_t longest() const { return longest_; }
  Time window() const { return window_; }
  uint64_t min_growth() const { return min_growth_; }

 private:
  const Time window_;
  const uint64_t min_growth_;
  uint64_t longest_ = 0;
  // The length at the last progress, and when it was reached.
  uint64_t mark_ = 0;
  Time mark_time_{0};
};

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_PROGRESS_RULE_H_
