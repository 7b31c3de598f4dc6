#ifndef BASE_TIMER_TIMER_H_
#define BASE_TIMER_TIMER_H_

#include <windows.h>

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/scoped_refptr.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"

namespace base {

class BaseTimerTaskInternal;

// Runs a task after a delay, once or repeatedly, on a task runner (by default
// the task runner of the thread that starts it). Start, stop, reset and
// destroy it on that thread. The timer may be deleted by its own task.
//
//   base::OneShotTimer commit_timer_;
//   commit_timer_.Start(FROM_HERE, TimeDelta::FromSeconds(10),
//                       base::Bind(&Writer::Commit, this));
class Timer {
 public:
  using TickClock = TimeTicks (*)();

  // |retain_user_task|: Stop() keeps the task, so that Reset() can start the
  // timer again.
  Timer(bool retain_user_task, bool is_repeating);
  // A timer with its task set, not running; Reset() starts it.
  Timer(const tracked_objects::Location& posted_from,
        TimeDelta delay,
        const Closure& user_task,
        bool is_repeating);
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  virtual bool IsRunning() const;
  virtual TimeDelta GetCurrentDelay() const;
  // Runs the timer's tasks on |task_runner| from now on. Only while stopped.
  virtual void SetTaskRunner(scoped_refptr<SingleThreadTaskRunner> task_runner);
  // Runs |user_task| after |delay| (and every |delay| when repeating); a
  // running timer is restarted.
  virtual void Start(const tracked_objects::Location& posted_from,
                     TimeDelta delay,
                     const Closure& user_task);
  virtual void Stop();
  // Starts the delay again from now. Does nothing without a task.
  virtual void Reset();

  const Closure& user_task() const { return user_task_; }
  const TimeTicks& desired_run_time() const { return desired_run_time_; }

  // Replaces TimeTicks::Now() for this timer.
  void SetTickClockForTesting(TickClock tick_clock) { tick_clock_ = tick_clock; }

 private:
  friend class BaseTimerTaskInternal;

  TimeTicks Now() const;
  scoped_refptr<SingleThreadTaskRunner> GetTaskRunner();
  void PostNewScheduledTask(TimeDelta delay);
  // Detaches the posted task: when it runs it does nothing.
  void AbandonScheduledTask();
  void StopAndAbandon();
  // The posted task ran.
  void RunScheduledTask();

  // The current posted task, or null.
  BaseTimerTaskInternal* scheduled_task_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  tracked_objects::Location posted_from_;
  TimeDelta delay_;
  Closure user_task_;
  // When the posted task runs (null for an undelayed one).
  TimeTicks scheduled_run_time_;
  // When the user task should run; later than |scheduled_run_time_| after a
  // Reset() that kept the posted task.
  TimeTicks desired_run_time_;
  DWORD thread_id_;
  const bool is_repeating_;
  const bool retain_user_task_;
  bool is_running_;
  TickClock tick_clock_;
};

// Runs its task once; Stop() releases it.
class OneShotTimer : public Timer {
 public:
  OneShotTimer() : Timer(false, false) {}
};

// Runs its task every delay until stopped; keeps it across Stop().
class RepeatingTimer : public Timer {
 public:
  RepeatingTimer() : Timer(true, true) {}
};

}  // namespace base

#endif  // BASE_TIMER_TIMER_H_
