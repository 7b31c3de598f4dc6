/*
 * Implements the Windows clocks and conversions for base's time types. TimeTicks::Now picks a tick
 * source once: the performance counter when it reports a frequency and the CPU's time-stamp
 * counter is reliable, or else a rollover-protected timeGetTime. Time::Now follows the system
 * clock from a tick-based offset, which a SystemClockFollower resamples once more than 60 seconds
 * of ticks have passed. ThreadTicks uses thread cycle counts scaled by a TSC rate that is measured
 * once, or else kernel plus user times. Time converts to and from time_t, doubles, JavaScript
 * milliseconds, FILETIME and broken-down fields, and a lock-guarded count pairs timeBeginPeriod
 * with timeEndPeriod.
 */
#include "base/time/time.h"

#include <windows.h>
#include <intrin.h>
#include <mmsystem.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ostream>

#include "base/lazy_instance.h"

namespace base {

namespace {

// TimeDelta ----------------------------------------------------------------

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// The CPU ------------------------------------------------------------------

// Whether the time-stamp counter runs at a constant rate in every power state
// (and the CPU is not an AMD K8, whose counters drift between cores).
bool ComputeCpuHasReliableTsc() {
  // Leaf 0 returns the highest standard leaf in regs[0] and the vendor text spread over EBX, EDX
  // and ECX, in that order.
  int regs[4];
  __cpuid(regs, 0);
  char vendor[13];
  std::memcpy(vendor, &regs[1], 4);  // EBX, EDX, ECX.
  std::memcpy(vendor + 4, &regs[3], 4);
  std::memcpy(vendor + 8, &regs[2], 4);
  vendor[12] = '\0';

  int family = 0;
  // The family is in bits 8-11 of leaf 1's EAX. A value of 0xf means the extended family in bits
  // 20-27 is added, so 0xf with an extended part of 0 gives 15.
  if (regs[0] >= 1) {
    __cpuid(regs, 1);
    family = (regs[0] >> 8) & 0xf;
    if (family == 0xf)
      family += (regs[0] >> 20) & 0xff;
  }

  bool invariant_tsc = false;
  // Leaf 0x80000007 is read only if the extended maximum leaf reaches it; bit 8 of its EDX is the
  // invariant-TSC flag.
  __cpuid(regs, 0x80000000);
  if (static_cast<unsigned>(regs[0]) >= 0x80000007u) {
    __cpuid(regs, 0x80000007);
    invariant_tsc = (regs[3] & (1 << 8)) != 0;
  }

  const bool amd_family_15 =
      std::strcmp(vendor, "AuthenticAMD") == 0 && family == 15;
  return invariant_tsc && !amd_family_15;
}

bool CpuHasReliableTsc() {
  // 0 = not computed yet, 1 = no, 2 = yes. Racing threads compute the same.
  static std::atomic<int> cached(0);
  int value = cached.load(std::memory_order_acquire);
  if (value == 0) {
    // Computing the answer twice is harmless because CPUID returns the same result each time, so
    // no lock is taken.
    value = ComputeCpuHasReliableTsc() ? 2 : 1;
    cached.store(value, std::memory_order_release);
  }
  return value == 2;
}

// TimeTicks ----------------------------------------------------------------

using TickFunction = int64_t (*)();  // Microseconds.

// Stays null until the first TimeTicks::Now or IsHighResolution picks a source.
std::atomic<TickFunction> g_tick_function(nullptr);
// This is stored before the release store of g_tick_function, so a thread that obtained
// QPCNowMicroseconds through the acquire load also sees this frequency.
std::atomic<int64_t> g_qpc_ticks_per_second(0);

int64_t QPCNowMicroseconds() {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return time_internal::QPCValueToMicroseconds(
      now.QuadPart, g_qpc_ticks_per_second.load(std::memory_order_relaxed));
}

LazyInstance<time_internal::RolloverProtectedClock>::Leaky g_rollover_clock =
    LAZY_INSTANCE_INITIALIZER;

int64_t RolloverProtectedNowMicroseconds() {
  // timeGetTime's 32-bit millisecond count is widened by the rollover clock before it becomes
  // microseconds.
  return g_rollover_clock.Get().Now(&::timeGetTime).InMicroseconds();
}

TickFunction InitializeTickFunction() {
  LARGE_INTEGER frequency;
  // A failed query counts as zero frequency, which forces the timeGetTime source.
  if (!::QueryPerformanceFrequency(&frequency))
    frequency.QuadPart = 0;
  const TickFunction function =
      frequency.QuadPart > 0 && CpuHasReliableTsc()
          ? &QPCNowMicroseconds
          : &RolloverProtectedNowMicroseconds;
  // Racing threads store the same values.
  g_qpc_ticks_per_second.store(frequency.QuadPart, std::memory_order_relaxed);
  g_tick_function.store(function, std::memory_order_release);
  return function;
}

TickFunction GetTickFunction() {
  TickFunction function = g_tick_function.load(std::memory_order_acquire);
  return function ? function : InitializeTickFunction();
}

// Time ---------------------------------------------------------------------

int64_t FileTimeToMicroseconds(const FILETIME& ft) {
  ULARGE_INTEGER value;
  value.LowPart = ft.dwLowDateTime;
  value.HighPart = ft.dwHighDateTime;
  // FILETIME counts 100-nanosecond units, so dividing by 10 gives microseconds. FromFileTime uses
  // this count unchanged as Time's internal value, so both share the FILETIME origin.
  return static_cast<int64_t>(value.QuadPart / 10);
}

int64_t SystemTimeNowMicroseconds() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return FileTimeToMicroseconds(ft);
}

// Adapts TimeTicks::Now to the function-pointer source that the follower takes.
TimeTicks TicksNow() {
  return TimeTicks::Now();
}

// The process's wall clock.
class ProcessWallClock : public time_internal::SystemClockFollower {
 public:
  ProcessWallClock()
      : SystemClockFollower(&TicksNow, &SystemTimeNowMicroseconds) {}
};

LazyInstance<ProcessWallClock>::Leaky g_wall_clock = LAZY_INSTANCE_INITIALIZER;

void ZeroExploded(Time::Exploded* exploded) {
  std::memset(exploded, 0, sizeof(*exploded));
}

// SYSTEMTIME fields are 16-bit WORDs, so 65535 passes and 70000 fails.
bool FitsInWord(int value) {
  return value >= 0 && value <= 0xFFFF;
}

// High-resolution timer ----------------------------------------------------

const UINT kHighResolutionPeriodMs = 1;
const UINT kDefaultPeriodMs = 4;

LazyInstance<Lock>::Leaky g_high_resolution_lock = LAZY_INSTANCE_INITIALIZER;
bool g_high_resolution_enabled = false;    // Guarded by the lock above.
int g_high_resolution_activations = 0;     // Guarded by the lock above.
UINT g_active_period_ms = 0;               // Guarded by the lock above.

// ThreadTicks --------------------------------------------------------------

using QueryThreadCycleTimeFunction = BOOL(WINAPI*)(HANDLE, PULONG64);

QueryThreadCycleTimeFunction GetQueryThreadCycleTime() {
  // A second lookup would store the same pointer. The flag is set only after the store and is read
  // with acquire, so the later relaxed load of |function| sees that store.
  static std::atomic<bool> looked_up(false);
  static std::atomic<QueryThreadCycleTimeFunction> function(nullptr);
  if (!looked_up.load(std::memory_order_acquire)) {
    // Without the module the pointer stays null, and ThreadTicks::IsSupported then answers false.
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel32) {
      function.store(reinterpret_cast<QueryThreadCycleTimeFunction>(
                         reinterpret_cast<void*>(::GetProcAddress(
                             kernel32, "QueryThreadCycleTime"))),
                     std::memory_order_relaxed);
    }
    looked_up.store(true, std::memory_order_release);
  }
  return function.load(std::memory_order_relaxed);
}

