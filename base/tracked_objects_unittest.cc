/*
 * Drives the profiler with a fake clock. SetUp activates profiling, forces timing on and installs
 * FakeNow, so each test sets g_fake_now_ms before posting, starting or stopping and then checks
 * the exact tallies. The tests cover births keyed by file and line, queue and run times for plain
 * and delayed tasks, nested stopwatches, timing off, the command-line switch, sampling, reuse of
 * exited worker data, named threads and tallies made by a real message loop.
 */
#include "base/tracked_objects.h"

#include <string>

#include "base/bind.h"
#include "base/command_line.h"
#include "base/location.h"
#include "base/message_loop/message_loop.h"
#include "base/pending_task.h"
#include "base/run_loop.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"

namespace tracked_objects {
namespace {

// The profiler's clock in these tests, in milliseconds (never 0: 0 is null).
int64_t g_fake_now_ms = 1000;

// Returns g_fake_now_ms as ticks past the null time, which is why the value must not be 0.
base::TimeTicks FakeNow() {
  return base::TimeTicks() + base::TimeDelta::FromMilliseconds(g_fake_now_ms);
}

void DoNothing() {}
void Increment(int* count) {
  ++*count;
}

class TrackedObjectsTest : public testing::Test {
 protected:
  void SetUp() override {
    ThreadData::Initialize();
    // Fixes timing on, so the test binary's command line cannot switch the clock off.
    ThreadData::SetTimingSwitchForTesting(ThreadData::TIMING_ON);
    ThreadData::SetNowFunctionForTesting(&FakeNow);
    g_fake_now_ms = 1000;
  }
  void TearDown() override {
    ThreadData::SetNowFunctionForTesting(nullptr);
    // Resets timing to undecided, so later code decides from the command line again.
    ThreadData::SetTimingSwitchForTesting(ThreadData::TIMING_UNDECIDED);
  }

  // Runs |task| under a stopwatch that starts at |start_ms| and stops at
  // |stop_ms|, and tallies the run like a message loop does.
  static void RunTaskAt(const base::PendingTask& task,
                        int64_t start_ms,
                        int64_t stop_ms) {
    TaskStopwatch stopwatch;
    g_fake_now_ms = start_ms;
    stopwatch.Start();
    g_fake_now_ms = stop_ms;
    stopwatch.Stop();
    // Tallies with the stopwatch's start time and run duration, the same call a message loop makes
    // after running a task.
    ThreadData::TallyRunOnNamedThreadIfTracking(task, stopwatch);
  }

