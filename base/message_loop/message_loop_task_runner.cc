/*
 * Forwards each post to the loop's incoming queue, flagged nestable or not, and records the bound
 * thread's id under a lock so RunsTasksOnCurrentThread can be asked from any thread.
 */
#include "base/message_loop/message_loop_task_runner.h"

#include <utility>

#include "base/message_loop/incoming_task_queue.h"

namespace base {

MessageLoopTaskRunner::MessageLoopTaskRunner(
    scoped_refptr<internal::IncomingTaskQueue> incoming_queue)
    : incoming_queue_(std::move(incoming_queue)), valid_thread_id_(0) {}

MessageLoopTaskRunner::~MessageLoopTaskRunner() = default;

void MessageLoopTaskRunner::BindToCurrentThread() {
  AutoLock locked(valid_thread_id_lock_);
  valid_thread_id_ = ::GetCurrentThreadId();
}

bool MessageLoopTaskRunner::PostDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  // The last argument marks the task nestable; the non-nestable variant passes false.
  return incoming_queue_->AddToIncomingQueue(from_here, task, delay, true);
}

bool MessageLoopTaskRunner::PostNonNestableDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  return incoming_queue_->AddToIncomingQueue(from_here, task, delay, false);
}

bool MessageLoopTaskRunner::RunsTasksOnCurrentThread() const {
  AutoLock locked(valid_thread_id_lock_);
  return valid_thread_id_ != 0 && valid_thread_id_ == ::GetCurrentThreadId();
}

}  // namespace base