LazyInstance<Lock>::Leaky g_tsc_lock = LAZY_INSTANCE_INITIALIZER;
std::atomic<int64_t> g_tsc_ticks_per_second(0);
uint64_t g_tsc_start = 0;   // Guarded by g_tsc_lock.
int64_t g_perf_start = 0;   // Guarded by g_tsc_lock.

// The time-stamp counter's rate, measured against the performance counter
// over at least 50 ms from the first call; 0 until then.
int64_t TSCTicksPerSecond() {
  const int64_t known = g_tsc_ticks_per_second.load(std::memory_order_acquire);
  if (known)
    return known;

  AutoLock lock(g_tsc_lock.Get());
  HANDLE thread = ::GetCurrentThread();
  // The raised priority makes it less likely that a preemption falls between the two counter reads
  // and skews the pair. The old priority is restored before any of the early returns below.
  const int previous_priority = ::GetThreadPriority(thread);
  ::SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
  LARGE_INTEGER perf_now;
  // The first call records the starting pair under the lock; later calls measure the time elapsed
  // from that pair.
  if (g_tsc_start == 0) {
    g_tsc_start = __rdtsc();
    ::QueryPerformanceCounter(&perf_now);
    g_perf_start = perf_now.QuadPart;
  }
  const uint64_t tsc_now = __rdtsc();
  ::QueryPerformanceCounter(&perf_now);
  ::SetThreadPriority(thread, previous_priority);

  LARGE_INTEGER frequency;
  if (!::QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
    return 0;
  const double elapsed_seconds =
      static_cast<double>(perf_now.QuadPart - g_perf_start) /
      static_cast<double>(frequency.QuadPart);
  // Under 50 ms the rate is not stored and 0 is returned, and each later call measures against the
  // same start. For example, a call 30 ms in returns 0, while a call at 120 ms that sees
  // 360,000,000 TSC ticks stores 3,000,000,000 per second.
  if (elapsed_seconds < 0.05)
    return 0;
  const int64_t rate = static_cast<int64_t>(
      static_cast<double>(tsc_now - g_tsc_start) / elapsed_seconds);
  g_tsc_ticks_per_second.store(rate, std::memory_order_release);
  return rate;
}

}  // namespace

