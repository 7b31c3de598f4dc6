/*
 * Tests that a manager built from a command line carrying the heap-profiling switch turns on heap
 * profiling and allocation-context capture, and that registering a provider tells it so only once.
 * A second group of tests works on the current thread's AllocationContextTracker: its task-context
 * and pseudo-stack limits, and whether ScopedTaskContext pushes anything. The capture flag belongs
 * to the whole process and the tracker belongs to the thread, so each test leaves both as it found
 * them.
 */
#include "base/trace_event/memory_dump_manager.h"

#include "base/command_line.h"
#include "base/threading/platform_thread.h"
#include "base/trace_event/heap_profiler_allocation_context_tracker.h"
#include "gtest/gtest.h"

namespace base {
namespace trace_event {
namespace {

// Counts only the calls that report profiling as on, so the count equals the number of times the
// manager announced that profiling was enabled.
class CountingProvider : public MemoryDumpProvider {
 public:
  void OnHeapProfilingEnabled(bool enabled) override {
    if (enabled)
      ++enabled_notices;
  }
  int enabled_notices = 0;
};

class HeapProfilingTest : public testing::Test {
 protected:
  // The capture flag is static and stays set across tests, so the switch test would otherwise
  // leave capture on for the tests that follow.
  void TearDown() override {
    AllocationContextTracker::SetCaptureEnabled(false);
  }
};

TEST_F(HeapProfilingTest, SwitchEnablesHeapProfilingAndCapture) {
  CommandLine command_line(CommandLine::NO_PROGRAM);
  // The switch is appended by its literal name, so this test also pins the string that
  // kEnableHeapProfilingSwitch stands for.
  command_line.AppendSwitch("enable-heap-profiling");
  std::unique_ptr<MemoryDumpManager> manager =
      MemoryDumpManager::CreateForTesting(&command_line);
  EXPECT_TRUE(manager->heap_profiling_enabled());
  EXPECT_TRUE(AllocationContextTracker::capture_enabled());

  // A new provider hears of it once, however often it registers.
  CountingProvider provider;
  manager->RegisterDumpProvider(&provider, "Counting", nullptr);
  // A second registration of the same pointer must not notify the provider again, as the count of
  // 1 below checks.
  manager->RegisterDumpProvider(&provider, "Counting", nullptr);
  EXPECT_EQ(1, provider.enabled_notices);
  EXPECT_TRUE(manager->IsDumpProviderRegisteredForTesting(&provider));
}

TEST_F(HeapProfilingTest, WithoutSwitchNothingIsEnabled) {
  // Runs once with a null command line and once with a command line that has only an unrelated
  // switch. Profiling and capture must stay off in both runs.
  for (bool has_command_line : {false, true}) {
    CommandLine command_line(CommandLine::NO_PROGRAM);
    command_line.AppendSwitch("enable-other");
    std::unique_ptr<MemoryDumpManager> manager =
        MemoryDumpManager::CreateForTesting(has_command_line ? &command_line
                                                             : nullptr);
    EXPECT_FALSE(manager->heap_profiling_enabled());
    EXPECT_FALSE(AllocationContextTracker::capture_enabled());
    CountingProvider provider;
    EXPECT_FALSE(manager->IsDumpProviderRegisteredForTesting(&provider));
    manager->RegisterDumpProvider(&provider, "Counting", nullptr);
    // No notice is sent when profiling is off, not even one reporting it as disabled, because
    // CountingProvider ignores those.
    EXPECT_EQ(0, provider.enabled_notices);
    EXPECT_TRUE(manager->IsDumpProviderRegisteredForTesting(&provider));
  }
}

TEST_F(HeapProfilingTest, TrackerStacksAreBounded) {
  AllocationContextTracker* tracker =
      AllocationContextTracker::GetInstanceForCurrentThread();
  ASSERT_NE(nullptr, tracker);
  EXPECT_EQ(tracker, AllocationContextTracker::GetInstanceForCurrentThread());

  // Popping from empty stacks must do nothing rather than underflow.
  tracker->PopCurrentTaskContext();  // empty: nothing happens
  tracker->PopPseudoStackFrame();
  // Pushing three past the limit leaves exactly kMaxTaskDepth entries, so the extra pushes are
  // dropped.
  for (size_t i = 0; i < AllocationContextTracker::kMaxTaskDepth + 3; ++i)
    tracker->PushCurrentTaskContext("file.cc");
  EXPECT_EQ(AllocationContextTracker::kMaxTaskDepth,
            tracker->task_contexts().size());
  for (size_t i = 0; i < AllocationContextTracker::kMaxStackDepth + 3; ++i)
    tracker->PushPseudoStackFrame("frame");
  EXPECT_EQ(AllocationContextTracker::kMaxStackDepth,
            tracker->pseudo_stack().size());
  // Popping three more times than the stack can hold still ends empty, so pops past empty are also
  // no-ops.
  for (size_t i = 0; i < AllocationContextTracker::kMaxStackDepth + 3; ++i)
    tracker->PopPseudoStackFrame();
  EXPECT_TRUE(tracker->pseudo_stack().empty());
  // Exactly kMaxTaskDepth pops empty the stack because only that many pushes were kept.
  for (size_t i = 0; i < AllocationContextTracker::kMaxTaskDepth; ++i)
    tracker->PopCurrentTaskContext();
  EXPECT_TRUE(tracker->task_contexts().empty());
}

// When the task stack is full, the scoped context's push is refused, and its destructor must not
// pop one of the outer contexts.
TEST_F(HeapProfilingTest, ScopedContextOnFullStackKeepsOuterContexts) {
  AllocationContextTracker::SetCaptureEnabled(true);
  AllocationContextTracker* tracker =
      AllocationContextTracker::GetInstanceForCurrentThread();
  ASSERT_NE(nullptr, tracker);
  // PushCurrentTaskContext reports success, and it must succeed for each push up to the limit.
  for (size_t i = 0; i < AllocationContextTracker::kMaxTaskDepth; ++i)
    ASSERT_TRUE(tracker->PushCurrentTaskContext("outer.cc"));
  {
    ScopedTaskContext ignored("inner.cc");
    EXPECT_EQ(AllocationContextTracker::kMaxTaskDepth,
              tracker->task_contexts().size());
  }
  EXPECT_EQ(AllocationContextTracker::kMaxTaskDepth,
            tracker->task_contexts().size());
  // Empties the thread's tracker so that later tests on this thread start from an empty stack.
  for (size_t i = 0; i < AllocationContextTracker::kMaxTaskDepth; ++i)
    tracker->PopCurrentTaskContext();
}

TEST_F(HeapProfilingTest, ScopedTaskContextAndThreadNameNeedCapture) {
  AllocationContextTracker* tracker =
      AllocationContextTracker::GetInstanceForCurrentThread();
  ASSERT_NE(nullptr, tracker);
  {
    // Capture is off here because of TearDown, so the scoped context pushes nothing.
    ScopedTaskContext context("off.cc");
    EXPECT_TRUE(tracker->task_contexts().empty());
  }

  AllocationContextTracker::SetCaptureEnabled(true);
  {
    ScopedTaskContext context("on.cc");
    ASSERT_EQ(1u, tracker->task_contexts().size());
    EXPECT_STREQ("on.cc", tracker->task_contexts().back());
  }
  EXPECT_TRUE(tracker->task_contexts().empty());

  static const char kName[] = "Tracked thread";
  AllocationContextTracker::SetCurrentThreadName(kName);
  // EXPECT_EQ on char pointers compares addresses, so the tracker must keep the pointer it was
  // given; the name therefore has static storage.
  EXPECT_EQ(kName, tracker->thread_name());
}

}  // namespace
}  // namespace trace_event
}  // namespace base
