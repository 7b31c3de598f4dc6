/*
 * Tests Timer, OneShotTimer and RepeatingTimer by posting to a ManualTaskRunner that holds tasks
 * until a test runs them one at a time, while a fake tick clock moves only when a test calls
 * Advance. Prepare must come before Start, since SetTaskRunner requires a stopped timer. The last
 * two tests instead use a real MessageLoop, with the thread's own runner and the real clock.
 */
#include "base/timer/timer.h"

#include <memory>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/single_thread_task_runner.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// A task runner that keeps posted tasks until the test runs them.
class ManualTaskRunner : public SingleThreadTaskRunner {
 public:
  // Keeps the requested delay, so tests can check how long the timer asked to wait.
  struct Posted {
    Closure task;
    TimeDelta delay;
  };

  bool PostDelayedTask(const tracked_objects::Location&,
                       const Closure& task,
                       TimeDelta delay) override {
    // Returns without storing the closure. Its reference to the timer's internal task then drops
    // when the post returns, and that stops the timer.
    if (refuse_)
      return false;
    posted_.push_back({task, delay});
    return true;
  }
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  TimeDelta delay) override {
    return PostDelayedTask(from_here, task, delay);
  }
  bool RunsTasksOnCurrentThread() const override { return true; }

  // Runs the oldest posted task.
  void RunNext() {
    ASSERT_FALSE(posted_.empty());
    // Copies the task before erasing it: a repeating timer's task appends its successor to posted_
    // while it runs.
    Closure task = posted_.front().task;
    posted_.erase(posted_.begin());
    task.Run();
  }
  // Releases every posted task without running it.
  void DropAll() { posted_.clear(); }

  // Each entry's closure holds the only reference to a timer's internal task, so removing an entry
  // without running it stops that timer.
  std::vector<Posted> posted_;
  bool refuse_ = false;

 private:
  ~ManualTaskRunner() override = default;
};

// A global, because TickClock is a plain function pointer and cannot carry state.
TimeTicks g_fake_now;
TimeTicks FakeNow() {
  return g_fake_now;
}

class TimerTest : public testing::Test {
 protected:
  TimerTest() : runner_(new ManualTaskRunner()) {
    // Every test starts at 100 s on the fake clock. Advance then moves it on in milliseconds.
    g_fake_now = TimeTicks() + TimeDelta::FromSeconds(100);
  }

  void Prepare(Timer* timer) {
    timer->SetTaskRunner(runner_);
    timer->SetTickClockForTesting(&FakeNow);
  }
  void Advance(int ms) { g_fake_now += TimeDelta::FromMilliseconds(ms); }
  Closure Count() {
    // Each closure increments the fixture's runs_, so the fixture must outlive the timers that
    // hold one.
    return Bind([](int* runs) { ++*runs; }, &runs_);
  }

  scoped_refptr<ManualTaskRunner> runner_;
  int runs_ = 0;
};

TEST_F(TimerTest, OneShotRunsOnceAndReleasesItsTask) {
  OneShotTimer timer;
  Prepare(&timer);
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), Count());
  ASSERT_EQ(1u, runner_->posted_.size());
  EXPECT_EQ(TimeDelta::FromMilliseconds(10), runner_->posted_[0].delay);
  EXPECT_TRUE(timer.IsRunning());
  Advance(10);
  runner_->RunNext();
  EXPECT_EQ(1, runs_);
  // A one-shot timer is stopped before its task runs, and Stop releases the task because
  // retain_user_task is false.
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_TRUE(timer.user_task().is_null());
  EXPECT_TRUE(runner_->posted_.empty());
  // Reset without a task does nothing.
  timer.Reset();
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_TRUE(runner_->posted_.empty());
}

TEST_F(TimerTest, RestartWithLaterDeadlineKeepsPostedTaskAndWaitsTheRest) {
  OneShotTimer timer;
  Prepare(&timer);
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), Count());
  Advance(4);
  timer.Reset();  // Now due at 14 ms; the task posted for 10 ms is kept.
  ASSERT_EQ(1u, runner_->posted_.size());
  Advance(6);
  // Start at 100.000 s posts for 100.010 s. Reset at 100.004 s wants 100.014 s, which is no
  // earlier, so the posted task is kept. It runs at 100.010 s and re-posts rather than running the
  // user task.
  runner_->RunNext();
  EXPECT_EQ(0, runs_);
  ASSERT_EQ(1u, runner_->posted_.size());
  // The re-posted delay is desired minus now: 100.014 s − 100.010 s = 4 ms.
  EXPECT_EQ(TimeDelta::FromMilliseconds(4), runner_->posted_[0].delay);
  Advance(4);
  runner_->RunNext();
  EXPECT_EQ(1, runs_);
}

TEST_F(TimerTest, RestartWithEarlierDeadlineAbandonsPostedTask) {
  OneShotTimer timer;
  Prepare(&timer);
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(50), Count());
  // The new deadline, 5 ms, is earlier than the posted 50 ms, so Reset abandons that task and
  // posts another. Both stay queued.
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(5), Count());
  ASSERT_EQ(2u, runner_->posted_.size());
  runner_->RunNext();  // The abandoned one does nothing.
  EXPECT_EQ(0, runs_);
  EXPECT_TRUE(timer.IsRunning());
  Advance(5);
  runner_->RunNext();
  EXPECT_EQ(1, runs_);
}