// TimeDelta ------------------------------------------------------------------

// static
TimeDelta TimeDelta::FromDouble(double us) {
  // 2^63 is the first double above int64 max. NaN fails the first test.
  if (!(us < 9223372036854775808.0))
    return Max();
  // Anything not above -2^63, -infinity included, saturates to the minimum.
  if (!(us > -9223372036854775808.0))
    return TimeDelta(time_internal::kSaturatedMin);
  // The cast drops the fraction, rounding toward zero.
  return TimeDelta(static_cast<int64_t>(us));
}

int TimeDelta::InDays() const {
  // Max maps to the largest int instead of going through the division; the other In* methods below
  // do the same with their own maximum.
  if (is_max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(delta_ / kMicrosecondsPerDay);
}

int TimeDelta::InHours() const {
  if (is_max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(delta_ / kMicrosecondsPerHour);
}

int TimeDelta::InMinutes() const {
  if (is_max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(delta_ / kMicrosecondsPerMinute);
}

int64_t TimeDelta::InSeconds() const {
  if (is_max())
    return kInt64Max;
  return delta_ / kMicrosecondsPerSecond;
}

double TimeDelta::InSecondsF() const {
  if (is_max())
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(delta_) / kMicrosecondsPerSecond;
}

int64_t TimeDelta::InMilliseconds() const {
  if (is_max())
    return kInt64Max;
  return delta_ / kMicrosecondsPerMillisecond;
}

double TimeDelta::InMillisecondsF() const {
  if (is_max())
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(delta_) / kMicrosecondsPerMillisecond;
}

int64_t TimeDelta::InMillisecondsRoundedUp() const {
  if (is_max())
    return kInt64Max;
  // Near the top, adding 999 would overflow, so this case divides first and then adds one.
  if (delta_ > kInt64Max - 999)
    return delta_ / kMicrosecondsPerMillisecond + 1;
  // Rounds up by adding 999 before dividing: 1,001 us gives (1,001 + 999) / 1,000 = 2 ms, and
  // 1,000 us stays 1 ms.
  return (delta_ + 999) / kMicrosecondsPerMillisecond;
}

std::ostream& operator<<(std::ostream& os, TimeDelta delta) {
  return os << delta.InSecondsF() << " s";
}

// Time -----------------------------------------------------------------------

bool Time::Exploded::HasValidValues() const {
  // Second may be 60 to allow a leap second; the year is not range-checked here.
  return month >= 1 && month <= 12 && day_of_week >= 0 && day_of_week <= 6 &&
         day_of_month >= 1 && day_of_month <= 31 && hour >= 0 && hour <= 23 &&
         minute >= 0 && minute <= 59 && second >= 0 && second <= 60 &&
         millisecond >= 0 && millisecond <= 999;
}

// static
Time Time::Now() {
  return g_wall_clock.Get().Now();
}

// static
Time Time::NowFromSystemTime() {
  // Takes a fresh system-clock sample, so the time returned is exactly the system time just read.
  return g_wall_clock.Get().Resync();
}

// static
Time Time::FromTimeT(int64_t tt) {
  // A time_t of 0 maps to the null Time rather than the epoch, and int64 max maps to Max; other
  // values saturate instead of overflowing.
  if (tt == 0)
    return Time();
  if (tt == kInt64Max)
    return Max();
  return Time(time_internal::SaturatedAdd(
      time_internal::SaturatedMul(tt, TimeDelta::kMicrosecondsPerSecond),
      kTimeTToMicrosecondsOffset));
}

int64_t Time::ToTimeT() const {
  if (is_null())
    return 0;
  if (is_max())
    return kInt64Max;
  if (us_ < kInt64Max - kTimeTToMicrosecondsOffset)
    return (us_ - kTimeTToMicrosecondsOffset) / TimeDelta::kMicrosecondsPerSecond;
  return kInt64Max;
}

// static
Time Time::FromDoubleT(double dt) {
  // Zero and NaN both give the null Time.
  if (dt == 0 || std::isnan(dt))
    return Time();
  return UnixEpoch() + TimeDelta::FromSecondsD(dt);
}

double Time::ToDoubleT() const {
  if (is_null())
    return 0;
  if (is_max())
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(us_ - kTimeTToMicrosecondsOffset) /
         TimeDelta::kMicrosecondsPerSecond;
}

// static
Time Time::FromJsTime(double ms_since_epoch) {
  // Unlike FromDoubleT, zero here gives the Unix epoch, not the null Time.
  return UnixEpoch() + TimeDelta::FromMillisecondsD(ms_since_epoch);
}

double Time::ToJsTime() const {
  if (is_null())
    return 0;
  if (is_max())
    return std::numeric_limits<double>::max();
  return static_cast<double>(us_ - kTimeTToMicrosecondsOffset) /
         TimeDelta::kMicrosecondsPerMillisecond;
}

// static
Time Time::FromFileTime(FILETIME ft) {
  if (ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0)
    return Time();
  if (ft.dwLowDateTime == 0xFFFFFFFF && ft.dwHighDateTime == 0xFFFFFFFF)
    return Max();
  return Time(FileTimeToMicroseconds(ft));
}

FILETIME Time::ToFileTime() const {
  FILETIME ft;
  // A time before 1601 has no FILETIME: it converts like the null time.
  if (us_ <= 0) {
    ft.dwLowDateTime = ft.dwHighDateTime = 0;
    return ft;
  }
  // Above this value, multiplying by 10 would overflow int64, so the all-ones FILETIME is used,
  // which FromFileTime reads back as Max.
  if (us_ > kInt64Max / 10) {
    ft.dwLowDateTime = ft.dwHighDateTime = 0xFFFFFFFF;
    return ft;
  }
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<uint64_t>(us_) * 10;
  ft.dwLowDateTime = value.LowPart;
  ft.dwHighDateTime = value.HighPart;
  return ft;
}

// static
void Time::EnableHighResolutionTimer(bool enable) {
  AutoLock lock(g_high_resolution_lock.Get());
  // This only chooses the period for the next first activation; an activation already in force
  // keeps the period it began with.
  g_high_resolution_enabled = enable;
}

// static
bool Time::ActivateHighResolutionTimer(bool activating) {
  AutoLock lock(g_high_resolution_lock.Get());
  const UINT period =
      g_high_resolution_enabled ? kHighResolutionPeriodMs : kDefaultPeriodMs;
  if (activating) {
    // Only the first activation calls timeBeginPeriod, and nested ones are only counted. For
    // example, activate, activate, deactivate leaves the count at 1 with the period still in
    // force.
    if (++g_high_resolution_activations == 1) {
      ::timeBeginPeriod(period);
      g_active_period_ms = period;
    }
  } else if (g_high_resolution_activations > 0) {
    // timeEndPeriod must name the period that was begun, even if the enabled
    // flag changed in between. An unmatched deactivation is ignored.
    if (--g_high_resolution_activations == 0)
      ::timeEndPeriod(g_active_period_ms);
  }
  // Reports whether the high-resolution period applies under the current enabled flag, and does so
  // for deactivations too.
  return period == kHighResolutionPeriodMs;
}

// static
bool Time::IsHighResolutionTimerInUse() {
  AutoLock lock(g_high_resolution_lock.Get());
  return g_high_resolution_enabled && g_high_resolution_activations > 0;
}

void Time::Explode(bool is_local, Exploded* exploded) const {
  // Negative times, and times whose FILETIME would overflow, are not converted; every field
  // becomes zero, which HasValidValues rejects because month 0 is out of range.
  if (us_ < 0 || us_ > kInt64Max / 10) {
    ZeroExploded(exploded);
    return;
  }
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<uint64_t>(us_) * 10;
  FILETIME utc_ft;
  utc_ft.dwLowDateTime = value.LowPart;
  utc_ft.dwHighDateTime = value.HighPart;

  SYSTEMTIME utc_st;
  SYSTEMTIME st;
  if (!::FileTimeToSystemTime(&utc_ft, &utc_st)) {
    ZeroExploded(exploded);
    return;
  }
  if (is_local) {
    // A null time-zone argument means the currently active time zone.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc_st, &st)) {
      ZeroExploded(exploded);
      return;
    }
  } else {
    st = utc_st;
  }

  exploded->year = st.wYear;
  exploded->month = st.wMonth;
  exploded->day_of_week = st.wDayOfWeek;
  exploded->day_of_month = st.wDay;
  exploded->hour = st.wHour;
  exploded->minute = st.wMinute;
  exploded->second = st.wSecond;
  exploded->millisecond = st.wMilliseconds;
}

// static
Time Time::FromExploded(bool is_local, const Exploded& exploded) {
  // Each field becomes 16 bits: refuse values that would wrap (a year of
  // 67556 must not become 2020). The day of the week is not used.
  if (!FitsInWord(exploded.year) || !FitsInWord(exploded.month) ||
      !FitsInWord(exploded.day_of_month) || !FitsInWord(exploded.hour) ||
      !FitsInWord(exploded.minute) || !FitsInWord(exploded.second) ||
      !FitsInWord(exploded.millisecond)) {
    return Time();
  }

  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(exploded.year);
  st.wMonth = static_cast<WORD>(exploded.month);
  st.wDayOfWeek = 0;
  st.wDay = static_cast<WORD>(exploded.day_of_month);
  st.wHour = static_cast<WORD>(exploded.hour);
  st.wMinute = static_cast<WORD>(exploded.minute);
  st.wSecond = static_cast<WORD>(exploded.second);
  st.wMilliseconds = static_cast<WORD>(exploded.millisecond);

  FILETIME ft;
  if (is_local) {
    SYSTEMTIME utc_st;
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc_st) ||
        !::SystemTimeToFileTime(&utc_st, &ft)) {
      return Time();
    }
  } else if (!::SystemTimeToFileTime(&st, &ft)) {
    return Time();
  }
  return Time(FileTimeToMicroseconds(ft));
}

