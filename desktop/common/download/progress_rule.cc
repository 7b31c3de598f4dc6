/*
 * Tracks the longest body and moves the mark, and with it the deadline, only when that longest
 * grows by at least min_growth past the last mark.
 */
#include "desktop/common/download/progress_rule.h"

namespace brivo {
namespace download {

void ProgressRule::Start(Time now) {
  longest_ = 0;
  mark_ = 0;
  mark_time_ = now;
}

void ProgressRule::OnLength(uint64_t length, Time now) {
  if (length <= longest_)
    return;
  longest_ = length;
  if (longest_ - mark_ >= min_growth_) {
    mark_ = longest_;
    mark_time_ = now;
  }
}

}  // namespace download
}  // namespace brivo
