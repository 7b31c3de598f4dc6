#include "base/message_loop/incoming_task_queue.h"

#include <utility>

#include "base/message_loop/message_loop.h"

namespace base {
namespace internal {

namespace {

// Delayed tasks due sooner than this make the loop raise the system timer
// resolution: twice the 16 ms of the default one.
const int kHighResolutionTaskThresholdMs = 32;

}  // namespace

IncomingTaskQueue::IncomingTaskQueue(MessageLoop* message_loop)
    : high_res_task_count_(0),
      message_loop_(message_loop),
      next_sequence_num_(0),
      message_loop_scheduled_(false),
      always_schedule_work_(false),
      is_ready_for_scheduling_(false) {}

IncomingTaskQueue::~IncomingTaskQueue() = default;

bool IncomingTaskQueue::AddToIncomingQueue(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay,
    bool nestable) {
  // Built outside the lock; released outside it when refused.
  PendingTask pending_task(
      from_here, task,
      delay > TimeDelta() ? TimeTicks::Now() + delay : TimeTicks(), nestable);
  if (delay > TimeDelta() &&
      delay.InMilliseconds() < kHighResolutionTaskThresholdMs) {
    pending_task.is_high_res = true;
  }

  bool schedule_work = false;
  {
    AutoLock locked(incoming_queue_lock_);
    if (pending_task.is_high_res)
      ++high_res_task_count_;

    if (!message_loop_) {
      // The loop is being destroyed: the task never runs. Its closure is
      // released when |pending_task| goes, after the lock.
      return false;
    }

    // Numbers may wrap; the delayed-task order allows for that.
    pending_task.sequence_num = next_sequence_num_;
    next_sequence_num_ =
        static_cast<int>(static_cast<unsigned>(next_sequence_num_) + 1u);
    message_loop_->task_annotator_.DidQueueTask("MessageLoop::PostTask",
                                                pending_task);

    const bool was_empty = incoming_queue_.empty();
    incoming_queue_.push(std::move(pending_task));

    // Wake the loop only when it may be asleep: it has found the queue empty
    // since the last wake-up. Until then it keeps reloading by itself.
    if (is_ready_for_scheduling_ &&
        (always_schedule_work_ || (was_empty && !message_loop_scheduled_))) {
      message_loop_scheduled_ = true;
      schedule_work = true;
    }
  }

  if (schedule_work)
    ScheduleWorkOutsideQueueLock();
  return true;
}

void IncomingTaskQueue::ScheduleWorkOutsideQueueLock() {
  // The wake-up is a round trip to the kernel: made outside the queue lock,
  // so that the woken loop does not run into it while reloading. A separate
  // lock keeps the loop (and its pump) alive meanwhile. A wake-up that
  // arrives after the loop already took the task is a harmless spurious one.
  AutoLock locked(message_loop_lock_);
  if (message_loop_)
    message_loop_->ScheduleWork();
}

bool IncomingTaskQueue::HasHighResolutionTasks() {
  AutoLock locked(incoming_queue_lock_);
  return high_res_task_count_ > 0;
}

int IncomingTaskQueue::ReloadWorkQueue(TaskQueue* work_queue) {
  AutoLock locked(incoming_queue_lock_);
  if (incoming_queue_.empty()) {
    // The loop will sleep when it finds nothing else: the next post wakes it.
    message_loop_scheduled_ = false;
  } else {
    incoming_queue_.swap(*work_queue);
  }
  const int high_res_tasks = high_res_task_count_;
  high_res_task_count_ = 0;
  return high_res_tasks;
}

void IncomingTaskQueue::StartScheduling() {
  bool schedule_work = false;
  {
    AutoLock locked(incoming_queue_lock_);
    is_ready_for_scheduling_ = true;
    if (!incoming_queue_.empty() && !message_loop_scheduled_) {
      message_loop_scheduled_ = true;
      schedule_work = true;
    }
  }
  if (schedule_work)
    ScheduleWorkOutsideQueueLock();
}

void IncomingTaskQueue::WillDestroyCurrentMessageLoop() {
  TaskQueue orphans;
  {
    // |message_loop_| changes under both locks: posting reads it under the
    // queue lock, waking under the loop lock.
    AutoLock loop_locked(message_loop_lock_);
    AutoLock locked(incoming_queue_lock_);
    message_loop_ = nullptr;
    orphans.swap(incoming_queue_);
  }
  // Released outside the locks: a closure's destructor may post, and such a
  // post is now refused.
  while (!orphans.empty())
    orphans.pop();
}

bool IncomingTaskQueue::IsEmptyForTesting() {
  AutoLock locked(incoming_queue_lock_);
  return incoming_queue_.empty();
}

}  // namespace internal
}  // namespace base