// TimeTicks ------------------------------------------------------------------

// static
TimeTicks TimeTicks::Now() {
  return TimeTicks(GetTickFunction()());
}

// static
bool TimeTicks::IsHighResolution() {
  // True only when the performance-counter source was chosen.
  return GetTickFunction() == &QPCNowMicroseconds;
}

// ThreadTicks ----------------------------------------------------------------

// static
bool ThreadTicks::IsSupported() {
  return GetQueryThreadCycleTime() != nullptr && CpuHasReliableTsc();
}

// static
ThreadTicks ThreadTicks::Now() {
  HANDLE thread = ::GetCurrentThread();
  if (IsSupported()) {
    ULONG64 cycles = 0;
    // Wine has the function but fails it without touching |cycles|.
    if (GetQueryThreadCycleTime()(thread, &cycles)) {
      const int64_t tsc_ticks_per_second = TSCTicksPerSecond();
      // With no rate measured yet, a null ThreadTicks is returned instead of a value from the
      // fallback source.
      if (tsc_ticks_per_second == 0)
        return ThreadTicks();
      // Scales cycles to microseconds: 6,000,000 cycles at 3,000,000,000 per second give 2,000 us.
      return ThreadTicks(static_cast<int64_t>(
          static_cast<double>(cycles) *
          (static_cast<double>(TimeDelta::kMicrosecondsPerSecond) /
           static_cast<double>(tsc_ticks_per_second))));
    }
  }
  // The fallback is the thread's kernel plus user CPU time, converted with the same FILETIME
  // division.
  FILETIME creation, exit, kernel, user;
  if (!::GetThreadTimes(thread, &creation, &exit, &kernel, &user))
    return ThreadTicks();
  return ThreadTicks(FileTimeToMicroseconds(kernel) +
                     FileTimeToMicroseconds(user));
}

