/*
 * Wraps a Windows event handle owned by a ScopedHandle. The constructors create or adopt the
 * handle and end the process if it is invalid. Signal and Reset change its state, and every wait
 * is a WaitForSingleObject on it, with the timeout converted by TimeDeltaToWaitTimeout. IsSignaled
 * is a zero-time wait, so on an auto-reset event it consumes the signal.
 */
#include "base/synchronization/waitable_event.h"

#include <utility>

#include "base/logging.h"
#include "base/synchronization/wait_timeout.h"

namespace base {

WaitableEvent::WaitableEvent(bool manual_reset, bool initially_signaled)
    : handle_(::CreateEventW(nullptr, manual_reset, initially_signaled,
                             nullptr)) {
  CHECK(handle_.IsValid()) << "CreateEventW failed: " << ::GetLastError();
}

WaitableEvent::WaitableEvent(win::ScopedHandle event_handle)
    : handle_(std::move(event_handle)) {
  CHECK(handle_.IsValid()) << "Adopted an invalid event handle";
}

WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Signal() {
  ::SetEvent(handle_.Get());
}

void WaitableEvent::Reset() {
  ::ResetEvent(handle_.Get());
}

bool WaitableEvent::IsSignaled() {
  return TimedWait(TimeDelta());
}

void WaitableEvent::Wait() {
  const DWORD result = ::WaitForSingleObject(handle_.Get(), INFINITE);
  // Only a handle that is no event can make an infinite wait fail.
  DCHECK(result == WAIT_OBJECT_0) << "WaitForSingleObject failed: " << result;
}

bool WaitableEvent::TimedWait(TimeDelta max_time) {
  // Any result other than WAIT_OBJECT_0 counts as not signalled, whether the wait timed out or
  // failed.
  return ::WaitForSingleObject(handle_.Get(),
                               TimeDeltaToWaitTimeout(max_time)) ==
         WAIT_OBJECT_0;
}

}  // namespace base
