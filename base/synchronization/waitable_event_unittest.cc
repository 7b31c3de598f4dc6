/*
 * Checks the millisecond conversion that waits use, and how manual-reset, auto-reset and adopted
 * events behave, including timeouts at the edges of that conversion.
 */
#include "base/synchronization/waitable_event.h"

#include <stdint.h>

#include <thread>

#include "base/synchronization/wait_timeout.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// The cases cover each boundary of the conversion. Anything below 0 ms gives 0. 2^32 - 2 passes
// through unchanged. 2^32 - 1 and above give INFINITE. A plain 32-bit cast would turn 2^32 + 5
// into 5.
TEST(WaitTimeoutTest, SaturatesToThirtyTwoBits) {
  const int64_t k2To32 = 0x100000000LL;
  const struct {
    TimeDelta max_time;
    DWORD expected;
  } kCases[] = {
      {TimeDelta::FromMicroseconds(-1), 0},  // Truncates to 0 ms.
      {TimeDelta::FromMilliseconds(-5), 0},
      {-TimeDelta::Max(), 0},
      {TimeDelta(), 0},
      {TimeDelta::FromMicroseconds(1999), 1},  // Truncated, not rounded.
      {TimeDelta::FromMilliseconds(k2To32 - 2), 0xFFFFFFFE},
      {TimeDelta::FromMilliseconds(k2To32 - 1), INFINITE},
      {TimeDelta::FromMilliseconds(k2To32), INFINITE},
      {TimeDelta::FromMilliseconds(k2To32 + 5), INFINITE},  // Not 5 ms.
      {TimeDelta::FromDays(100), INFINITE},
      {TimeDelta::Max(), INFINITE},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, TimeDeltaToWaitTimeout(c.max_time))
        << c.max_time.InMicroseconds() << " us";
  }
}

TEST(WaitableEventTest, ManualResetStaysSignaledUntilReset) {
  WaitableEvent event(true, false);
  EXPECT_FALSE(event.IsSignaled());
  event.Signal();
  EXPECT_TRUE(event.IsSignaled());
  // A wait does not clear a manual-reset event, so the later Wait returns at once and IsSignaled
  // still sees the signal.
  EXPECT_TRUE(event.TimedWait(TimeDelta::FromMilliseconds(10)));
  event.Wait();
  EXPECT_TRUE(event.IsSignaled());
  event.Reset();
  EXPECT_FALSE(event.IsSignaled());
}

TEST(WaitableEventTest, AutoResetReleasesOneWait) {
  // The event starts signalled. The first zero-time wait consumes that signal, so the second one
  // finds the event unsignalled.
  WaitableEvent event(false, true);
  EXPECT_TRUE(event.TimedWait(TimeDelta()));
  EXPECT_FALSE(event.TimedWait(TimeDelta()));
  event.Signal();
  // Two signals with no wait between them leave one signal, which only the first IsSignaled sees.
  event.Signal();  // Signals do not accumulate.
  EXPECT_TRUE(event.IsSignaled());
  EXPECT_FALSE(event.IsSignaled());
}

TEST(WaitableEventTest, NegativeTimeoutPollsAndReturnsAtOnce) {
  WaitableEvent event(true, false);
  EXPECT_FALSE(event.TimedWait(TimeDelta::FromMilliseconds(-1000)));
  EXPECT_FALSE(event.TimedWait(-TimeDelta::Max()));
  event.Signal();
  EXPECT_TRUE(event.TimedWait(TimeDelta::FromMilliseconds(-1000)));
}

TEST(WaitableEventTest, MaxTimeoutWaitsUntilSignaled) {
  WaitableEvent started(true, false);
  WaitableEvent event(false, false);
  bool result = false;
  // The event keeps its signal until a wait consumes it, so the result is true whether or not the
  // waiter is already blocked when the main thread signals.
  std::thread waiter([&] {
    started.Signal();
    result = event.TimedWait(TimeDelta::Max());
  });
  started.Wait();
  event.Signal();
  waiter.join();
  EXPECT_TRUE(result);
}

TEST(WaitableEventTest, AdoptsExistingHandle) {
  HANDLE raw = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(raw);
  // The ScopedHandle takes ownership of |raw|, so the event closes it and the test must not.
  WaitableEvent event{win::ScopedHandle(raw)};
  EXPECT_EQ(raw, event.handle());
  EXPECT_TRUE(event.IsSignaled());
}

}  // namespace
}  // namespace base
