#ifndef BASE_TRACKED_OBJECTS_H_
#define BASE_TRACKED_OBJECTS_H_

#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>

#include "base/location.h"
#include "base/profiler/tracked_time.h"
#include "base/synchronization/lock.h"

namespace base {
class CommandLine;
struct PendingTask;
}  // namespace base

namespace tracked_objects {

class ThreadData;

// Births of tasks at one location on one posting thread.
class BirthTally {
 public:
  BirthTally(const Location& location, ThreadData* birth_thread);
  BirthTally(const BirthTally&) = delete;
  BirthTally& operator=(const BirthTally&) = delete;

  void RecordBirth() { ++birth_count_; }

  const Location& location() const { return location_; }
  const ThreadData* birth_thread() const { return birth_thread_; }
  int32_t birth_count() const { return birth_count_; }

 private:
  const Location location_;
  ThreadData* const birth_thread_;
  int32_t birth_count_ = 1;
};

// Runs of the tasks of one birth tally on one running thread.
class DeathTally {
 public:
  // Records one run; |random| picks whether this run becomes the sample.
  void RecordDeath(int32_t queue_duration_ms,
                   int32_t run_duration_ms,
                   uint32_t random);

  int32_t count() const { return count_; }
  int32_t sample_probability_count() const {
    return sample_probability_count_;
  }
  int32_t queue_duration_sum() const { return queue_duration_sum_; }
  int32_t run_duration_sum() const { return run_duration_sum_; }
  int32_t queue_duration_max() const { return queue_duration_max_; }
  int32_t run_duration_max() const { return run_duration_max_; }
  int32_t run_duration_sample() const { return run_duration_sample_; }
  int32_t queue_duration_sample() const { return queue_duration_sample_; }

 private:
  int32_t count_ = 0;
  int32_t sample_probability_count_ = 0;
  int32_t queue_duration_sum_ = 0;
  int32_t run_duration_sum_ = 0;
  int32_t queue_duration_max_ = 0;
  int32_t run_duration_max_ = 0;
  int32_t run_duration_sample_ = 0;
  int32_t queue_duration_sample_ = 0;
};

class TaskStopwatch;

// The task profile of one thread: births of the tasks it posted and deaths
// (runs) of the tasks it ran. Lives until the process ends; a worker
// thread's data is reused by the next new worker thread.
class ThreadData {
 public:
  enum Status {
    UNINITIALIZED = 0,
    DEACTIVATED = 2,
    PROFILING_ACTIVE = 3,
  };

  enum TimingSwitch {
    TIMING_UNDECIDED = 0,
    TIMING_ON = 1,
    TIMING_OFF = 2,
  };

  // "profiler-timing": "0" switches the profiler's clock off.
  static const char kProfilerTimingSwitch[];

  typedef base::TimeTicks (*NowFunction)();

  ThreadData(const ThreadData&) = delete;
  ThreadData& operator=(const ThreadData&) = delete;

  // Switches profiling on (once per process).
  static void Initialize();
  // Initialises profiling and gives the calling thread a named thread data
  // unless it has one.
  static void InitializeThreadContext(const std::string& suggested_name);

  // The calling thread's data, made (or taken over from a retired worker)
  // on first use; null before profiling was initialised.
  static ThreadData* Get();

  // Counts a birth at |location| for the calling thread while profiling is
  // active; the posted task keeps the result (null otherwise).
  static BirthTally* TallyABirthIfActive(const Location& location);

  // After |task| ran on a thread with a message loop.
  static void TallyRunOnNamedThreadIfTracking(const base::PendingTask& task,
                                              const TaskStopwatch& stopwatch);
  // After a task ran on a worker-pool thread.
  static void TallyRunOnWorkerThreadIfTracking(const BirthTally* birth,
                                               TrackedTime time_posted,
                                               const TaskStopwatch& stopwatch);

  // The profiler's time now: null while timing is off or profiling is not
  // active.
  static TrackedTime Now();
  // The same clock reading as TimeTicks (null when Now() would be null): the
  // posting time that a task keeps.
  static base::TimeTicks NowAsTicks();

  static Status status();
  static bool TrackingStatus() { return status() > DEACTIVATED; }

  // The timing decision for |command_line| (may be null: not initialised).
  static TimingSwitch TimingFromCommandLine(const base::CommandLine* command_line);

  // Test seams: a fixed timing decision (TIMING_UNDECIDED to decide again)
  // and a replacement clock (null for the real one).
  static void SetTimingSwitchForTesting(TimingSwitch timing);
  static void SetNowFunctionForTesting(NowFunction now);

  const std::string& thread_name() const { return thread_name_; }
  int worker_thread_number() const { return worker_thread_number_; }

  // The birth tally of |location| on this thread, or null.
  const BirthTally* FindBirthForTesting(const Location& location);
  // Copies the death tally of |birth| on this thread; false without one.
  bool GetDeathTallyForTesting(const BirthTally* birth, DeathTally* out);

 private:
  friend class TaskStopwatch;

  struct LocationKey {
    const char* file_name;
    int line_number;
    bool operator==(const LocationKey& other) const {
      return file_name == other.file_name && line_number == other.line_number;
    }
  };
  struct LocationHash {
    size_t operator()(const LocationKey& key) const;
  };

  // A named thread data (worker number 0).
  explicit ThreadData(const std::string& name);
  // A worker thread data named "WorkerThread-%d".
  explicit ThreadData(int worker_thread_number);

  void PushToHeadOfList();
  static void OnThreadTermination(void* thread_data);
  void OnThreadTerminationCleanup();

  BirthTally* TallyBirth(const Location& location);
  void TallyRun(const BirthTally* birth,
                int32_t queue_duration_ms,
                const TaskStopwatch& stopwatch);

  ThreadData* next_ = nullptr;
  ThreadData* next_retired_worker_ = nullptr;
  std::string thread_name_;
  const int worker_thread_number_;
  std::unordered_map<LocationKey, BirthTally*, LocationHash> birth_map_;
  std::map<const BirthTally*, DeathTally> death_map_;
  // Taken for insertions into the two maps.
  base::Lock map_lock_;
  uint32_t random_number_ = 0;
  int incarnation_count_for_pool_ = -1;
  TaskStopwatch* current_stopwatch_ = nullptr;
};

// Times one task run; time spent in stopwatches nested inside is excluded.
class TaskStopwatch {
 public:
  TaskStopwatch() = default;
  TaskStopwatch(const TaskStopwatch&) = delete;
  TaskStopwatch& operator=(const TaskStopwatch&) = delete;

  void Start();
  void Stop();

  TrackedTime StartTime() const { return start_time_; }
  // Wall duration minus the nested stopwatches' time.
  int32_t RunDurationMs() const {
    return wall_duration_ms_ - excluded_duration_ms_;
  }
  ThreadData* GetThreadData() const { return current_thread_data_; }

 private:
  TrackedTime start_time_;
  int32_t wall_duration_ms_ = 0;
  int32_t excluded_duration_ms_ = 0;
  ThreadData* current_thread_data_ = nullptr;
  TaskStopwatch* parent_ = nullptr;
};

}  // namespace tracked_objects

#endif  // BASE_TRACKED_OBJECTS_H_
