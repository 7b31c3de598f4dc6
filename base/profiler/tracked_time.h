/*
 * Keeps task-profiler times as 32-bit millisecond counts. TrackedTime is a point taken from
 * TimeTicks and cut to 32 bits; Duration is a signed 32-bit span. Subtracting TrackedTimes and
 * adding Durations run in unsigned 32-bit arithmetic, so they wrap modulo 2^32 instead of
 * overflowing. A difference stays right across the counter's wrap as long as the true gap fits in
 * an int32_t.
 */
#ifndef BASE_PROFILER_TRACKED_TIME_H_
#define BASE_PROFILER_TRACKED_TIME_H_

#include <stdint.h>

#include "base/time/time.h"

namespace tracked_objects {

// A 32-bit millisecond duration between two TrackedTimes.
class Duration {
 public:
  Duration() : ms_(0) {}

  static Duration FromMilliseconds(int32_t ms) { return Duration(ms); }
  int32_t InMilliseconds() const { return ms_; }

  Duration& operator+=(Duration other) { return *this = *this + other; }
  Duration& operator-=(Duration other) { return *this = *this - other; }
  // Wraps like the 32-bit clock instead of overflowing.
  Duration operator+(Duration other) const {
    // For example, INT32_MAX plus 1 ms wraps to INT32_MIN instead of overflowing a signed int.
    return Duration(static_cast<int32_t>(static_cast<uint32_t>(ms_) +
                                         static_cast<uint32_t>(other.ms_)));
  }
  Duration operator-(Duration other) const {
    return Duration(static_cast<int32_t>(static_cast<uint32_t>(ms_) -
                                         static_cast<uint32_t>(other.ms_)));
  }

  bool operator==(Duration other) const { return ms_ == other.ms_; }
  bool operator!=(Duration other) const { return ms_ != other.ms_; }
  // The comparison is signed, so a sum that wrapped compares as smaller.
  bool operator<(Duration other) const { return ms_ < other.ms_; }
  bool operator>(Duration other) const { return ms_ > other.ms_; }

 private:
  explicit Duration(int32_t ms) : ms_(ms) {}

  int32_t ms_;
};

// The task profiler's clock: TimeTicks in whole milliseconds, kept in 32 bits
// (it wraps after 49.7 days; differences stay right across the wrap).
class TrackedTime {
 public:
  TrackedTime() : ms_(0) {}
  explicit TrackedTime(base::TimeTicks ticks)
      : ms_(static_cast<uint32_t>(
            (ticks - base::TimeTicks()).InMilliseconds())) {}

  static TrackedTime Now() { return TrackedTime(base::TimeTicks::Now()); }

  bool is_null() const { return ms_ == 0; }

  Duration operator-(TrackedTime other) const {
    // For example, 5 minus 0xFFFFFFFE (3 ms before the wrap) is 7 modulo 2^32, so the Duration is
    // 7.
    return Duration::FromMilliseconds(static_cast<int32_t>(ms_ - other.ms_));
  }
  TrackedTime operator+(Duration other) const {
    // A negative Duration moves back in time: -3 becomes 0xFFFFFFFD, and adding that subtracts 3
    // modulo 2^32.
    return TrackedTime(ms_ + static_cast<uint32_t>(other.InMilliseconds()));
  }

  bool operator==(TrackedTime other) const { return ms_ == other.ms_; }
  bool operator!=(TrackedTime other) const { return ms_ != other.ms_; }

 private:
  explicit TrackedTime(uint32_t ms) : ms_(ms) {}

  uint32_t ms_;
};

}  // namespace tracked_objects

#endif  // BASE_PROFILER_TRACKED_TIME_H_
