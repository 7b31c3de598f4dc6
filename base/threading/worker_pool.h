#ifndef BASE_THREADING_WORKER_POOL_H_
#define BASE_THREADING_WORKER_POOL_H_

#include "base/callback.h"
#include "base/location.h"

namespace base {

// Runs tasks on the system thread pool (QueueUserWorkItem). Tasks run in any
// order, on any pool thread, and are never waited for at exit.
class WorkerPool {
 public:
  WorkerPool() = delete;

  // |task_is_slow| tells the system that the task may block for long, so that
  // it adds threads. Returns false (releasing |task|) when the work item could
  // not be queued.
  static bool PostTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       bool task_is_slow);

  // Runs |task| on the pool, then |reply| on the calling thread, which must
  // have a ThreadTaskRunnerHandle. See TaskRunner::PostTaskAndReply.
  static bool PostTaskAndReply(const tracked_objects::Location& from_here,
                               const Closure& task,
                               const Closure& reply,
                               bool task_is_slow);

  // Whether the calling thread is running a task of this pool now.
  static bool RunsTasksOnCurrentThread();
};

}  // namespace base

#endif  // BASE_THREADING_WORKER_POOL_H_
