#include "base/synchronization/lock.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(LockTest, SerializesReadModifyWrite) {
  Lock lock;
  int counter = 0;  // Plain int: only the lock keeps the increments whole.
  const int kThreads = 4;
  const int kIterations = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIterations; ++i) {
        AutoLock auto_lock(lock);
        int value = counter;
        counter = value + 1;
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(kThreads * kIterations, counter);
}

TEST(LockTest, TryFailsWhileAnotherThreadHoldsIt) {
  Lock lock;
  bool acquired_while_held = true;
  bool acquired_after_release = false;
  {
    AutoLock auto_lock(lock);
    std::thread([&] {
      acquired_while_held = lock.Try();
      if (acquired_while_held)
        lock.Release();
    }).join();
    {
      // AutoUnlock hands the lock to other threads meanwhile.
      AutoUnlock unlock(lock);
      std::thread([&] {
        acquired_after_release = lock.Try();
        if (acquired_after_release)
          lock.Release();
      }).join();
    }
  }
  EXPECT_FALSE(acquired_while_held);
  EXPECT_TRUE(acquired_after_release);
  // The lock is free again after the AutoLock went out of scope.
  EXPECT_TRUE(lock.Try());
  lock.Release();
}

}  // namespace
}  // namespace base
