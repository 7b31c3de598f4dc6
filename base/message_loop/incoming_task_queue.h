#ifndef BASE_MESSAGE_LOOP_INCOMING_TASK_QUEUE_H_
#define BASE_MESSAGE_LOOP_INCOMING_TASK_QUEUE_H_

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/pending_task.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace base {

class MessageLoop;

namespace internal {

// The queue that any thread posts a message loop's tasks into, shared by the
// loop and its task runners. Wakes the loop's pump only when the loop may be
// asleep: for the first task after the loop found the queue empty.
class IncomingTaskQueue : public RefCountedThreadSafe<IncomingTaskQueue> {
 public:
  explicit IncomingTaskQueue(MessageLoop* message_loop);
  IncomingTaskQueue(const IncomingTaskQueue&) = delete;
  IncomingTaskQueue& operator=(const IncomingTaskQueue&) = delete;

  // Appends a task; a positive |delay| makes it a delayed task. Returns
  // false, releasing the task, once the loop is being destroyed.
  bool AddToIncomingQueue(const tracked_objects::Location& from_here,
                          const Closure& task,
                          TimeDelta delay,
                          bool nestable);

  // Whether queued tasks include delayed ones of under 32 ms.
  bool HasHighResolutionTasks();

  // Moves the queued tasks into the empty |work_queue| (the loop's thread
  // only). Returns how many of them are high-resolution tasks.
  int ReloadWorkQueue(TaskQueue* work_queue);

  // The loop is bound: from now on posting wakes it; wakes it once now when
  // tasks are already queued.
  void StartScheduling();

  // The loop is going away: later posts are refused, and tasks still queued
  // are released (outside the lock, so that their destructors may post).
  void WillDestroyCurrentMessageLoop();

  bool IsEmptyForTesting();

 private:
  friend class RefCountedThreadSafe<IncomingTaskQueue>;
  ~IncomingTaskQueue();

  // Wakes the loop, if it is still there. Not under |incoming_queue_lock_|.
  void ScheduleWorkOutsideQueueLock();

  int high_res_task_count_;
  Lock incoming_queue_lock_;
  TaskQueue incoming_queue_;
  // Held while waking the loop, so that it is not destroyed meanwhile.
  Lock message_loop_lock_;
  // Null once the loop is being destroyed. Written under both locks.
  MessageLoop* message_loop_;
  int next_sequence_num_;
  // True from a wake-up until the loop next finds the queue empty.
  bool message_loop_scheduled_;
  bool always_schedule_work_;
  bool is_ready_for_scheduling_;
};

}  // namespace internal
}  // namespace base

#endif  // BASE_MESSAGE_LOOP_INCOMING_TASK_QUEUE_H_
