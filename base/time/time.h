#ifndef BASE_TIME_TIME_H_
#define BASE_TIME_TIME_H_

#include <windows.h>

#include <stdint.h>

#include <iosfwd>
#include <limits>

#include "base/synchronization/lock.h"

// Time values in microseconds with saturating arithmetic.
//
//   TimeDelta  a signed duration; TimeDelta::Max() stays "maximum" through the
//              unit conversions.
//   Time       wall-clock time since 1601-01-01 00:00 UTC (the Windows epoch).
//   TimeTicks  a monotonic clock with an arbitrary origin.
//   ThreadTicks CPU time of the calling thread.
//
// Arithmetic that leaves the int64 range saturates to int64 max on overflow
// and to minus int64 max (never int64 min) on underflow.

namespace base {

class TimeDelta;

namespace time_internal {

constexpr int64_t kSaturatedMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kSaturatedMin = -std::numeric_limits<int64_t>::max();

// Result of a checked 64-bit operation.
struct CheckedInt64 {
  enum Validity { kValid = 0, kUnderflow = 1, kOverflow = 2 };
  int64_t value;
  Validity validity;

  // The value, or the saturation bound that the failure points to.
  int64_t ValueOrSaturated() const {
    if (validity == kOverflow)
      return kSaturatedMax;
    if (validity == kUnderflow || value == std::numeric_limits<int64_t>::min())
      return kSaturatedMin;
    return value;
  }
};

inline CheckedInt64 CheckedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return {0, b > 0 ? CheckedInt64::kOverflow : CheckedInt64::kUnderflow};
  return {r, CheckedInt64::kValid};
}

inline CheckedInt64 CheckedSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return {0, b < 0 ? CheckedInt64::kOverflow : CheckedInt64::kUnderflow};
  return {r, CheckedInt64::kValid};
}

inline CheckedInt64 CheckedMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) {
    return {0, (a < 0) != (b < 0) ? CheckedInt64::kUnderflow
                                  : CheckedInt64::kOverflow};
  }
  return {r, CheckedInt64::kValid};
}

inline int64_t SaturatedAdd(int64_t a, int64_t b) {
  return CheckedAdd(a, b).ValueOrSaturated();
}
inline int64_t SaturatedSub(int64_t a, int64_t b) {
  return CheckedSub(a, b).ValueOrSaturated();
}
inline int64_t SaturatedMul(int64_t a, int64_t b) {
  return CheckedMul(a, b).ValueOrSaturated();
}

}  // namespace time_internal

class TimeDelta {
 public:
  constexpr TimeDelta() : delta_(0) {}

  static TimeDelta FromDays(int days) {
    return TimeDelta(time_internal::SaturatedMul(days, kMicrosecondsPerDay));
  }
  static TimeDelta FromHours(int hours) {
    return TimeDelta(time_internal::SaturatedMul(hours, kMicrosecondsPerHour));
  }
  static TimeDelta FromMinutes(int minutes) {
    return TimeDelta(
        time_internal::SaturatedMul(minutes, kMicrosecondsPerMinute));
  }
  static TimeDelta FromSeconds(int64_t seconds) {
    return TimeDelta(
        time_internal::SaturatedMul(seconds, kMicrosecondsPerSecond));
  }
  static TimeDelta FromMilliseconds(int64_t ms) {
    return TimeDelta(
        time_internal::SaturatedMul(ms, kMicrosecondsPerMillisecond));
  }
  static TimeDelta FromMicroseconds(int64_t us) {
    return TimeDelta(us == std::numeric_limits<int64_t>::min()
                         ? time_internal::kSaturatedMin
                         : us);
  }
  // Out-of-range and NaN values saturate (NaN to the maximum).
  static TimeDelta FromSecondsD(double seconds) {
    return FromDouble(seconds * kMicrosecondsPerSecond);
  }
  static TimeDelta FromMillisecondsD(double ms) {
    return FromDouble(ms * kMicrosecondsPerMillisecond);
  }

  static constexpr TimeDelta Max() {
    return TimeDelta(std::numeric_limits<int64_t>::max());
  }
  static constexpr TimeDelta FromInternalValue(int64_t delta) {
    return TimeDelta(delta);
  }
  constexpr int64_t ToInternalValue() const { return delta_; }

  constexpr bool is_zero() const { return delta_ == 0; }
  constexpr bool is_max() const { return delta_ == Max().delta_; }

  TimeDelta magnitude() const {
    return TimeDelta(delta_ < 0 ? -delta_ : delta_);
  }