// Internals ------------------------------------------------------------------

namespace time_internal {

int64_t QPCValueToMicroseconds(int64_t qpc_value, int64_t ticks_per_second) {
  // Below this value, qpc_value * 1000000 fits in 64 bits.
  const int64_t kMaxDirectValue = 0x8637BD05AF7LL;
  if (ticks_per_second <= 0)
    return 0;
  if (qpc_value < kMaxDirectValue)
    return qpc_value * TimeDelta::kMicrosecondsPerSecond / ticks_per_second;
  // Splitting into whole seconds and leftover ticks keeps each product within 64 bits. For
  // example, 25,000,000 ticks at 10,000,000 per second give 2 s and 5,000,000 leftover ticks, so
  // 2,000,000 + 500,000 = 2,500,000 us.
  const int64_t whole_seconds = qpc_value / ticks_per_second;
  const int64_t leftover_ticks = qpc_value - whole_seconds * ticks_per_second;
  return whole_seconds * TimeDelta::kMicrosecondsPerSecond +
         leftover_ticks * TimeDelta::kMicrosecondsPerSecond / ticks_per_second;
}

TimeDelta RolloverProtectedClock::Update(DWORD now_ms) {
  AutoLock lock(lock_);
  return UpdateLocked(now_ms);
}

TimeDelta RolloverProtectedClock::Now(MillisecondSource source) {
  AutoLock lock(lock_);
  // Reading the source under the lock keeps each reading and the rollover update in order across
  // threads.
  return UpdateLocked(source());
}

TimeDelta RolloverProtectedClock::UpdateLocked(DWORD now_ms) {
  // A reading smaller than the last one means the 32-bit millisecond counter has wrapped, so 2^32
  // ms is added to the offset. For example, a last reading of 4,294,967,290 followed by 5 yields 5
  // + 4,294,967,296.
  if (now_ms < last_ms_)
    rollover_ms_ += 0x100000000LL;
  last_ms_ = now_ms;
  return TimeDelta::FromMilliseconds(now_ms + rollover_ms_);
}

SystemClockFollower::SystemClockFollower(TicksSource ticks,
                                         SystemTimeSource system_time)
    : ticks_source_(ticks), system_time_source_(system_time) {}

Time SystemClockFollower::Now() {
  const TimeDelta kMaxElapsed = TimeDelta::FromMilliseconds(60000);
  AutoLock lock(lock_);
  // A zero initial_time_ marks a follower that has never been sampled.
  if (initial_time_ == 0)
    SampleLocked();
  TimeDelta elapsed = ticks_source_() - initial_ticks_;
  // Once more than 60 s of ticks have passed since the last sample, it resamples so that changes
  // to the system clock show up. The loop repeats only if the ticks already exceed the limit again
  // right after a fresh sample.
  while (elapsed > kMaxElapsed) {
    SampleLocked();
    elapsed = ticks_source_() - initial_ticks_;
  }
  // The result is the sampled system time plus the ticks elapsed since that sample.
  return Time::FromInternalValue(initial_time_) + elapsed;
}

Time SystemClockFollower::Resync() {
  AutoLock lock(lock_);
  SampleLocked();
  return Time::FromInternalValue(initial_time_);
}

void SystemClockFollower::SampleLocked() {
  // The two readings are taken back to back, so the tick and system-time pair describe nearly the
  // same instant.
  initial_ticks_ = ticks_source_();
  initial_time_ = system_time_source_();
}

}  // namespace time_internal

}  // namespace base
