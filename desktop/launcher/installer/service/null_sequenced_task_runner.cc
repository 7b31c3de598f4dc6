/*
 * Task runner whose post methods always return false and never run the task, and which never
 * reports running on the current thread.
 */
#include "desktop/launcher/installer/service/null_sequenced_task_runner.h"

namespace brivo {
namespace installer {

NullSequencedTaskRunner::NullSequencedTaskRunner() = default;

NullSequencedTaskRunner::~NullSequencedTaskRunner() = default;

bool NullSequencedTaskRunner::PostDelayedTask(
    const tracked_objects::Location& from_here,
    const base::Closure& task,
    base::TimeDelta delay) {
  // The task is dropped, and the caller sees false.
  return false;
}

bool NullSequencedTaskRunner::PostNonNestableDelayedTask(
    const tracked_objects::Location& from_here,
    const base::Closure& task,
    base::TimeDelta delay) {
  return false;
}

bool NullSequencedTaskRunner::RunsTasksOnCurrentThread() const {
  return false;
}

}  // namespace installer
}  // namespace brivo