  // The maximum converts to the largest value of each result type.
  int InDays() const;
  int InHours() const;
  int InMinutes() const;
  int64_t InSeconds() const;
  double InSecondsF() const;
  int64_t InMilliseconds() const;
  double InMillisecondsF() const;
  int64_t InMillisecondsRoundedUp() const;
  int64_t InMicroseconds() const { return delta_; }

  TimeDelta operator+(TimeDelta other) const {
    return TimeDelta(time_internal::SaturatedAdd(delta_, other.delta_));
  }
  TimeDelta operator-(TimeDelta other) const {
    return TimeDelta(time_internal::SaturatedSub(delta_, other.delta_));
  }
  TimeDelta& operator+=(TimeDelta other) { return *this = *this + other; }
  TimeDelta& operator-=(TimeDelta other) { return *this = *this - other; }
  TimeDelta operator-() const { return TimeDelta(-delta_); }

  TimeDelta operator*(int64_t a) const {
    return TimeDelta(time_internal::SaturatedMul(delta_, a));
  }
  TimeDelta operator/(int64_t a) const { return TimeDelta(delta_ / a); }
  TimeDelta& operator*=(int64_t a) { return *this = *this * a; }
  TimeDelta& operator/=(int64_t a) { return *this = *this / a; }
  int64_t operator/(TimeDelta other) const { return delta_ / other.delta_; }
  TimeDelta operator%(TimeDelta other) const {
    return TimeDelta(delta_ % other.delta_);
  }

  constexpr bool operator==(TimeDelta o) const { return delta_ == o.delta_; }
  constexpr bool operator!=(TimeDelta o) const { return delta_ != o.delta_; }
  constexpr bool operator<(TimeDelta o) const { return delta_ < o.delta_; }
  constexpr bool operator<=(TimeDelta o) const { return delta_ <= o.delta_; }
  constexpr bool operator>(TimeDelta o) const { return delta_ > o.delta_; }
  constexpr bool operator>=(TimeDelta o) const { return delta_ >= o.delta_; }

  static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
  static constexpr int64_t kMicrosecondsPerSecond = 1000000;
  static constexpr int64_t kMicrosecondsPerMinute = 60 * 1000000LL;
  static constexpr int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
  static constexpr int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;

 private:
  explicit constexpr TimeDelta(int64_t delta) : delta_(delta) {}
  static TimeDelta FromDouble(double us);

  int64_t delta_;  // Microseconds.
};

inline TimeDelta operator*(int64_t a, TimeDelta td) {
  return td * a;
}

// Writes the duration in seconds, e.g. "1.5 s".
std::ostream& operator<<(std::ostream& os, TimeDelta delta);

class Time {
 public:
  // Microseconds from the Windows epoch (1601) to the Unix epoch (1970).
  static constexpr int64_t kTimeTToMicrosecondsOffset = 11644473600000000LL;

  // Calendar fields. Only a time that converts back exactly has them all in
  // range.
  struct Exploded {
    int year;          // Four digits, e.g. 2007.
    int month;         // 1 = January .. 12.
    int day_of_week;   // 0 = Sunday .. 6.
    int day_of_month;  // 1 .. 31.
    int hour;          // 0 .. 23.
    int minute;        // 0 .. 59.
    int second;        // 0 .. 59 (60 for a leap second).
    int millisecond;   // 0 .. 999.

    // Whether every field is within its range above.
    bool HasValidValues() const;
  };

  constexpr Time() : us_(0) {}

  constexpr bool is_null() const { return us_ == 0; }
  constexpr bool is_max() const { return us_ == Max().us_; }

