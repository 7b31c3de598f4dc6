#include "base/timer/timer.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/thread_task_runner_handle.h"

namespace base {

// The record behind one posted timer task. The posted closure holds the only
// reference; the timer points at it while it is current. Abandoning clears
// the back pointer, so that a stale task does nothing when it runs.
class BaseTimerTaskInternal
    : public RefCountedThreadSafe<BaseTimerTaskInternal> {
 public:
  explicit BaseTimerTaskInternal(Timer* timer) : timer_(timer) {}
  BaseTimerTaskInternal(const BaseTimerTaskInternal&) = delete;
  BaseTimerTaskInternal& operator=(const BaseTimerTaskInternal&) = delete;

  void Run() {
    if (!timer_)
      return;  // Abandoned.
    // Detach first: the user task may delete the timer.
    Timer* timer = timer_;
    timer_ = nullptr;
    timer->scheduled_task_ = nullptr;
    timer->RunScheduledTask();
  }

  void Abandon() { timer_ = nullptr; }

 private:
  friend class RefCountedThreadSafe<BaseTimerTaskInternal>;

  ~BaseTimerTaskInternal() {
    // Released without running (the task runner went away, or refused the
    // post) while still current: the timer must not keep a dangling pointer
    // or believe it is running.
    if (timer_)
      timer_->StopAndAbandon();
  }

  Timer* timer_;
};

Timer::Timer(bool retain_user_task, bool is_repeating)
    : scheduled_task_(nullptr),
      thread_id_(0),
      is_repeating_(is_repeating),
      retain_user_task_(retain_user_task),
      is_running_(false),
      tick_clock_(nullptr) {}

Timer::Timer(const tracked_objects::Location& posted_from,
             TimeDelta delay,
             const Closure& user_task,
             bool is_repeating)
    : scheduled_task_(nullptr),
      posted_from_(posted_from),
      delay_(delay),
      user_task_(user_task),
      thread_id_(0),
      is_repeating_(is_repeating),
      retain_user_task_(true),
      is_running_(false),
      tick_clock_(nullptr) {}

Timer::~Timer() {
  StopAndAbandon();
  user_task_.Reset();
  task_runner_ = nullptr;
}

bool Timer::IsRunning() const {
  return is_running_;
}

TimeDelta Timer::GetCurrentDelay() const {
  return delay_;
}

void Timer::SetTaskRunner(scoped_refptr<SingleThreadTaskRunner> task_runner) {
  // Changing runners under a posted task would run it on the old one.
  DCHECK(!is_running_);
  task_runner_ = std::move(task_runner);
}

void Timer::Start(const tracked_objects::Location& posted_from,
                  TimeDelta delay,
                  const Closure& user_task) {
  posted_from_ = posted_from;
  delay_ = delay;
  user_task_ = user_task;
  Reset();
}

void Timer::Stop() {
  is_running_ = false;
  if (!retain_user_task_)
    user_task_.Reset();
}

void Timer::Reset() {
  // Nothing to run (a stopped one-shot timer has released its task).
  if (user_task_.is_null())
    return;

  if (!scheduled_task_) {
    PostNewScheduledTask(delay_);
    return;
  }

  // A posted task exists: keep it when it runs no later than wanted (it then
  // re-posts itself for the rest of the delay).
  if (delay_ > TimeDelta())
    desired_run_time_ = Now() + delay_;
  else
    desired_run_time_ = TimeTicks();

  if (desired_run_time_ >= scheduled_run_time_) {
    is_running_ = true;
    return;
  }

  AbandonScheduledTask();
  PostNewScheduledTask(delay_);
}

TimeTicks Timer::Now() const {
  return tick_clock_ ? tick_clock_() : TimeTicks::Now();
}

scoped_refptr<SingleThreadTaskRunner> Timer::GetTaskRunner() {
  return task_runner_ ? task_runner_ : ThreadTaskRunnerHandle::Get();
}

void Timer::PostNewScheduledTask(TimeDelta delay) {
  DCHECK(!scheduled_task_);
  is_running_ = true;
  scoped_refptr<SingleThreadTaskRunner> task_runner = GetTaskRunner();
  if (!task_runner) {
    // No runner given and none on this thread: nothing can run the task.
    is_running_ = false;
    return;
  }

  scoped_refptr<BaseTimerTaskInternal> task = new BaseTimerTaskInternal(this);
  scheduled_task_ = task.get();
  if (delay > TimeDelta()) {
    scheduled_run_time_ = desired_run_time_ = Now() + delay;
  } else {
    scheduled_run_time_ = desired_run_time_ = TimeTicks();
  }
  // The closure holds the only reference from here on. A refused post
  // releases it at once, which stops the timer.
  task_runner->PostDelayedTask(
      posted_from_, Bind(&BaseTimerTaskInternal::Run, task),
      delay > TimeDelta() ? delay : TimeDelta());
  task = nullptr;

  if (!thread_id_)
    thread_id_ = ::GetCurrentThreadId();
}

void Timer::AbandonScheduledTask() {
  if (scheduled_task_) {
    scheduled_task_->Abandon();
    scheduled_task_ = nullptr;
  }
}

void Timer::StopAndAbandon() {
  AbandonScheduledTask();
  Stop();
}

void Timer::RunScheduledTask() {
  // The posted task ran after Stop() without a newer one.
  if (!is_running_)
    return;

  // Reset() pushed the deadline past this task: wait for the rest.
  if (desired_run_time_ > scheduled_run_time_) {
    const TimeTicks now = Now();
    if (desired_run_time_ > now) {
      PostNewScheduledTask(desired_run_time_ - now);
      return;
    }
  }

  // Copy: Stop() may release the original, and the task may delete the
  // timer, so nothing of |this| is touched after it runs.
  Closure task = user_task_;
  if (is_repeating_)
    PostNewScheduledTask(delay_);
  else
    Stop();
  if (!task.is_null())
    task.Run();
}

}  // namespace base
