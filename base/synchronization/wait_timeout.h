#ifndef BASE_SYNCHRONIZATION_WAIT_TIMEOUT_H_
#define BASE_SYNCHRONIZATION_WAIT_TIMEOUT_H_

#include <windows.h>

#include <stdint.h>

#include "base/time/time.h"

namespace base {

// The timeout in milliseconds for a Windows wait, truncated from |max_time|:
// a negative value polls (0), and 2^32 ms or more (the maximum included)
// waits forever (INFINITE), as does exactly 4294967295 ms.
inline DWORD TimeDeltaToWaitTimeout(TimeDelta max_time) {
  const int64_t ms = max_time.InMilliseconds();
  if (ms < 0)
    return 0;
  if (ms >= 0xFFFFFFFFLL)
    return INFINITE;
  return static_cast<DWORD>(ms);
}

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_WAIT_TIMEOUT_H_
