/*
 * Keeps one process-wide atomic count of unfinished work, paired with a manual-reset event that
 * Decrement sets when the count reaches exactly zero. Initialize must run first. Until it does,
 * Wait and WaitUntilIdle return false and Decrement only counts. PendingWorkScope and
 * MakeLatchReleaseClosure each undo one Increment.
 */
#include "desktop/windows/crash_reporter/reporter/pending_work_latch.h"

#include "base/bind.h"
#include "base/lazy_instance.h"
#include "base/logging.h"

namespace crash_reporter {

namespace {

base::LazyInstance<PendingWorkLatch> g_latch = LAZY_INSTANCE_INITIALIZER;

void ReleaseLatch() {
  PendingWorkLatch::Get()->Decrement();
}

}  // namespace

// static
PendingWorkLatch* PendingWorkLatch::Get() {
  return g_latch.Pointer();
}

PendingWorkLatch::PendingWorkLatch() = default;
PendingWorkLatch::~PendingWorkLatch() = default;

bool PendingWorkLatch::Initialize() {
  // A second call keeps the existing event.
  if (event_.IsValid())
    return true;
  event_.Set(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event_.IsValid()) {
    PLOG(ERROR) << "CreateEvent failed";
    return false;
  }
  return true;
}

void PendingWorkLatch::Increment() {
  ++count_;
}

void PendingWorkLatch::Decrement() {
  // Acts on the value this decrement produced, so only the thread that brings the count to zero
  // sets the event.
  int left = --count_;
  if (left < 0)
    LOG(ERROR) << "Pending work latch released too often";
  if (left == 0 && event_.IsValid())
    ::SetEvent(event_.Get());
}

bool PendingWorkLatch::Wait() {
  return event_.IsValid() &&
         ::WaitForSingleObject(event_.Get(), INFINITE) == WAIT_OBJECT_0;
}

bool PendingWorkLatch::WaitUntilIdle() {
  if (!event_.IsValid())
    return false;
  for (;;) {
    // Reset first: a decrement to zero after this sets the event again.
    ::ResetEvent(event_.Get());
    // A set event may come from an earlier zero while new work has raised the count again, so the
    // count is rechecked after every wake.
    if (count_.load() <= 0)
      return true;
    if (!Wait())
      return false;
  }
}

base::Closure MakeLatchReleaseClosure() {
  return base::Bind(&ReleaseLatch);
}

}  // namespace crash_reporter
