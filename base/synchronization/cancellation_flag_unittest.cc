/*
 * Checks that a CancellationFlag set on another thread is seen by the main thread once a
 * manual-reset event orders the two, and that setting it again keeps it set.
 */
#include "base/synchronization/cancellation_flag.h"

#include <thread>

#include "base/synchronization/waitable_event.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(CancellationFlagTest, SetOnAnotherThreadIsSeenAndStays) {
  CancellationFlag flag;
  EXPECT_FALSE(flag.IsSet());
  WaitableEvent set_done(true, false);
  std::thread setter([&] {
    flag.Set();
    set_done.Signal();
  });
  set_done.Wait();
  EXPECT_TRUE(flag.IsSet());
  flag.Set();
  EXPECT_TRUE(flag.IsSet());
  setter.join();
}

}  // namespace
}  // namespace base
