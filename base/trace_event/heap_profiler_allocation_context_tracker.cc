/*
 * Keeps one AllocationContextTracker per thread in a thread-local slot.
 * GetInstanceForCurrentThread creates it on first use, and the slot's destructor deletes it when
 * the thread ends. An atomic process-wide flag decides whether SetCurrentThreadName and
 * ScopedTaskContext touch the tracker. The slot is initialized once under a lock. A sentinel
 * stored during creation makes a re-entrant call get null instead of building a second tracker.
 */
#include "base/trace_event/heap_profiler_allocation_context_tracker.h"

#include <atomic>

#include "base/synchronization/lock.h"
#include "base/threading/thread_local_storage.h"

namespace base {
namespace trace_event {

namespace {

// Release on store pairs with acquire on load, so a thread that sees capture on also sees the slot
// initialized before the store.
std::atomic<bool> g_capture_enabled{false};

// Holds the tracker, or kInitializingSentinel while it is being created.
ThreadLocalStorage::Slot g_tracker_slot;

// An address no tracker can have. DestroyForThread skips it.
AllocationContextTracker* const kInitializingSentinel =
    reinterpret_cast<AllocationContextTracker*>(-1);

void EnsureSlotInitialized(void (*destructor)(void*)) {
  // The unlocked check is the fast path. The second check, under the lock, makes only one thread
  // call Initialize.
  if (g_tracker_slot.initialized())
    return;
  static Lock* lock = new Lock();
  AutoLock auto_lock(*lock);
  if (!g_tracker_slot.initialized())
    g_tracker_slot.Initialize(destructor);
}

}  // namespace

AllocationContextTracker::AllocationContextTracker() {
  // Reserving full capacity means pushes within the limits never reallocate, because pushes stop
  // at the limit.
  pseudo_stack_.reserve(kMaxStackDepth);
  task_contexts_.reserve(kMaxTaskDepth);
}

AllocationContextTracker::~AllocationContextTracker() = default;

// static
void AllocationContextTracker::DestroyForThread(void* tracker) {
  if (tracker != kInitializingSentinel)
    delete static_cast<AllocationContextTracker*>(tracker);
}

// static
void AllocationContextTracker::SetCaptureEnabled(bool enabled) {
  // The per-thread clean-up must be in place before any tracker exists.
  if (enabled)
    EnsureSlotInitialized(&DestroyForThread);
  g_capture_enabled.store(enabled, std::memory_order_release);
}

// static
bool AllocationContextTracker::capture_enabled() {
  return g_capture_enabled.load(std::memory_order_acquire);
}

// static
AllocationContextTracker*
AllocationContextTracker::GetInstanceForCurrentThread() {
  EnsureSlotInitialized(&DestroyForThread);
  auto* tracker = static_cast<AllocationContextTracker*>(g_tracker_slot.Get());
  if (tracker == kInitializingSentinel)
    return nullptr;
  if (!tracker) {
    // Set before allocating, so a call that re-enters during construction sees the sentinel and
    // gets null.
    g_tracker_slot.Set(kInitializingSentinel);
    tracker = new AllocationContextTracker();
    g_tracker_slot.Set(tracker);
  }
  return tracker;
}

// static
void AllocationContextTracker::SetCurrentThreadName(const char* name) {
  if (!capture_enabled())
    return;
  if (AllocationContextTracker* tracker = GetInstanceForCurrentThread())
    tracker->thread_name_ = name;
}

bool AllocationContextTracker::PushPseudoStackFrame(const char* frame) {
  // Frames 1 to 128 are accepted; the 129th push returns false and changes nothing.
  if (pseudo_stack_.size() >= kMaxStackDepth)
    return false;
  pseudo_stack_.push_back(frame);
  return true;
}

void AllocationContextTracker::PopPseudoStackFrame() {
  if (!pseudo_stack_.empty())
    pseudo_stack_.pop_back();
}

bool AllocationContextTracker::PushCurrentTaskContext(const char* context) {
  if (task_contexts_.size() >= kMaxTaskDepth)
    return false;
  task_contexts_.push_back(context);
  return true;
}

void AllocationContextTracker::PopCurrentTaskContext() {
  if (!task_contexts_.empty())
    task_contexts_.pop_back();
}

ScopedTaskContext::ScopedTaskContext(const char* context) {
  if (!AllocationContextTracker::capture_enabled())
    return;
  AllocationContextTracker* tracker =
      AllocationContextTracker::GetInstanceForCurrentThread();
  // tracker_ is set only when the push succeeded, so the destructor pops only this object's own
  // entry.
  if (tracker && tracker->PushCurrentTaskContext(context))
    tracker_ = tracker;
}

ScopedTaskContext::~ScopedTaskContext() {
  if (tracker_)
    tracker_->PopCurrentTaskContext();
}

}  // namespace trace_event
}  // namespace base
