#include "base/pending_task.h"

#include <utility>

#include "base/tracked_objects.h"

namespace base {

PendingTask::PendingTask(const tracked_objects::Location& posted_from,
                         const Closure& task)
    : PendingTask(posted_from, task, TimeTicks(), true) {}

PendingTask::PendingTask(const tracked_objects::Location& posted_from,
                         const Closure& task,
                         TimeTicks delayed_run_time,
                         bool nestable)
    : birth_tally(
          tracked_objects::ThreadData::TallyABirthIfActive(posted_from)),
      delayed_run_time(delayed_run_time),
      task(task),
      posted_from(posted_from),
      nestable(nestable) {
  if (birth_tally)
    time_posted = tracked_objects::ThreadData::NowAsTicks();
}

PendingTask::PendingTask(const PendingTask& other) = default;
PendingTask::PendingTask(PendingTask&& other) noexcept = default;
PendingTask& PendingTask::operator=(const PendingTask& other) = default;
PendingTask& PendingTask::operator=(PendingTask&& other) noexcept = default;
PendingTask::~PendingTask() = default;

bool PendingTask::operator<(const PendingTask& other) const {
  // std::priority_queue keeps the largest element on top, so the task that
  // should run first must compare largest.
  if (delayed_run_time < other.delayed_run_time)
    return false;
  if (delayed_run_time > other.delayed_run_time)
    return true;
  // Equal times: the older sequence number runs first. The difference is
  // taken modulo 2^32 so that numbers that wrapped still compare right.
  const int difference = static_cast<int>(static_cast<unsigned>(sequence_num) -
                                          static_cast<unsigned>(other.sequence_num));
  return difference > 0;
}

}  // namespace base