  static Time UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }
  static constexpr Time Max() {
    return Time(std::numeric_limits<int64_t>::max());
  }

  // The current time. Follows the system clock from the tick clock; the
  // system clock is re-read at most once a minute.
  static Time Now();
  // Re-reads the system clock now.
  static Time NowFromSystemTime();

  // Seconds since the Unix epoch. The null time gives 0 and the maximum gives
  // int64 max.
  static Time FromTimeT(int64_t tt);
  int64_t ToTimeT() const;

  // Seconds since the Unix epoch as a double; 0 maps to the null time.
  static Time FromDoubleT(double dt);
  double ToDoubleT() const;

  // Milliseconds since the Unix epoch, as JavaScript counts.
  static Time FromJsTime(double ms_since_epoch);
  double ToJsTime() const;

  // A zero FILETIME is the null time and an all-ones one the maximum; the
  // way back maps the maximum (and anything beyond the FILETIME range) to
  // all ones, and times before 1601 to zero.
  static Time FromFileTime(FILETIME ft);
  FILETIME ToFileTime() const;

  // The period of the system timer: 1 ms while a caller has activated the
  // high-resolution timer and it is enabled, else the default. Activations
  // nest; the first one raises the resolution and the last one ends it.
  static void EnableHighResolutionTimer(bool enable);
  // Returns whether the period in use is the high-resolution one.
  static bool ActivateHighResolutionTimer(bool activating);
  // Whether some caller holds an activation with the 1 ms period.
  static bool IsHighResolutionTimerInUse();

  // Calendar fields in UTC or in the local time zone. A negative time, or one
  // that Windows cannot convert, gives all fields 0.
  void Explode(bool is_local, Exploded* exploded) const;
  void UTCExplode(Exploded* exploded) const { Explode(false, exploded); }
  void LocalExplode(Exploded* exploded) const { Explode(true, exploded); }

  // The inverse of Explode. Fields that Windows rejects, and fields that do
  // not fit the 16 bits of the system time structure, give the null time.
  static Time FromExploded(bool is_local, const Exploded& exploded);
  static Time FromUTCExploded(const Exploded& exploded) {
    return FromExploded(false, exploded);
  }
  static Time FromLocalExploded(const Exploded& exploded) {
    return FromExploded(true, exploded);
  }

  static constexpr Time FromInternalValue(int64_t us) { return Time(us); }
  constexpr int64_t ToInternalValue() const { return us_; }

  TimeDelta operator-(Time other) const {
    return TimeDelta::FromMicroseconds(
        time_internal::SaturatedSub(us_, other.us_));
  }
  Time operator+(TimeDelta delta) const {
    return Time(time_internal::SaturatedAdd(us_, delta.InMicroseconds()));
  }
  Time operator-(TimeDelta delta) const {
    return Time(time_internal::SaturatedSub(us_, delta.InMicroseconds()));
  }
  Time& operator+=(TimeDelta delta) { return *this = *this + delta; }
  Time& operator-=(TimeDelta delta) { return *this = *this - delta; }

  constexpr bool operator==(Time o) const { return us_ == o.us_; }
  constexpr bool operator!=(Time o) const { return us_ != o.us_; }
  constexpr bool operator<(Time o) const { return us_ < o.us_; }
  constexpr bool operator<=(Time o) const { return us_ <= o.us_; }
  constexpr bool operator>(Time o) const { return us_ > o.us_; }
  constexpr bool operator>=(Time o) const { return us_ >= o.us_; }

 private:
  explicit constexpr Time(int64_t us) : us_(us) {}

  int64_t us_;  // Microseconds since 1601-01-01 00:00 UTC.
};

inline Time operator+(TimeDelta delta, Time time) {
  return time + delta;
}

class TimeTicks {
 public:
  constexpr TimeTicks() : ticks_(0) {}

  // The monotonic clock: the performance counter where it is reliable, else
  // timeGetTime() extended past its 32-bit rollover. Chosen at first use.
  static TimeTicks Now();
  // Whether Now() reads the performance counter.
  static bool IsHighResolution();

  constexpr bool is_null() const { return ticks_ == 0; }

  static constexpr TimeTicks FromInternalValue(int64_t ticks) {
    return TimeTicks(ticks);
  }
  constexpr int64_t ToInternalValue() const { return ticks_; }

  TimeDelta operator-(TimeTicks other) const {
    return TimeDelta::FromMicroseconds(
        time_internal::SaturatedSub(ticks_, other.ticks_));
  }
  TimeTicks operator+(TimeDelta delta) const {
    return TimeTicks(
        time_internal::SaturatedAdd(ticks_, delta.InMicroseconds()));
  }
  TimeTicks operator-(TimeDelta delta) const {
    return TimeTicks(
        time_internal::SaturatedSub(ticks_, delta.InMicroseconds()));
  }
  TimeTicks& operator+=(TimeDelta delta) { return *this = *this + delta; }
  TimeTicks& operator-=(TimeDelta delta) { return *this = *this - delta; }

  constexpr bool operator==(TimeTicks o) const { return ticks_ == o.ticks_; }
  constexpr bool operator!=(TimeTicks o) const { return ticks_ != o.ticks_; }
  constexpr bool operator<(TimeTicks o) const { return ticks_ < o.ticks_; }
  constexpr bool operator<=(TimeTicks o) const { return ticks_ <= o.ticks_; }
  constexpr bool operator>(TimeTicks o) const { return ticks_ > o.ticks_; }
  constexpr bool operator>=(TimeTicks o) const { return ticks_ >= o.ticks_; }