  static DeathTally DeathOf(const BirthTally* birth) {
    DeathTally death;
    // Uses the calling thread's data, which is where RunTaskAt tallied the run.
    EXPECT_TRUE(ThreadData::Get()->GetDeathTallyForTesting(birth, &death));
    return death;
  }
};

TEST_F(TrackedObjectsTest, InitializeActivatesProfiling) {
  EXPECT_EQ(ThreadData::PROFILING_ACTIVE, ThreadData::status());
  // Get binds the test thread to its data on the first call and returns that same data afterwards.
  ASSERT_NE(nullptr, ThreadData::Get());
  EXPECT_EQ(ThreadData::Get(), ThreadData::Get());
}

TEST_F(TrackedObjectsTest, BirthsShareTallyPerFileAndLine) {
  static const char kFile[] = "births_file.cc";
  // The three locations share one file-name pointer, so only the line number tells them apart in
  // the key.
  const Location first("First", kFile, 10, nullptr);
  const Location same_line_other_function("Other", kFile, 10, nullptr);
  const Location other_line("First", kFile, 11, nullptr);

  base::PendingTask a(first, base::Bind(&DoNothing));
  base::PendingTask b(same_line_other_function, base::Bind(&DoNothing));
  base::PendingTask c(other_line, base::Bind(&DoNothing));

  ASSERT_NE(nullptr, a.birth_tally);
  // A different function name at the same file and line lands in the same tally, so the second
  // birth raises the count to 2.
  EXPECT_EQ(a.birth_tally, b.birth_tally);
  EXPECT_EQ(2, a.birth_tally->birth_count());
  ASSERT_NE(nullptr, c.birth_tally);
  EXPECT_NE(a.birth_tally, c.birth_tally);
  EXPECT_EQ(1, c.birth_tally->birth_count());
  EXPECT_EQ(a.birth_tally, ThreadData::Get()->FindBirthForTesting(first));
  EXPECT_EQ(ThreadData::Get(), a.birth_tally->birth_thread());
  // Copies of a task keep the tally and count no new birth.
  base::PendingTask copy(a);
  // Copying a task copies only its tally pointer.
  EXPECT_EQ(a.birth_tally, copy.birth_tally);
  EXPECT_EQ(2, a.birth_tally->birth_count());
}

TEST_F(TrackedObjectsTest, RunTallyRecordsQueueAndRunTimes) {
  g_fake_now_ms = 5000;
  base::PendingTask task(FROM_HERE, base::Bind(&DoNothing));
  EXPECT_EQ(FakeNow(), task.time_posted);

  // Posted at 5000, started at 5030 and stopped at 5050, so the queue time is 5030 - 5000 = 30 and
  // the run time is 5050 - 5030 = 20.
  RunTaskAt(task, 5030, 5050);
  DeathTally death = DeathOf(task.birth_tally);
  EXPECT_EQ(1, death.count());
  EXPECT_EQ(30, death.queue_duration_sum());
  EXPECT_EQ(20, death.run_duration_sum());
  // The first run is always the sample.
  EXPECT_EQ(30, death.queue_duration_sample());
  EXPECT_EQ(20, death.run_duration_sample());

  // The second run queues 100 and runs 5, so the sums become 130 and 25 while the run maximum
  // stays 20.
  RunTaskAt(task, 5100, 5105);
  death = DeathOf(task.birth_tally);
  EXPECT_EQ(2, death.count());
  EXPECT_EQ(2, death.sample_probability_count());
  EXPECT_EQ(130, death.queue_duration_sum());
  EXPECT_EQ(25, death.run_duration_sum());
  EXPECT_EQ(100, death.queue_duration_max());
  EXPECT_EQ(20, death.run_duration_max());
}

TEST_F(TrackedObjectsTest, DelayedTaskQueuesFromItsRunTime) {
  g_fake_now_ms = 2000;
  base::PendingTask task(FROM_HERE, base::Bind(&DoNothing),
                         FakeNow() + base::TimeDelta::FromMilliseconds(500),
                         true);
  // The delay ends at 2500, so starting at 2507 queues 7 ms rather than 507.
  RunTaskAt(task, 2507, 2508);
  EXPECT_EQ(7, DeathOf(task.birth_tally).queue_duration_sum());
}

TEST_F(TrackedObjectsTest, NestedStopwatchIsExcludedFromParent) {
  TaskStopwatch outer;
  TaskStopwatch inner;
  g_fake_now_ms = 100;
  outer.Start();
  g_fake_now_ms = 110;
  inner.Start();
  g_fake_now_ms = 140;
  inner.Stop();
  g_fake_now_ms = 150;
  outer.Stop();
  EXPECT_EQ(30, inner.RunDurationMs());
  // The outer wall time is 150 - 100 = 50, less the inner stopwatch's 30.
  EXPECT_EQ(20, outer.RunDurationMs());

  // The outer stopwatch was restored as the current one: a stopwatch started
  // now has no parent left to charge.
  TaskStopwatch after;
  // Outer's Stop restored its own parent, null, as the current stopwatch, so this one has no
  // parent and its 10 ms are charged to no stopwatch.
  after.Start();
  g_fake_now_ms = 160;
  after.Stop();
  EXPECT_EQ(20, outer.RunDurationMs());
}

TEST_F(TrackedObjectsTest, TimingOffCountsWithoutDurations) {
  ThreadData::SetTimingSwitchForTesting(ThreadData::TIMING_OFF);
  // With timing off, the clock reads null even though the fake clock is set.
  EXPECT_TRUE(ThreadData::Now().is_null());

  const Location location("Func", "timing_off.cc", 1, nullptr);
  for (int i = 0; i < 2; ++i) {
    base::PendingTask task(location, base::Bind(&DoNothing));
    EXPECT_TRUE(task.time_posted.is_null());
    // With null clock readings, RunTaskAt's times are ignored: the wall time and queue time both
    // stay 0, yet each run is still counted.
    RunTaskAt(task, 3000, 3400);
  }
  const BirthTally* birth = ThreadData::Get()->FindBirthForTesting(location);
  ASSERT_NE(nullptr, birth);
  EXPECT_EQ(2, birth->birth_count());
  const DeathTally death = DeathOf(birth);
  EXPECT_EQ(2, death.count());
  EXPECT_EQ(0, death.queue_duration_sum());
  EXPECT_EQ(0, death.run_duration_sum());
  EXPECT_EQ(0, death.queue_duration_max());
  EXPECT_EQ(0, death.run_duration_max());
}

TEST(TrackedObjectsTimingTest, TimingFromCommandLine) {
  // A null command line counts as timing on.
  EXPECT_EQ(ThreadData::TIMING_ON, ThreadData::TimingFromCommandLine(nullptr));
  struct Case {
    const char* value;  // null: no switch
    ThreadData::TimingSwitch expected;
  } const kCases[] = {
      {nullptr, ThreadData::TIMING_ON},
      {"0", ThreadData::TIMING_OFF},
      {"1", ThreadData::TIMING_ON},
      {"", ThreadData::TIMING_ON},
      {"00", ThreadData::TIMING_ON},
  };
  // Only an exact "0" turns timing off; "00" and an empty value count as on.
  for (const Case& c : kCases) {
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    if (c.value)
      command_line.AppendSwitchASCII("profiler-timing", c.value);
    EXPECT_EQ(c.expected, ThreadData::TimingFromCommandLine(&command_line))
        << (c.value ? c.value : "(none)");
  }
}

TEST(DeathTallyTest, SampleIsKeptWithProbabilityOneInCount) {
  DeathTally death;
  death.RecordDeath(10, 1, 12345);  // first run: always the sample
  EXPECT_EQ(10, death.queue_duration_sample());
  death.RecordDeath(20, 2, 3);  // 3 % 2 != 0: kept
  EXPECT_EQ(10, death.queue_duration_sample());
  EXPECT_EQ(1, death.run_duration_sample());
  death.RecordDeath(30, 3, 6);  // 6 % 3 == 0: replaced
  EXPECT_EQ(30, death.queue_duration_sample());
  EXPECT_EQ(3, death.run_duration_sample());
  // Every run adds to the sums, so the queue sum is 10 + 20 + 30 = 60.
  EXPECT_EQ(3, death.count());
  EXPECT_EQ(60, death.queue_duration_sum());
  EXPECT_EQ(30, death.queue_duration_max());
}

// Runs on a thread of its own, posting one task from a fixed location.
class WorkerDelegate : public base::PlatformThread::Delegate {
 public:
  explicit WorkerDelegate(const Location& location) : location_(location) {}
  void ThreadMain() override {
    // This thread never sets a named context, so Get gives it worker data.
    thread_data = ThreadData::Get();
    base::PendingTask task(location_, base::Bind(&DoNothing));
    birth = task.birth_tally;
  }

