#ifndef BASE_TASK_RUNNER_H_
#define BASE_TASK_RUNNER_H_

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/time/time.h"

namespace base {

class TaskRunner;

// Hands the last reference of a task runner to its OnDestruct().
struct TaskRunnerTraits {
  static void Destruct(const TaskRunner* task_runner);
};

// Accepts closures, each with the place it was posted from and an optional
// delay, and runs them somewhere. Any thread may post; references keep the
// runner alive.
class TaskRunner : public RefCountedThreadSafe<TaskRunner, TaskRunnerTraits> {
 public:
  // Returns false when the task will certainly not run (the closure is then
  // released). True does not promise that it runs: the runner may shut down
  // first.
  virtual bool PostDelayedTask(const tracked_objects::Location& from_here,
                               const Closure& task,
                               TimeDelta delay) = 0;

  // Whether tasks posted here run on the calling thread (for a sequence:
  // whether the calling thread is running one of its tasks now).
  virtual bool RunsTasksOnCurrentThread() const = 0;

  bool PostTask(const tracked_objects::Location& from_here,
                const Closure& task);

  // Runs |task| on this runner, then |reply| on the calling thread, which
  // must have a ThreadTaskRunnerHandle. The task closure is released on the
  // calling thread before |reply| runs. Returns false (releasing both here;
  // |reply| never runs) when this runner refuses the task. When the runner
  // drops the task without running it, both are released later on the
  // calling thread and |reply| never runs. Null |task| or |reply| is a
  // caller error (fatal).
  bool PostTaskAndReply(const tracked_objects::Location& from_here,
                        const Closure& task,
                        const Closure& reply);

 protected:
  friend struct TaskRunnerTraits;

  TaskRunner();
  virtual ~TaskRunner();

  // Called when the last reference goes; deletes the runner unless a
  // subclass chooses another thread to do it on.
  virtual void OnDestruct() const;
};

}  // namespace base

#endif  // BASE_TASK_RUNNER_H_
