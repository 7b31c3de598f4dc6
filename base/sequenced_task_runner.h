#ifndef BASE_SEQUENCED_TASK_RUNNER_H_
#define BASE_SEQUENCED_TASK_RUNNER_H_

#include "base/task_runner.h"

namespace base {

// A task runner whose tasks run one at a time in posting order (delayed tasks
// by their run time). A non-nestable task never runs inside a nested loop.
class SequencedTaskRunner : public TaskRunner {
 public:
  virtual bool PostNonNestableDelayedTask(
      const tracked_objects::Location& from_here,
      const Closure& task,
      TimeDelta delay) = 0;

  bool PostNonNestableTask(const tracked_objects::Location& from_here,
                           const Closure& task);

  // Deletes |object| in a non-nestable task on this runner. When the task
  // cannot be posted or never runs, the object is leaked, never deleted on a
  // wrong thread. Returns whether the task was posted.
  template <class T>
  bool DeleteSoon(const tracked_objects::Location& from_here,
                  const T* object) {
    return DeleteSoonInternal(from_here, &DeleteObject<T>, object);
  }

  bool DeleteSoonInternal(const tracked_objects::Location& from_here,
                          void (*deleter)(const void*),
                          const void* object);

 protected:
  ~SequencedTaskRunner() override = default;

 private:
  template <class T>
  static void DeleteObject(const void* object) {
    delete static_cast<const T*>(object);
  }
};

}  // namespace base

#endif  // BASE_SEQUENCED_TASK_RUNNER_H_
