#ifndef BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
#define BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_

#include <windows.h>

#include "base/time/time.h"
#include "base/win/scoped_handle.h"

namespace base {

// A kernel event. A manual-reset event stays signalled until Reset(); an
// auto-reset event releases one waiter and resets itself. Every Signal() is
// a round trip to the kernel: callers coalesce wake-ups themselves.
class WaitableEvent {
 public:
  // Failing to create the event ends the process.
  WaitableEvent(bool manual_reset, bool initially_signaled);
  // Adopts an existing event handle, which must be valid.
  explicit WaitableEvent(win::ScopedHandle event_handle);
  ~WaitableEvent();
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Signal();
  void Reset();

  // Whether the event is signalled now. Consumes the signal of an auto-reset
  // event.
  bool IsSignaled();

  // Waits until the event is signalled.
  void Wait();

  // Waits at most |max_time| (whole milliseconds, truncated; negative polls,
  // 2^32 ms or more waits forever). Returns true when the event was signalled.
  bool TimedWait(TimeDelta max_time);

  HANDLE handle() const { return handle_.Get(); }

 private:
  win::ScopedHandle handle_;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
