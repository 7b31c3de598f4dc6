#include "base/synchronization/condition_variable.h"

#include <stdint.h>

#include <thread>
#include <vector>

#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "gtest/gtest.h"

namespace base {
namespace {

class ConditionVariableTest : public testing::Test {
 protected:
  ConditionVariableTest() : cv_(&lock_) {}

  Lock lock_;
  ConditionVariable cv_;
};

TEST_F(ConditionVariableTest, BroadcastWakesEveryWaiter) {
  const int kWaiters = 5;
  int ready = 0;
  bool go = false;
  int finished = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&] {
      AutoLock auto_lock(lock_);
      ++ready;
      cv_.Broadcast();  // Tells the main thread too.
      while (!go)
        cv_.Wait();
      ++finished;
    });
  }
  {
    AutoLock auto_lock(lock_);
    while (ready < kWaiters)
      cv_.Wait();
    go = true;
    cv_.Broadcast();
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(kWaiters, finished);
}

TEST_F(ConditionVariableTest, SignalHandsItemsToConsumer) {
  std::vector<int> queue;
  int consumed_sum = 0;
  std::thread consumer([&] {
    AutoLock auto_lock(lock_);
    for (int received = 0; received < 100; ++received) {
      while (queue.empty())
        cv_.Wait();
      consumed_sum += queue.back();
      queue.pop_back();
    }
  });
  for (int i = 1; i <= 100; ++i) {
    AutoLock auto_lock(lock_);
    queue.push_back(i);
    cv_.Signal();
  }
  consumer.join();
  EXPECT_EQ(5050, consumed_sum);
}

// A negative timeout must poll instead of becoming a 49-day wait. A watchdog
// wakes the wait if it hangs, so the fault shows as a failure, not a hang.
TEST_F(ConditionVariableTest, NegativeTimeoutReturnsAtOnce) {
  WaitableEvent done(true, false);
  bool rescued = false;
  std::thread watchdog([&] {
    if (!done.TimedWait(TimeDelta::FromSeconds(30))) {
      AutoLock auto_lock(lock_);
      rescued = true;
      cv_.Broadcast();
    }
  });
  {
    AutoLock auto_lock(lock_);
    cv_.TimedWait(TimeDelta::FromMilliseconds(-1));
    cv_.TimedWait(-TimeDelta::Max());
    cv_.TimedWait(TimeDelta());
  }
  done.Signal();
  watchdog.join();
  EXPECT_FALSE(rescued);
}

// 2^32 + 1 ms must wait until woken, not wrap to a 1 ms wait. The helper
// starts while the main thread holds the lock, so it gets the lock only once
// the main thread sleeps in the wait; it then gives a wrapped timeout ample
// time to end the wait by itself before waking the waiter.
TEST_F(ConditionVariableTest, HugeTimeoutDoesNotWrap) {
  WaitableEvent returned(true, false);
  bool woken = false;
  std::thread waker;
  {
    AutoLock auto_lock(lock_);
    waker = std::thread([&] {
      { AutoLock wait_for_sleeper(lock_); }
      if (returned.TimedWait(TimeDelta::FromMilliseconds(300)))
        return;  // The wait ended by itself: the timeout wrapped.
      AutoLock wake(lock_);
      woken = true;
      cv_.Signal();
    });
    cv_.TimedWait(TimeDelta::FromMilliseconds(0x100000000LL + 1));
    EXPECT_TRUE(woken);
  }
  returned.Signal();
  waker.join();
}

}  // namespace
}  // namespace base