  ThreadData* thread_data = nullptr;
  const BirthTally* birth = nullptr;

 private:
  const Location location_;
};

TEST_F(TrackedObjectsTest, ExitedWorkerThreadDataIsReused) {
  const Location location("Worker", "worker_reuse.cc", 7, nullptr);
  WorkerDelegate first(location);
  base::PlatformThreadHandle handle;
  ASSERT_TRUE(base::PlatformThread::Create(0, &first, &handle));
  // Joining waits for the thread to end; on exit, its slot callback retires its worker data.
  base::PlatformThread::Join(handle);
  ASSERT_NE(nullptr, first.thread_data);
  EXPECT_NE(0, first.thread_data->worker_thread_number());
  EXPECT_EQ(
      "WorkerThread-" + std::to_string(first.thread_data->worker_thread_number()),
      first.thread_data->thread_name());

  WorkerDelegate second(location);
  ASSERT_TRUE(base::PlatformThread::Create(0, &second, &handle));
  base::PlatformThread::Join(handle);
  // The second thread's Get pops the data the first thread left behind, so it sees the same
  // ThreadData and the same birth tally, now with 2 births.
  EXPECT_EQ(first.thread_data, second.thread_data);
  EXPECT_EQ(first.birth, second.birth);
  EXPECT_EQ(2, second.birth->birth_count());
}

TEST_F(TrackedObjectsTest, NamedThreadContextKeepsItsName) {
  struct NamedDelegate : base::PlatformThread::Delegate {
    void ThreadMain() override {
      ThreadData::InitializeThreadContext("Named test thread");
      // The thread already has data, so this call changes nothing.
      ThreadData::InitializeThreadContext("Second name is ignored");
      thread_data = ThreadData::Get();
    }
    ThreadData* thread_data = nullptr;
  } delegate;
  base::PlatformThreadHandle handle;
  ASSERT_TRUE(base::PlatformThread::Create(0, &delegate, &handle));
  base::PlatformThread::Join(handle);
  ASSERT_NE(nullptr, delegate.thread_data);
  EXPECT_EQ("Named test thread", delegate.thread_data->thread_name());
  // Named data has worker number 0.
  EXPECT_EQ(0, delegate.thread_data->worker_thread_number());
}

TEST_F(TrackedObjectsTest, MessageLoopTalliesPostedTasks) {
  base::MessageLoop loop;
  const Location location("Posted", "message_loop_tally.cc", 3, nullptr);
  int runs = 0;
  for (int i = 0; i < 3; ++i)
    loop.PostTask(location, base::Bind(&Increment, &runs));
  // Each PostTask counted a birth; running the loop tallies a run for each task on this same
  // thread's data.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(3, runs);

  const BirthTally* birth = ThreadData::Get()->FindBirthForTesting(location);
  ASSERT_NE(nullptr, birth);
  EXPECT_EQ(3, birth->birth_count());
  EXPECT_EQ(3, DeathOf(birth).count());
}

}  // namespace
}  // namespace tracked_objects
