#ifndef BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_
#define BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_

#include <windows.h>

#include "base/memory/scoped_refptr.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"

namespace base {
namespace internal {
class IncomingTaskQueue;
}

// The task runner of a message loop: posts into the loop's incoming queue.
// It outlives the loop harmlessly: posts then return false.
class MessageLoopTaskRunner : public SingleThreadTaskRunner {
 public:
  explicit MessageLoopTaskRunner(
      scoped_refptr<internal::IncomingTaskQueue> incoming_queue);

  // Done when the loop is bound to the calling thread.
  void BindToCurrentThread();

  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       TimeDelta delay) override;
  // False until the loop is bound.
  bool RunsTasksOnCurrentThread() const override;
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  TimeDelta delay) override;

 private:
  ~MessageLoopTaskRunner() override;

  scoped_refptr<internal::IncomingTaskQueue> incoming_queue_;
  DWORD valid_thread_id_;
  mutable Lock valid_thread_id_lock_;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_LOOP_TASK_RUNNER_H_
