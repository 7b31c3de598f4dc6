// Milliseconds since the system started, in 64 bits: GetTickCount carried
// past its wrap at 49.7 days (Windows XP has no GetTickCount64).
#ifndef DESKTOP_XP_INSTALLER_TICK_CLOCK_H_
#define DESKTOP_XP_INSTALLER_TICK_CLOCK_H_

#include <windows.h>

#include <chrono>
#include <cstdint>

namespace xp_installer {

// Counts a wrap each time the tick count goes back, so it must be read at
// least once in every 49.7 days. Not thread-safe.
class TickClock {
 public:
  std::chrono::milliseconds Now() { return At(::GetTickCount()); }

  // The time at the 32-bit tick count `tick`, read after every earlier one.
  std::chrono::milliseconds At(DWORD tick);

 private:
  DWORD last_ = 0;
  uint64_t wraps_ = 0;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_TICK_CLOCK_H_
