/*
 * Tests ObjectWatcher on a message loop owned by the test thread, using manual-reset events that
 * stay signalled once set. The cases cover these behaviours: one call on the watching thread, a
 * refused second start, and a stop before the signal. A stop or destruction after the wait thread
 * has posted drops the call. The watcher can also be deleted by its delegate, start is refused
 * without a loop, and the watch ends with the loop.
 */
#include "base/win/object_watcher.h"

#include <windows.h>

#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

// Records the objects it was told about; optionally quits a run loop.
class RecordingDelegate : public ObjectWatcher::Delegate {
 public:
  void OnObjectSignaled(HANDLE object) override {
    signaled.push_back(object);
    if (run_loop)
      run_loop->Quit();
  }

  std::vector<HANDLE> signaled;
  RunLoop* run_loop = nullptr;
};

ScopedHandle MakeEvent(bool signaled) {
  // The second argument makes it manual-reset: nothing here resets it, so a signalled event wakes
  // every later wait at once.
  return ScopedHandle(::CreateEventW(nullptr, TRUE, signaled, nullptr));
}

// Waits (without running tasks) until the wait thread has posted to |loop|.
bool WaitForPostedTask(MessageLoop* loop) {
  // Polls about every millisecond for up to 5000 tries; the loop is not run, so the posted task
  // stays queued for the test to act on.
  for (int i = 0; i < 5000; ++i) {
    if (!loop->IsIdleForTesting())
      return true;
    ::Sleep(1);
  }
  return false;
}

class ObjectWatcherTest : public testing::Test {
 protected:
  // Being the test thread's current loop, it satisfies StartWatchingOnce's need for a message loop
  // and runs the posted callbacks.
  MessageLoop loop_;
};

TEST_F(ObjectWatcherTest, SignalsOnceOnWatchingThread) {
  ScopedHandle event = MakeEvent(false);
  ObjectWatcher watcher;
  RecordingDelegate delegate;
  // No wait is registered yet, so there is nothing to stop.
  EXPECT_FALSE(watcher.StopWatching());  // Idle.

  ASSERT_TRUE(watcher.StartWatchingOnce(event.Get(), &delegate));
  EXPECT_TRUE(watcher.IsWatching());
  EXPECT_EQ(event.Get(), watcher.GetWatchedObject());

  RunLoop run_loop;
  delegate.run_loop = &run_loop;
  ::SetEvent(event.Get());
  // Returns when the delegate quits the run loop. Signal had already stopped the watch, hence the
  // idle state checked next.
  run_loop.Run();
  EXPECT_EQ(std::vector<HANDLE>{event.Get()}, delegate.signaled);
  EXPECT_FALSE(watcher.IsWatching());
  EXPECT_EQ(nullptr, watcher.GetWatchedObject());

  // Once only, though the event stays signalled.
  ::Sleep(50);
  // The wait was registered to run only once, so the still-set event posts no second task in the
  // time given.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(1u, delegate.signaled.size());

  // Idle again: a new watch works.
  RunLoop second_run;
  delegate.run_loop = &second_run;
  // The event is still signalled, so this new wait fires at once.
  ASSERT_TRUE(watcher.StartWatchingOnce(event.Get(), &delegate));
  second_run.Run();
  EXPECT_EQ(2u, delegate.signaled.size());
}

TEST_F(ObjectWatcherTest, SecondStartKeepsFirstWatch) {
  ScopedHandle first = MakeEvent(false);
  ScopedHandle second = MakeEvent(true);
  ObjectWatcher watcher;
  RecordingDelegate delegate;
  ASSERT_TRUE(watcher.StartWatchingOnce(first.Get(), &delegate));
  // Refused because a wait is already registered, even though |second| is already signalled.
  EXPECT_FALSE(watcher.StartWatchingOnce(second.Get(), &delegate));
  EXPECT_EQ(first.Get(), watcher.GetWatchedObject());

  RunLoop run_loop;
  delegate.run_loop = &run_loop;
  ::SetEvent(first.Get());
  run_loop.Run();
  // Only |first| is reported: the refused start registered nothing for |second|.
  EXPECT_EQ(std::vector<HANDLE>{first.Get()}, delegate.signaled);
}

