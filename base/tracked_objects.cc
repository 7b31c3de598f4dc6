/*
 * Collects per-thread task profiles. Each posting thread counts births per code location, and each
 * running thread records, per birth tally, how long tasks waited and ran. Initialize creates a
 * thread-local slot and marks profiling active; Get then binds each thread to a ThreadData,
 * reusing the data of exited worker threads through a retired list kept under a lazily made global
 * lock. TaskStopwatch objects form a per-thread stack through current_stopwatch_, so nested runs
 * are subtracted from their parent. The tally functions turn stopwatch and posting times into
 * queue and run durations, and the clock reads null unless profiling is active and timing is on.
 */
#include "base/tracked_objects.h"

#include <limits.h>

#include <atomic>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/pending_task.h"
#include "base/strings/stringprintf.h"
#include "base/threading/thread_local_storage.h"

namespace tracked_objects {

namespace {

// Holds a ThreadData::Status value; the fast paths read it without the list lock.
std::atomic<int> g_status{ThreadData::UNINITIALIZED};
// Holds a TimingSwitch; it stays TIMING_UNDECIDED until the command line has been read or a test
// sets it.
std::atomic<int> g_timing{ThreadData::TIMING_UNDECIDED};
std::atomic<ThreadData::NowFunction> g_now_for_testing{nullptr};

// Each thread's ThreadData; the slot's callback, OnThreadTermination, retires worker data when a
// thread exits.
base::ThreadLocalStorage::Slot g_tls;

// Created on first use; never freed.
std::atomic<base::Lock*> g_list_lock{nullptr};

// Guarded by the list lock.
ThreadData* g_all_thread_data_list_head = nullptr;
// Top of the stack of exited workers' data, linked through next_retired_worker_; Get pops from it
// before making new worker data.
ThreadData* g_first_retired_worker = nullptr;
int g_worker_thread_data_creation_count = 0;
// Bumped by each Initialize that activates profiling; each ThreadData records the value current
// when it was listed.
int g_incarnation_counter = 0;
int g_cleanup_count = 0;

base::Lock* ListLock() {
  base::Lock* lock = g_list_lock.load(std::memory_order_acquire);
  if (lock)
    return lock;
  // Racing first callers may each build a lock. compare_exchange lets exactly one install its
  // lock; a loser deletes its own and returns the winner's, which the failed exchange loaded into
  // lock.
  base::Lock* created = new base::Lock();
  if (g_list_lock.compare_exchange_strong(lock, created,
                                          std::memory_order_acq_rel))
    return created;
  delete created;
  return lock;
}

bool IsTimingOn() {
  int timing = g_timing.load(std::memory_order_relaxed);
  if (timing != ThreadData::TIMING_UNDECIDED)
    return timing == ThreadData::TIMING_ON;
  // Before the command line exists, timing counts as on. Nothing is cached, so a later call can
  // still read the switch.
  if (!base::CommandLine::InitializedForCurrentProcess())
    return true;  // Not cached: the command line may still come.
  timing = ThreadData::TimingFromCommandLine(
      base::CommandLine::ForCurrentProcess());
  g_timing.store(timing, std::memory_order_relaxed);
  return timing == ThreadData::TIMING_ON;
}

}  // namespace

const char ThreadData::kProfilerTimingSwitch[] = "profiler-timing";

BirthTally::BirthTally(const Location& location, ThreadData* birth_thread)
    : location_(location), birth_thread_(birth_thread) {}

void DeathTally::RecordDeath(int32_t queue_duration_ms,
                             int32_t run_duration_ms,
                             uint32_t random) {
  // Both counts saturate at INT_MAX instead of overflowing.
  if (count_ < INT_MAX)
    ++count_;
  if (sample_probability_count_ < INT_MAX)
    ++sample_probability_count_;
  // Sums wrap like the 32-bit clock.
  queue_duration_sum_ = static_cast<int32_t>(
      static_cast<uint32_t>(queue_duration_sum_) +
      static_cast<uint32_t>(queue_duration_ms));
  run_duration_sum_ = static_cast<int32_t>(
      static_cast<uint32_t>(run_duration_sum_) +
      static_cast<uint32_t>(run_duration_ms));
  if (queue_duration_max_ < queue_duration_ms)
    queue_duration_max_ = queue_duration_ms;
  if (run_duration_max_ < run_duration_ms)
    run_duration_max_ = run_duration_ms;
  // Keeps each run as the sample with probability 1/count.
  if (random % static_cast<uint32_t>(sample_probability_count_) == 0) {
    // On the third run sample_probability_count_ is 3, so random 6 replaces the sample and random
    // 3 keeps it; on the first run the count is 1, so any value replaces it.
    queue_duration_sample_ = queue_duration_ms;
    run_duration_sample_ = run_duration_ms;
  }
}

size_t ThreadData::LocationHash::operator()(const LocationKey& key) const {
  // Packs the low 32 bits of the file-name pointer above the line number. Keys compare the
  // pointer, not the text, so equal names at different addresses are different keys.
  const uint64_t value =
      (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.file_name))
       << 32) |
      static_cast<uint32_t>(key.line_number);
  // Multiplies and offsets the packed value, then keeps the top 32 bits of the 64-bit result as
  // the hash.
  return static_cast<size_t>(
      (value * 0x1CAC2F8C3D1CF14BULL + 0x27890000ULL) >> 32);
}