 private:
  explicit constexpr TimeTicks(int64_t ticks) : ticks_(ticks) {}

  int64_t ticks_;  // Microseconds.
};

// CPU time of the calling thread.
class ThreadTicks {
 public:
  constexpr ThreadTicks() : ticks_(0) {}

  // Whether the thread cycle counter can be used: QueryThreadCycleTime exists
  // and the time-stamp counter is invariant (and not on an AMD family 15 CPU).
  static bool IsSupported();

  // Thread cycles scaled by the measured time-stamp counter rate; 0 while the
  // rate is still being measured. When the cycle counter is missing or fails,
  // the thread's user and kernel times instead.
  static ThreadTicks Now();

  constexpr bool is_null() const { return ticks_ == 0; }

  static constexpr ThreadTicks FromInternalValue(int64_t ticks) {
    return ThreadTicks(ticks);
  }
  constexpr int64_t ToInternalValue() const { return ticks_; }

  TimeDelta operator-(ThreadTicks other) const {
    return TimeDelta::FromMicroseconds(
        time_internal::SaturatedSub(ticks_, other.ticks_));
  }
  ThreadTicks operator+(TimeDelta delta) const {
    return ThreadTicks(
        time_internal::SaturatedAdd(ticks_, delta.InMicroseconds()));
  }

  constexpr bool operator==(ThreadTicks o) const { return ticks_ == o.ticks_; }
  constexpr bool operator!=(ThreadTicks o) const { return ticks_ != o.ticks_; }
  constexpr bool operator<(ThreadTicks o) const { return ticks_ < o.ticks_; }
  constexpr bool operator<=(ThreadTicks o) const { return ticks_ <= o.ticks_; }
  constexpr bool operator>(ThreadTicks o) const { return ticks_ > o.ticks_; }
  constexpr bool operator>=(ThreadTicks o) const { return ticks_ >= o.ticks_; }

 private:
  explicit constexpr ThreadTicks(int64_t ticks) : ticks_(ticks) {}

  int64_t ticks_;  // Microseconds.
};

namespace time_internal {

// Converts a performance-counter value to microseconds without overflow and
// without losing precision.
int64_t QPCValueToMicroseconds(int64_t qpc_value, int64_t ticks_per_second);

// Extends a 32-bit millisecond clock (timeGetTime) past its rollover. Values
// must be fed at least once per rollover period (49.7 days).
class RolloverProtectedClock {
 public:
  RolloverProtectedClock() = default;
  RolloverProtectedClock(const RolloverProtectedClock&) = delete;
  RolloverProtectedClock& operator=(const RolloverProtectedClock&) = delete;

  typedef DWORD(WINAPI* MillisecondSource)();

  // Returns |now_ms| plus the rollovers seen so far.
  TimeDelta Update(DWORD now_ms);

  // Reads |source| under the lock and returns Update of the reading. A
  // reading taken before the lock could be applied after a later one and
  // count as a rollover.
  TimeDelta Now(MillisecondSource source);

 private:
  TimeDelta UpdateLocked(DWORD now_ms);

  Lock lock_;
  DWORD last_ms_ = 0;
  int64_t rollover_ms_ = 0;
};

// Wall-clock time derived from a tick clock: the system time is sampled
// together with the ticks, and reused until the ticks have moved on by more
// than a minute. The pair is updated and read under one lock, so no reader
// sees the time of one sample with the ticks of another.
class SystemClockFollower {
 public:
  using TicksSource = TimeTicks (*)();
  // Microseconds since 1601-01-01 UTC.
  using SystemTimeSource = int64_t (*)();

  SystemClockFollower(TicksSource ticks, SystemTimeSource system_time);
  SystemClockFollower(const SystemClockFollower&) = delete;
  SystemClockFollower& operator=(const SystemClockFollower&) = delete;

  Time Now();
  // Samples the system clock now and returns it.
  Time Resync();

 private:
  void SampleLocked();

  const TicksSource ticks_source_;
  const SystemTimeSource system_time_source_;
  Lock lock_;
  int64_t initial_time_ = 0;  // Microseconds since 1601; 0 until sampled.
  TimeTicks initial_ticks_;
};

}  // namespace time_internal

}  // namespace base

#endif  // BASE_TIME_TIME_H_
