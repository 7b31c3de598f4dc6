#include "base/time/time.h"

#include <stdint.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "base/profiler/tracked_time.h"
#include "gtest/gtest.h"

namespace base {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(TimeDeltaTest, ConversionsSaturate) {
  const struct {
    TimeDelta delta;
    int64_t expected_us;
  } kCases[] = {
      {TimeDelta::FromMilliseconds(kMax), kMax},
      {TimeDelta::FromMilliseconds(kMin), -kMax},  // Not int64 min.
      {TimeDelta::FromSeconds(kMax / 1000), kMax},
      {TimeDelta::FromSeconds(-(kMax / 1000)), -kMax},
      {TimeDelta::FromMicroseconds(kMin), -kMax},
      {TimeDelta::FromDays(std::numeric_limits<int>::max()), kMax},
      {TimeDelta::FromDays(-1), -TimeDelta::kMicrosecondsPerDay},
      {TimeDelta::FromSecondsD(1e300), kMax},
      {TimeDelta::FromSecondsD(-1e300), -kMax},
      {TimeDelta::FromMillisecondsD(1.5), 1500},
      {TimeDelta::Max() + TimeDelta::FromMicroseconds(1), kMax},
      {TimeDelta::Max() * 2, kMax},
      {-TimeDelta::Max() - TimeDelta::FromMicroseconds(1), -kMax},
      {-TimeDelta::Max() * 2, -kMax},
      {TimeDelta::FromMicroseconds(5) - TimeDelta::Max(), -kMax + 5},
  };
  for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    EXPECT_EQ(kCases[i].expected_us, kCases[i].delta.InMicroseconds()) << i;
}

TEST(TimeDeltaTest, MaximumStaysMaximumThroughUnits) {
  const TimeDelta max = TimeDelta::Max();
  EXPECT_TRUE(max.is_max());
  EXPECT_EQ(kMax, max.InMilliseconds());
  EXPECT_EQ(kMax, max.InMillisecondsRoundedUp());
  EXPECT_EQ(kMax, max.InSeconds());
  EXPECT_EQ(std::numeric_limits<int>::max(), max.InDays());
  EXPECT_TRUE(std::isinf(max.InMillisecondsF()));
  EXPECT_TRUE(std::isinf(max.InSecondsF()));
  // Just below the maximum is an ordinary value.
  EXPECT_EQ((kMax - 1) / 1000 + 1,
            TimeDelta::FromMicroseconds(kMax - 1).InMillisecondsRoundedUp());
}

TEST(TimeDeltaTest, Rounding) {
  EXPECT_EQ(1, TimeDelta::FromMicroseconds(1).InMillisecondsRoundedUp());
  EXPECT_EQ(1, TimeDelta::FromMicroseconds(1000).InMillisecondsRoundedUp());
  EXPECT_EQ(2, TimeDelta::FromMicroseconds(1001).InMillisecondsRoundedUp());
  EXPECT_EQ(0, TimeDelta::FromMicroseconds(-1).InMilliseconds());
  EXPECT_EQ(-1, TimeDelta::FromMicroseconds(-1999).InMilliseconds());
  EXPECT_EQ(1, TimeDelta::FromMicroseconds(1999).InMilliseconds());
  EXPECT_DOUBLE_EQ(1.999, TimeDelta::FromMicroseconds(1999).InMillisecondsF());
}

TEST(TimeTest, TimeTAndFileTimeEdges) {
  EXPECT_EQ(0, Time().ToTimeT());
  EXPECT_EQ(kMax, Time::Max().ToTimeT());
  EXPECT_EQ(0, Time::UnixEpoch().ToTimeT());
  EXPECT_EQ(1234567890, Time::FromTimeT(1234567890).ToTimeT());
  EXPECT_TRUE(Time::FromTimeT(0).is_null());
  EXPECT_TRUE(Time::FromTimeT(kMax).is_max());
  EXPECT_EQ(kMax, Time::FromInternalValue(kMax - 1).ToTimeT());

  FILETIME zero = {0, 0};
  EXPECT_TRUE(Time::FromFileTime(zero).is_null());
  FILETIME all_ones = {0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_TRUE(Time::FromFileTime(all_ones).is_max());
  FILETIME ft = {0x12345678, 0x01D00000};
  const Time t = Time::FromFileTime(ft);
  EXPECT_EQ(static_cast<int64_t>((0x01D00000ULL << 32 | 0x12345678) / 10),
            t.ToInternalValue());
  const FILETIME back = t.ToFileTime();
  ULARGE_INTEGER value;
  value.LowPart = back.dwLowDateTime;
  value.HighPart = back.dwHighDateTime;
  // The sub-microsecond part is lost.
  EXPECT_EQ((0x01D00000ULL << 32 | 0x12345678) / 10 * 10, value.QuadPart);
  const FILETIME max_back = Time::Max().ToFileTime();
  EXPECT_EQ(0xFFFFFFFFu, max_back.dwLowDateTime & max_back.dwHighDateTime);
  const FILETIME negative_back = Time::FromInternalValue(-5).ToFileTime();
  EXPECT_EQ(0u, negative_back.dwLowDateTime | negative_back.dwHighDateTime);

  EXPECT_EQ(Time::Max(), Time::Max() + TimeDelta::FromSeconds(1));
  EXPECT_DOUBLE_EQ(1234567890.5,
                   Time::FromDoubleT(1234567890.5).ToDoubleT());
}

TEST(TimeTest, ExplodeAndBackInUtc) {
  // 2009-02-13 23:31:30.250 UTC, a Friday.
  const Time t = Time::FromTimeT(1234567890) + TimeDelta::FromMilliseconds(250);
  Time::Exploded e;
  t.UTCExplode(&e);
  EXPECT_EQ(2009, e.year);
  EXPECT_EQ(2, e.month);
  EXPECT_EQ(5, e.day_of_week);
  EXPECT_EQ(13, e.day_of_month);
  EXPECT_EQ(23, e.hour);
  EXPECT_EQ(31, e.minute);
  EXPECT_EQ(30, e.second);
  EXPECT_EQ(250, e.millisecond);
  EXPECT_TRUE(e.HasValidValues());
  EXPECT_EQ(t, Time::FromUTCExploded(e));

  // Local time follows the process's time zone; it must round-trip.
  t.LocalExplode(&e);
  EXPECT_TRUE(e.HasValidValues());
  EXPECT_EQ(t, Time::FromLocalExploded(e));
}

TEST(TimeTest, ExplodeOfNegativeTimeIsAllZero) {
  Time::Exploded e;
  std::memset(&e, 0x55, sizeof(e));
  Time::FromInternalValue(-1).UTCExplode(&e);
  const Time::Exploded zero = {};
  EXPECT_EQ(0, std::memcmp(&zero, &e, sizeof(e)));
  std::memset(&e, 0x55, sizeof(e));
  Time::Max().LocalExplode(&e);  // Beyond what Windows converts.
  EXPECT_EQ(0, std::memcmp(&zero, &e, sizeof(e)));
}

TEST(TimeTest, FromExplodedRejectsFieldsInsteadOfWrapping) {
  const Time::Exploded valid = {2020, 6, 0, 15, 12, 30, 45, 500};
  ASSERT_FALSE(Time::FromUTCExploded(valid).is_null());
  const struct {
    int Time::Exploded::*field;
    int value;
  } kBad[] = {
      {&Time::Exploded::year, 2020 + 65536},  // Would wrap to 2020.
      {&Time::Exploded::year, -1},
      {&Time::Exploded::year, 1600},  // Before the Windows epoch.
      {&Time::Exploded::month, 13},
      {&Time::Exploded::month, 6 + 65536},
      {&Time::Exploded::day_of_month, 31},  // June has 30 days.
      {&Time::Exploded::hour, 24},
      {&Time::Exploded::minute, -1},
      {&Time::Exploded::millisecond, 1000},
  };
  for (const auto& bad : kBad) {
    Time::Exploded e = valid;
    e.*bad.field = bad.value;
    EXPECT_TRUE(Time::FromUTCExploded(e).is_null()) << bad.value;
    EXPECT_TRUE(Time::FromLocalExploded(e).is_null()) << bad.value;
  }
}

TEST(TimeTest, NowFollowsTheSystemClock) {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  const Time system = Time::FromFileTime(ft);
  const Time now = Time::Now();
  EXPECT_LT((now - system).magnitude(), TimeDelta::FromSeconds(5));
  EXPECT_LT((Time::NowFromSystemTime() - system).magnitude(),
            TimeDelta::FromSeconds(5));
}

TEST(TimeTicksTest, NowIsMonotonicAndNotNull) {
  TimeTicks last = TimeTicks::Now();
  EXPECT_FALSE(last.is_null());
  for (int i = 0; i < 1000; ++i) {
    const TimeTicks now = TimeTicks::Now();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(TimeTicksTest, PerformanceCounterConversionIsExact) {
  const struct {
    int64_t value;
    int64_t frequency;
    int64_t expected_us;
  } kCases[] = {
      {0, 3000000, 0},
      {3000001, 3000000, 1000000},  // A third of a microsecond truncated.
      {0x8637BD05AF6LL, 1000000, 0x8637BD05AF6LL},
      {0x8637BD05AF7LL, 1000000, 0x8637BD05AF7LL},  // Split path from here.
      {3000000000000001LL, 3000000, 1000000000000000LL},
      {kMax, 10000000, 922337203685477580LL},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected_us,
              time_internal::QPCValueToMicroseconds(c.value, c.frequency))
        << c.value;
  }
}

TEST(TimeTicksTest, RolloverProtectedClockCarriesPast32Bits) {
  time_internal::RolloverProtectedClock clock;
  const int64_t k2To32 = 0x100000000LL;
  EXPECT_EQ(0xFFFFFFF0LL, clock.Update(0xFFFFFFF0).InMilliseconds());
  EXPECT_EQ(0xFFFFFFF0LL, clock.Update(0xFFFFFFF0).InMilliseconds());
  EXPECT_EQ(k2To32 + 0x10, clock.Update(0x10).InMilliseconds());
  EXPECT_EQ(k2To32 + 0x20, clock.Update(0x20).InMilliseconds());
  EXPECT_EQ(2 * k2To32 + 5, clock.Update(5).InMilliseconds());
}

// A millisecond clock that moves on by one at every read and never wraps.
std::atomic<DWORD> g_fake_ms(1);
DWORD WINAPI FakeMilliseconds() {
  return g_fake_ms.fetch_add(1);
}

TEST(TimeTicksTest, RolloverProtectedClockIsNotFooledByRacingReaders) {
  // Readings taken concurrently must be applied in the order they were
  // taken, or an earlier one that comes late counts as a rollover.
  time_internal::RolloverProtectedClock clock;
  const int kReadsPerThread = 50000;
  std::atomic<bool> jumped(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kReadsPerThread; ++i) {
        if (clock.Now(&FakeMilliseconds).InMilliseconds() >= 0x100000000LL)
          jumped = true;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_FALSE(jumped);
}

// Fake clocks for SystemClockFollower: the tick clock moves only when told.
// The system clock reads the ticks that this thread saw last plus an offset
// that changes like a user setting the clock, so that a sample (ticks, then
// system time) is exactly consistent.
std::atomic<int64_t> g_fake_ticks_us(1000);
std::atomic<int64_t> g_fake_offset_us(0);
std::atomic<int> g_system_reads(0);
thread_local int64_t t_last_ticks_us = 0;

TimeTicks FakeTicks() {
  t_last_ticks_us = g_fake_ticks_us.load();
  return TimeTicks::FromInternalValue(t_last_ticks_us);
}
int64_t FakeSystemTime() {
  ++g_system_reads;
  // Gives other threads the chance to read a half-updated sample.
  std::this_thread::yield();
  return t_last_ticks_us + g_fake_offset_us.load();
}

class SystemClockFollowerTest : public testing::Test {
 protected:
  void SetUp() override {
    g_fake_ticks_us = 1000;
    g_fake_offset_us = 13000000000000000LL;
    g_system_reads = 0;
  }
  void Advance(TimeDelta delta) { g_fake_ticks_us += delta.InMicroseconds(); }
  Time Expected() const {
    return Time::FromInternalValue(g_fake_ticks_us + g_fake_offset_us);
  }
};

TEST_F(SystemClockFollowerTest, RereadsTheSystemClockAtMostOnceAMinute) {
  time_internal::SystemClockFollower clock(&FakeTicks, &FakeSystemTime);
  EXPECT_EQ(Expected(), clock.Now());
  EXPECT_EQ(1, g_system_reads);

  // Within a minute a changed wall clock goes unnoticed: monotonic.
  const Time before_change = Expected();
  g_fake_offset_us -= TimeDelta::FromMinutes(5).InMicroseconds();
  Advance(TimeDelta::FromSeconds(60));
  EXPECT_EQ(before_change + TimeDelta::FromSeconds(60), clock.Now());
  EXPECT_EQ(1, g_system_reads);

  // Past a minute it is re-read.
  Advance(TimeDelta::FromMicroseconds(1));
  EXPECT_EQ(Expected(), clock.Now());
  EXPECT_EQ(2, g_system_reads);

  g_fake_offset_us += 7;
  EXPECT_EQ(Expected(), clock.Resync());
}

// Readers race a thread that moves the tick clock on by more than a minute
// each time, so nearly every call takes a new sample. Each result must be the
// ticks read during the call plus the offset; the time of one sample paired
// with the ticks of another would be a minute or more off.
TEST_F(SystemClockFollowerTest, ConcurrentReadersSeeConsistentSamples) {
  time_internal::SystemClockFollower clock(&FakeTicks, &FakeSystemTime);
  const int64_t offset = g_fake_offset_us;
  std::atomic<bool> stop(false);
  std::atomic<int> bad(0);
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        const int64_t before = g_fake_ticks_us;
        const int64_t now = clock.Now().ToInternalValue();
        const int64_t after = g_fake_ticks_us;
        if (now < before + offset || now > after + offset)
          ++bad;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) {
    Advance(TimeDelta::FromSeconds(61));
    clock.Now();
  }
  stop = true;
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(0, bad);
}

TEST(HighResolutionTimerTest, ActivationsNestAndFollowTheEnabledFlag) {
  Time::EnableHighResolutionTimer(false);
  EXPECT_FALSE(Time::ActivateHighResolutionTimer(true));
  EXPECT_FALSE(Time::IsHighResolutionTimerInUse());
  EXPECT_FALSE(Time::ActivateHighResolutionTimer(false));

  Time::EnableHighResolutionTimer(true);
  // An unmatched deactivation is ignored rather than driving the count
  // negative.
  Time::ActivateHighResolutionTimer(false);
  EXPECT_TRUE(Time::ActivateHighResolutionTimer(true));
  EXPECT_TRUE(Time::ActivateHighResolutionTimer(true));
  EXPECT_TRUE(Time::IsHighResolutionTimerInUse());
  EXPECT_TRUE(Time::ActivateHighResolutionTimer(false));
  EXPECT_TRUE(Time::IsHighResolutionTimerInUse());
  EXPECT_TRUE(Time::ActivateHighResolutionTimer(false));
  EXPECT_FALSE(Time::IsHighResolutionTimerInUse());
  Time::EnableHighResolutionTimer(false);
}

TEST(ThreadTicksTest, AdvancesWithCpuWork) {
  // Under Wine QueryThreadCycleTime fails; the thread times stand in.
  const ThreadTicks begin = ThreadTicks::Now();
  const TimeTicks wall_begin = TimeTicks::Now();
  volatile uint32_t sink = 0;
  ThreadTicks end = begin;
  while (end == begin &&
         TimeTicks::Now() - wall_begin < TimeDelta::FromSeconds(5)) {
    for (int i = 0; i < 1000000; ++i)
      sink = sink * 31 + i;
    end = ThreadTicks::Now();
  }
  EXPECT_GT(end, begin);
}

TEST(TrackedTimeTest, DifferenceSurvivesThe32BitWrap) {
  using tracked_objects::TrackedTime;
  const TrackedTime before(
      TimeTicks::FromInternalValue((0x100000000LL - 10) * 1000));
  const TrackedTime after(
      TimeTicks::FromInternalValue((0x100000000LL + 15) * 1000));
  EXPECT_EQ(25, (after - before).InMilliseconds());
  EXPECT_FALSE(TrackedTime::Now().is_null());
}

}  // namespace
}  // namespace base