ThreadData::ThreadData(const std::string& name)
    : thread_name_(name), worker_thread_number_(0) {
  PushToHeadOfList();
}

ThreadData::ThreadData(int worker_thread_number)
    : worker_thread_number_(worker_thread_number) {
  // Worker number 0 marks named data, so worker numbers start at 1.
  CHECK_GT(worker_thread_number, 0);
  thread_name_ = base::StringPrintf("WorkerThread-%d", worker_thread_number);
  PushToHeadOfList();
}

void ThreadData::PushToHeadOfList() {
  // Seeds the per-thread random number from this object's address and, when the clock is on, the
  // current milliseconds; TallyRun keeps stirring it.
  random_number_ += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) /
                                          sizeof(ThreadData));
  const TrackedTime now = Now();
  random_number_ ^= static_cast<uint32_t>(
      now.is_null() ? 0 : (now - TrackedTime()).InMilliseconds());
  base::AutoLock lock(*ListLock());
  // Records the incarnation so that thread-exit cleanup can recognise data listed before a later
  // Initialize.
  incarnation_count_for_pool_ = g_incarnation_counter;
  next_ = g_all_thread_data_list_head;
  g_all_thread_data_list_head = this;
}

// static
void ThreadData::Initialize() {
  // Status values above 1 are DEACTIVATED and PROFILING_ACTIVE, and either means nothing is left
  // to do; this is checked first without the lock.
  if (g_status.load(std::memory_order_acquire) > 1)
    return;
  base::AutoLock lock(*ListLock());
  // Rechecked under the lock, so two racing callers create only one slot and bump the incarnation
  // only once.
  if (g_status.load(std::memory_order_relaxed) >= DEACTIVATED)
    return;
  if (!g_tls.initialized())
    g_tls.Initialize(&ThreadData::OnThreadTermination);
  ++g_incarnation_counter;
  // Stored only after the slot is ready, so a reader that sees PROFILING_ACTIVE can use g_tls.
  g_status.store(PROFILING_ACTIVE, std::memory_order_release);
}

// static
void ThreadData::InitializeThreadContext(const std::string& suggested_name) {
  Initialize();
  // A thread that already has data keeps both the data and its name.
  if (g_tls.Get())
    return;
  g_tls.Set(new ThreadData(suggested_name));
}

