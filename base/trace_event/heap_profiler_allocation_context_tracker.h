#ifndef BASE_TRACE_EVENT_HEAP_PROFILER_ALLOCATION_CONTEXT_TRACKER_H_
#define BASE_TRACE_EVENT_HEAP_PROFILER_ALLOCATION_CONTEXT_TRACKER_H_

#include <stddef.h>

#include <vector>

namespace base {
namespace trace_event {

// Per-thread record of what the thread is doing for the heap profiler: a
// pseudo stack of frame names, a stack of task contexts (posting file names)
// and the thread's name. Only filled while capture is switched on.
class AllocationContextTracker {
 public:
  static constexpr size_t kMaxStackDepth = 128;
  static constexpr size_t kMaxTaskDepth = 16;

  AllocationContextTracker(const AllocationContextTracker&) = delete;
  AllocationContextTracker& operator=(const AllocationContextTracker&) = delete;

  // Process-wide capture switch (off at start).
  static void SetCaptureEnabled(bool enabled);
  static bool capture_enabled();

  // The calling thread's tracker, created on first use; null while it is
  // being created (its own allocation must not re-enter).
  static AllocationContextTracker* GetInstanceForCurrentThread();

  // Records |name| in the calling thread's tracker while capture is on.
  static void SetCurrentThreadName(const char* name);

  // Pushes beyond the capacity are ignored (false); popping an empty stack
  // does nothing.
  bool PushPseudoStackFrame(const char* frame);
  void PopPseudoStackFrame();
  bool PushCurrentTaskContext(const char* context);
  void PopCurrentTaskContext();

  const std::vector<const char*>& pseudo_stack() const { return pseudo_stack_; }
  const std::vector<const char*>& task_contexts() const {
    return task_contexts_;
  }
  const char* thread_name() const { return thread_name_; }

 private:
  AllocationContextTracker();
  ~AllocationContextTracker();
  static void DestroyForThread(void* tracker);

  std::vector<const char*> pseudo_stack_;
  std::vector<const char*> task_contexts_;
  const char* thread_name_ = nullptr;
};

// Pushes |context| as the calling thread's task context while capture is on,
// and pops it when it goes out of scope (only when the push was taken, so a
// full stack does not lose an outer context).
class ScopedTaskContext {
 public:
  explicit ScopedTaskContext(const char* context);
  ~ScopedTaskContext();
  ScopedTaskContext(const ScopedTaskContext&) = delete;
  ScopedTaskContext& operator=(const ScopedTaskContext&) = delete;

 private:
  AllocationContextTracker* tracker_ = nullptr;
};

}  // namespace trace_event
}  // namespace base

#endif  // BASE_TRACE_EVENT_HEAP_PROFILER_ALLOCATION_CONTEXT_TRACKER_H_
