/*
 * Implements the non-nestable shortcuts: a zero-delay post, and DeleteSoon posting the typed
 * deleter bound to its object.
 */
#include "base/sequenced_task_runner.h"

#include "base/bind.h"

namespace base {

bool SequencedTaskRunner::PostNonNestableTask(
    const tracked_objects::Location& from_here,
    const Closure& task) {
  return PostNonNestableDelayedTask(from_here, task, TimeDelta());
}

bool SequencedTaskRunner::DeleteSoonInternal(
    const tracked_objects::Location& from_here,
    void (*deleter)(const void*),
    const void* object) {
  // Because the task is non-nestable, the deletion never runs inside a nested run loop.
  return PostNonNestableTask(from_here, Bind(deleter, object));
}

}  // namespace base