// static
ThreadData* ThreadData::Get() {
  // Returns null until Initialize has made the slot.
  if (!g_tls.initialized())
    return nullptr;
  ThreadData* registered = static_cast<ThreadData*>(g_tls.Get());
  if (registered)
    return registered;

  ThreadData* worker_thread_data = nullptr;
  int worker_thread_number = 0;
  {
    base::AutoLock lock(*ListLock());
    // Takes the most recently retired worker's data, so its births and deaths keep accumulating
    // under the new thread.
    if (g_first_retired_worker) {
      worker_thread_data = g_first_retired_worker;
      g_first_retired_worker = worker_thread_data->next_retired_worker_;
      worker_thread_data->next_retired_worker_ = nullptr;
    } else {
      worker_thread_number = ++g_worker_thread_data_creation_count;
    }
  }
  if (!worker_thread_data)
    worker_thread_data = new ThreadData(worker_thread_number);
  g_tls.Set(worker_thread_data);
  return worker_thread_data;
}

// static
void ThreadData::OnThreadTermination(void* thread_data) {
  if (thread_data)
    static_cast<ThreadData*>(thread_data)->OnThreadTerminationCleanup();
}

void ThreadData::OnThreadTerminationCleanup() {
  base::AutoLock lock(*ListLock());
  // Data listed under an older incarnation is left alone.
  if (incarnation_count_for_pool_ != g_incarnation_counter)
    return;
  ++g_cleanup_count;
  // Named data stays with its exited thread; only worker data is offered for reuse.
  if (!worker_thread_number_)
    return;
  next_retired_worker_ = g_first_retired_worker;
  g_first_retired_worker = this;
}

// static
BirthTally* ThreadData::TallyABirthIfActive(const Location& location) {
  // Births are counted only while profiling is active; otherwise the task holds null and no run is
  // tallied for it.
  if (g_status.load(std::memory_order_relaxed) != PROFILING_ACTIVE)
    return nullptr;
  ThreadData* current = Get();
  if (!current)
    return nullptr;
  return current->TallyBirth(location);
}

BirthTally* ThreadData::TallyBirth(const Location& location) {
  const LocationKey key = {location.file_name(), location.line_number()};
  auto it = birth_map_.find(key);
  // A repeated location only increases the count; a new tally starts at 1.
  if (it != birth_map_.end()) {
    it->second->RecordBirth();
    return it->second;
  }
  BirthTally* birth = new BirthTally(location, this);
  // The map is changed only under map_lock_, which the testing readers also take.
  base::AutoLock lock(map_lock_);
  birth_map_[key] = birth;
  return birth;
}

void ThreadData::TallyRun(const BirthTally* birth,
                          int32_t queue_duration_ms,
                          const TaskStopwatch& stopwatch) {
  const int32_t run_duration_ms = stopwatch.RunDurationMs();
  // Mixes in both durations, a constant and the birth tally's address, so each run passes
  // RecordDeath a fresh value.
  random_number_ = (random_number_ + static_cast<uint32_t>(queue_duration_ms) +
                    static_cast<uint32_t>(run_duration_ms) + 2147483647u) ^
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(birth) /
                                         sizeof(BirthTally));
  auto it = death_map_.find(birth);
  DeathTally* death;
  if (it != death_map_.end()) {
    death = &it->second;
  } else {
    // Only a new map entry is made under the lock; an existing entry is updated without it.
    base::AutoLock lock(map_lock_);
    death = &death_map_[birth];
  }
  death->RecordDeath(queue_duration_ms, run_duration_ms, random_number_);
}

// static
void ThreadData::TallyRunOnNamedThreadIfTracking(
    const base::PendingTask& task,
    const TaskStopwatch& stopwatch) {
  const BirthTally* birth = task.birth_tally;
  ThreadData* current = stopwatch.GetThreadData();
  if (!birth || !current)
    return;
  // A delayed task counts as posted when it became due, so its queue time is only the lateness
  // past its run time. For example, a task posted at 2000 with a 500 ms delay and started at 2507
  // queues 7 ms.
  const TrackedTime effective_post_time(task.delayed_run_time.is_null()
                                            ? task.time_posted
                                            : task.delayed_run_time);
  const TrackedTime start = stopwatch.StartTime();
  // A task posted while the clock was off has no posting time.
  int32_t queue_duration_ms = 0;
  if (!start.is_null() && !effective_post_time.is_null())
    queue_duration_ms = (start - effective_post_time).InMilliseconds();
  current->TallyRun(birth, queue_duration_ms, stopwatch);
}

