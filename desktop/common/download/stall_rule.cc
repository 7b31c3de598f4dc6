/*
 * Judges one request's time windows: StartRequest resets the window and the answer flag, and Check
 * at each window's end either stalls the request or opens the next window.
 */
#include "desktop/common/download/stall_rule.h"

namespace brivo {
namespace download {

void StallRule::StartRequest(Time now) {
  window_start_ = now;
  window_bytes_ = 0;
  answered_ = false;
}

StallRule::Verdict StallRule::Check(Time now) {
  if (now < window_end())
    return Verdict::kWindowOpen;
  if (!answered_ || window_bytes_ < min_bytes_)
    return Verdict::kStalled;
  // The next window starts at now, not at the old end: with a 300 ms window, a Check at 310 moves
  // the end to 610.
  window_start_ = now;
  window_bytes_ = 0;
  return Verdict::kNextWindow;
}

}  // namespace download
}  // namespace brivo