TEST_F(ObjectWatcherTest, StopBeforeSignal) {
  ScopedHandle event = MakeEvent(false);
  ObjectWatcher watcher;
  RecordingDelegate delegate;
  ASSERT_TRUE(watcher.StartWatchingOnce(event.Get(), &delegate));
  EXPECT_TRUE(watcher.StopWatching());
  EXPECT_FALSE(watcher.IsWatching());
  EXPECT_FALSE(watcher.StopWatching());
  ::SetEvent(event.Get());
  ::Sleep(50);
  // The event was set only after the wait ended, so no task reaches the loop.
  RunLoop().RunUntilIdle();
  EXPECT_TRUE(delegate.signaled.empty());
}

TEST_F(ObjectWatcherTest, StopOrDestroyAfterPostDropsCallback) {
  ScopedHandle event = MakeEvent(false);
  RecordingDelegate delegate;

  // Stopped after the wait thread posted the callback.
  ObjectWatcher stopped;
  ASSERT_TRUE(stopped.StartWatchingOnce(event.Get(), &delegate));
  ::SetEvent(event.Get());
  // The queued task holds a weak pointer to the watcher.
  ASSERT_TRUE(WaitForPostedTask(&loop_));
  // Stopping invalidates the weak pointers, so the queued task finds no watcher and skips the
  // delegate.
  EXPECT_TRUE(stopped.StopWatching());
  RunLoop().RunUntilIdle();
  EXPECT_TRUE(delegate.signaled.empty());

  // Destroyed after the wait thread posted the callback.
  {
    ObjectWatcher destroyed;
    ASSERT_TRUE(destroyed.StartWatchingOnce(event.Get(), &delegate));
    ASSERT_TRUE(WaitForPostedTask(&loop_));
  }
  RunLoop().RunUntilIdle();
  EXPECT_TRUE(delegate.signaled.empty());
}

// The delegate may delete the watcher that called it.
class DeletingDelegate : public ObjectWatcher::Delegate {
 public:
  void OnObjectSignaled(HANDLE object) override {
    // Allowed because Signal copies what it needs and stops watching before calling the delegate.
    delete watcher;
    watcher = nullptr;
    run_loop->Quit();
  }
  ObjectWatcher* watcher = nullptr;
  RunLoop* run_loop = nullptr;
};

TEST_F(ObjectWatcherTest, DelegateDeletesWatcher) {
  // Already signalled, so the wait fires as soon as it is registered.
  ScopedHandle event = MakeEvent(true);
  DeletingDelegate delegate;
  delegate.watcher = new ObjectWatcher;
  RunLoop run_loop;
  delegate.run_loop = &run_loop;
  ASSERT_TRUE(delegate.watcher->StartWatchingOnce(event.Get(), &delegate));
  run_loop.Run();
  EXPECT_EQ(nullptr, delegate.watcher);
}

TEST(ObjectWatcherNoLoopTest, NeedsMessageLoop) {
  ScopedHandle event = MakeEvent(true);
  // Starts out true so the check below shows that the thread set it.
  bool started = true;
  // A fresh thread has no message loop, so the start fails before any wait is registered.
  std::thread thread([&] {
    ObjectWatcher watcher;
    RecordingDelegate delegate;
    started = watcher.StartWatchingOnce(event.Get(), &delegate);
  });
  thread.join();
  EXPECT_FALSE(started);
}

TEST(ObjectWatcherLoopEndTest, LoopDestructionStopsWatch) {
  ScopedHandle event = MakeEvent(false);
  ObjectWatcher watcher;
  RecordingDelegate delegate;
  {
    MessageLoop loop;
    // The loop's destruction notifies the watcher, which stops its wait.
    ASSERT_TRUE(watcher.StartWatchingOnce(event.Get(), &delegate));
  }
  EXPECT_FALSE(watcher.IsWatching());
  ::SetEvent(event.Get());
  ::Sleep(50);
  // The wait was unregistered with the loop, so setting the event reached no delegate.
  EXPECT_TRUE(delegate.signaled.empty());
}

}  // namespace
}  // namespace win
}  // namespace base
