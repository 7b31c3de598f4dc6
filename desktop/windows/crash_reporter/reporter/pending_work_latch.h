// Counts the reporter's unfinished work (the watched parent, crash requests,
// queued uploads); its event is set when the count drops to zero, which lets
// the watcher end.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_PENDING_WORK_LATCH_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_PENDING_WORK_LATCH_H_

#include <windows.h>

#include <atomic>

#include "base/callback.h"
#include "base/win/scoped_handle.h"

namespace crash_reporter {

class PendingWorkLatch {
 public:
  // The process-wide latch, made on first use and deleted at exit.
  static PendingWorkLatch* Get();

  PendingWorkLatch();
  PendingWorkLatch(const PendingWorkLatch&) = delete;
  PendingWorkLatch& operator=(const PendingWorkLatch&) = delete;
  ~PendingWorkLatch();

  // Makes the manual-reset event; false when that fails.
  bool Initialize();
  void Increment();
  // Sets the event when the count reaches zero.
  void Decrement();
  // Waits without time-out for the count to reach zero.
  bool Wait();
  // Waits until the count is zero now, also when work was added after the
  // event was set.
  bool WaitUntilIdle();

  int count() const { return count_.load(); }
  HANDLE event() const { return event_.Get(); }

 private:
  std::atomic<int> count_{0};
  base::win::ScopedHandle event_;
};

// Holds one count of the process-wide latch for its lifetime.
class PendingWorkScope {
 public:
  PendingWorkScope() { PendingWorkLatch::Get()->Increment(); }
  PendingWorkScope(const PendingWorkScope&) = delete;
  PendingWorkScope& operator=(const PendingWorkScope&) = delete;
  ~PendingWorkScope() { PendingWorkLatch::Get()->Decrement(); }
};

// A closure that decrements the process-wide latch once.
base::Closure MakeLatchReleaseClosure();

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_PENDING_WORK_LATCH_H_