// static
void ThreadData::TallyRunOnWorkerThreadIfTracking(
    const BirthTally* birth,
    TrackedTime time_posted,
    const TaskStopwatch& stopwatch) {
  ThreadData* current = stopwatch.GetThreadData();
  if (!birth || !current)
    return;
  const TrackedTime start = stopwatch.StartTime();
  int32_t queue_duration_ms = 0;
  // As on named threads, a missing start or posting time leaves the queue time at 0.
  if (!start.is_null() && !time_posted.is_null())
    queue_duration_ms = (start - time_posted).InMilliseconds();
  current->TallyRun(birth, queue_duration_ms, stopwatch);
}

// static
base::TimeTicks ThreadData::NowAsTicks() {
  // UNINITIALIZED and DEACTIVATED both read as null.
  if (g_status.load(std::memory_order_relaxed) <= DEACTIVATED ||
      !IsTimingOn())
    return base::TimeTicks();
  NowFunction now_for_testing =
      g_now_for_testing.load(std::memory_order_relaxed);
  // A test clock, when one is set, replaces TimeTicks::Now.
  return now_for_testing ? now_for_testing() : base::TimeTicks::Now();
}

// static
TrackedTime ThreadData::Now() {
  const base::TimeTicks now = NowAsTicks();
  return now.is_null() ? TrackedTime() : TrackedTime(now);
}

// static
ThreadData::Status ThreadData::status() {
  return static_cast<Status>(g_status.load(std::memory_order_acquire));
}

// static
ThreadData::TimingSwitch ThreadData::TimingFromCommandLine(
    const base::CommandLine* command_line) {
  if (!command_line)
    return TIMING_ON;
  // Only the exact value "0" turns timing off; a missing switch, an empty value or "00" leave it
  // on.
  return command_line->GetSwitchValueASCII(kProfilerTimingSwitch) == "0"
             ? TIMING_OFF
             : TIMING_ON;
}

// static
void ThreadData::SetTimingSwitchForTesting(TimingSwitch timing) {
  g_timing.store(timing, std::memory_order_relaxed);
}

// static
void ThreadData::SetNowFunctionForTesting(NowFunction now) {
  g_now_for_testing.store(now, std::memory_order_relaxed);
}

const BirthTally* ThreadData::FindBirthForTesting(const Location& location) {
  base::AutoLock lock(map_lock_);
  auto it = birth_map_.find({location.file_name(), location.line_number()});
  return it == birth_map_.end() ? nullptr : it->second;
}

bool ThreadData::GetDeathTallyForTesting(const BirthTally* birth,
                                         DeathTally* out) {
  base::AutoLock lock(map_lock_);
  auto it = death_map_.find(birth);
  if (it == death_map_.end())
    return false;
  *out = it->second;
  return true;
}

void TaskStopwatch::Start() {
  start_time_ = ThreadData::Now();
  current_thread_data_ = ThreadData::Get();
  if (!current_thread_data_)
    return;
  // Pushes this stopwatch on the thread's stack; Stop pops it, so stopwatches on one thread must
  // stop in reverse order of starting.
  parent_ = current_thread_data_->current_stopwatch_;
  current_thread_data_->current_stopwatch_ = this;
}

void TaskStopwatch::Stop() {
  const TrackedTime end_time = ThreadData::Now();
  // If either reading is null, the wall duration stays 0.
  if (!start_time_.is_null() && !end_time.is_null())
    wall_duration_ms_ = (end_time - start_time_).InMilliseconds();
  if (!current_thread_data_)
    return;
  current_thread_data_->current_stopwatch_ = parent_;
  // The parent's run duration loses this whole wall time. For example, an outer stopwatch from 100
  // to 150 around an inner one from 110 to 140 runs 50 - 30 = 20.
  if (parent_)
    parent_->excluded_duration_ms_ += wall_duration_ms_;
}

}  // namespace tracked_objects