TEST_F(TimerTest, StopBeforeFiringRunsNothing) {
  OneShotTimer timer;
  Prepare(&timer);
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), Count());
  // Stop leaves the posted task queued. When it runs, RunScheduledTask returns at once because
  // is_running_ is false.
  timer.Stop();
  Advance(10);
  runner_->RunNext();
  EXPECT_EQ(0, runs_);
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(TimerTest, RepeatingRunsEveryDelayUntilStoppedAndKeepsItsTask) {
  RepeatingTimer timer;
  Prepare(&timer);
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), Count());
  // Each run posts the next task before the user task runs, so exactly one task is always queued.
  for (int i = 0; i < 3; ++i) {
    Advance(10);
    runner_->RunNext();
  }
  EXPECT_EQ(3, runs_);
  ASSERT_EQ(1u, runner_->posted_.size());
  timer.Stop();
  EXPECT_FALSE(timer.user_task().is_null());
  // This task was posted before Stop. It detaches itself and does nothing, which leaves no
  // scheduled task.
  runner_->RunNext();
  EXPECT_EQ(3, runs_);
  // The repeating timer kept its task, and no task is scheduled, so Reset posts a new one.
  timer.Reset();
  EXPECT_TRUE(timer.IsRunning());
}

TEST_F(TimerTest, TimerDeletedByItsOwnTask) {
  Timer* timer = new OneShotTimer();
  Prepare(timer);
  timer->Start(FROM_HERE, TimeDelta::FromMilliseconds(1),
               Bind([](Timer** timer) {
                 // RunScheduledTask has already stopped or re-posted, and it runs a copied
                 // closure, so nothing of the deleted timer is touched afterwards.
                 delete *timer;
                 *timer = nullptr;
               }, &timer));
  Advance(1);
  runner_->RunNext();
  EXPECT_EQ(nullptr, timer);

  // A repeating timer has posted its next task before running the user task.
  Timer* repeating = new RepeatingTimer();
  Prepare(repeating);
  repeating->Start(FROM_HERE, TimeDelta::FromMilliseconds(1),
                   Bind([](Timer** timer) {
                     delete *timer;
                     *timer = nullptr;
                   }, &repeating));
  Advance(1);
  runner_->RunNext();
  EXPECT_EQ(nullptr, repeating);
  ASSERT_EQ(1u, runner_->posted_.size());
  runner_->RunNext();  // Abandoned by the destructor: does nothing.
}

TEST_F(TimerTest, DroppedOrRefusedTaskStopsTheTimer) {
  OneShotTimer timer;
  Prepare(&timer);
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), Count());
  // Releasing the closure drops the last reference. The internal task's destructor finds the timer
  // still attached and calls StopAndAbandon.
  runner_->DropAll();
  EXPECT_FALSE(timer.IsRunning());

  runner_->refuse_ = true;
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), Count());
  EXPECT_FALSE(timer.IsRunning());
  runner_->refuse_ = false;
  // The refused post left no scheduled task, so this Start posts afresh.
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(10), Count());
  EXPECT_TRUE(timer.IsRunning());
}

TEST_F(TimerTest, ZeroAndNegativeDelaysPostImmediately) {
  OneShotTimer timer;
  Prepare(&timer);
  // A zero delay posts with delay zero and records a null scheduled run time.
  timer.Start(FROM_HERE, TimeDelta(), Count());
  // A negative delay also gives a null desired time, which equals the scheduled one, so Reset
  // keeps the posted task.
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(-5), Count());
  // The second start kept the first posted task (both are due now).
  ASSERT_EQ(1u, runner_->posted_.size());
  EXPECT_EQ(TimeDelta(), runner_->posted_[0].delay);
  runner_->RunNext();
  EXPECT_EQ(1, runs_);
}

// Without Prepare, the timer posts to this thread's runner and reads the real clock.
TEST(TimerOnLoopTest, RunsOnTheCurrentThreadsLoop) {
  MessageLoop loop;
  RunLoop run_loop;
  int runs = 0;
  RepeatingTimer timer;
  timer.Start(FROM_HERE, TimeDelta::FromMilliseconds(1),
              Bind(
                  [](int* runs, RepeatingTimer* timer, const Closure& quit) {
                    if (++*runs == 3) {
                      // The next task is already posted. After Stop it does nothing when it runs.
                      timer->Stop();
                      quit.Run();
                    }
                  },
                  &runs, &timer, run_loop.QuitClosure()));
  run_loop.Run();
  EXPECT_EQ(3, runs);
  EXPECT_FALSE(timer.IsRunning());
}

TEST(TimerOnLoopTest, LoopDestroyedWithPendingTimerTaskStopsIt) {
  OneShotTimer timer;
  {
    MessageLoop loop;
    // A one-day delay, so the task cannot fire during the test.
    timer.Start(FROM_HERE, TimeDelta::FromDays(1), Bind([] {}));
    EXPECT_TRUE(timer.IsRunning());
  }
  // The test expects destroying the loop to release the task unrun. The internal task's destructor
  // then stops the timer.
  EXPECT_FALSE(timer.IsRunning());
}

}  // namespace
}  // namespace base
