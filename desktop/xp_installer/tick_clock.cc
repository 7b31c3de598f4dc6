/*
 * Turns each 32-bit tick count into 64-bit milliseconds by counting its wraps.
 */
#include "desktop/xp_installer/tick_clock.h"

namespace xp_installer {

std::chrono::milliseconds TickClock::At(DWORD tick) {
  if (tick < last_)
    ++wraps_;
  last_ = tick;
  return std::chrono::milliseconds((wraps_ << 32) | tick);
}

}  // namespace xp_installer
