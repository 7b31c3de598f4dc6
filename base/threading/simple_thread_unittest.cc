/*
 * Tests SimpleThread through a subclass that records the id and name seen inside Run. They check
 * three things: the name is prefix/id as soon as Start returns, the options reach the created
 * thread, and a failed Start neither hangs nor needs Join.
 */
#include "base/threading/simple_thread.h"

#include <string>

#include "base/strings/string_number_conversions.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread_id_name_manager.h"
#include "gtest/gtest.h"

namespace base {

namespace {

// Records what its thread sees, then optionally waits for a gate.
class RecordingThread : public SimpleThread {
 public:
  explicit RecordingThread(const std::string& prefix,
                           const Options& options = Options(),
                           WaitableEvent* gate = nullptr)
      : SimpleThread(prefix, options), gate_(gate) {}
  ~RecordingThread() override = default;

  void Run() override {
    run_thread_id_ = PlatformThread::CurrentId();
    run_name_ = PlatformThread::GetName();
    // Holding Run at the gate keeps the thread alive while the test looks up its name.
    if (gate_)
      gate_->Wait();
  }

  PlatformThreadId run_thread_id_ = 0;
  std::string run_name_;

 private:
  WaitableEvent* gate_;
};

TEST(SimpleThreadTest, NamedPrefixSlashIdOnceStartReturns) {
  WaitableEvent gate(true, false);
  RecordingThread thread("Prefix", SimpleThread::Options(), &gate);
  EXPECT_EQ("Prefix", thread.name());
  EXPECT_FALSE(thread.HasBeenStarted());
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.HasBeenStarted());

  // Start returned only after the thread had named itself.
  const std::string expected = "Prefix/" + UintToString(thread.tid());
  EXPECT_NE(0u, thread.tid());
  EXPECT_EQ(expected, thread.name());
  EXPECT_EQ("Prefix", thread.name_prefix());
  // Expects the full name in the process-wide registry as well, looked up by the thread id.
  EXPECT_EQ(expected,
            ThreadIdNameManager::GetInstance()->GetName(thread.tid()));

  // Released only after the registry lookup, so the thread was still alive when it was checked.
  gate.Signal();
  thread.Join();
  EXPECT_TRUE(thread.HasBeenJoined());
  EXPECT_EQ(thread.tid(), thread.run_thread_id_);
  EXPECT_EQ(expected, thread.run_name_);
}

TEST(SimpleThreadTest, OptionsAreUsed) {
  SimpleThread::Options options;
  options.stack_size = 256 * 1024;
  options.priority = kThreadPriorityAboveNormal;

  class PriorityThread : public SimpleThread {
   public:
    explicit PriorityThread(const Options& options)
        : SimpleThread("Priority", options) {}
    void Run() override {
      // Read on the new thread itself, so it shows the priority the thread was created with.
      priority_ = ::GetThreadPriority(::GetCurrentThread());
    }
    // Starts as the error value, so the comparison fails if Run never stored a priority.
    int priority_ = THREAD_PRIORITY_ERROR_RETURN;
  } thread(options);
  ASSERT_TRUE(thread.Start());
  thread.Join();
  EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, thread.priority_);
}

TEST(SimpleThreadTest, StartFailsWithoutHangingWhenNoThreadCanBeMade) {
  SimpleThread::Options options;
  // More address space than a 32-bit process has.
  options.stack_size = static_cast<size_t>(0xFFF00000u);
  RecordingThread thread("Huge", options);
  // Must return false at once instead of waiting on an event that no thread will signal.
  EXPECT_FALSE(thread.Start());
  EXPECT_FALSE(thread.HasBeenStarted());
  // Run never executed, so the id keeps its initial zero. The destructor accepts the unjoined
  // object because HasBeenStarted is false.
  EXPECT_EQ(0u, thread.run_thread_id_);
  // Destroyed without Join.
}

}  // namespace

}  // namespace base
