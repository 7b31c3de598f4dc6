#ifndef BASE_PENDING_TASK_H_
#define BASE_PENDING_TASK_H_

#include <queue>
#include <vector>

#include "base/callback.h"
#include "base/location.h"
#include "base/time/time.h"

namespace tracked_objects {
class BirthTally;
}  // namespace tracked_objects

namespace base {

// A task waiting in a message loop: the closure, where it was posted from,
// when it was posted and when it may run.
struct PendingTask {
  PendingTask(const tracked_objects::Location& posted_from,
              const Closure& task);
  PendingTask(const tracked_objects::Location& posted_from,
              const Closure& task,
              TimeTicks delayed_run_time,
              bool nestable);
  PendingTask(const PendingTask& other);
  PendingTask(PendingTask&& other) noexcept;
  PendingTask& operator=(const PendingTask& other);
  PendingTask& operator=(PendingTask&& other) noexcept;
  ~PendingTask();

  // Heap order for std::priority_queue (the "largest" element is on top):
  // the earlier |delayed_run_time| runs first; for equal times the smaller
  // |sequence_num|, compared so that the numbers may wrap.
  bool operator<(const PendingTask& other) const;

  // When the task was posted: stamped by the task profiler while it is
  // active (a clock read per post otherwise costs more than the post), null
  // otherwise.
  TimeTicks time_posted;
  // The task profiler's birth tally of |posted_from| (null while inactive).
  const tracked_objects::BirthTally* birth_tally = nullptr;
  // Null for an immediate task.
  TimeTicks delayed_run_time;

  Closure task;
  tracked_objects::Location posted_from;
  // Set when the task is queued.
  int sequence_num = 0;
  // False: the task never runs inside a nested loop.
  bool nestable = true;
  // A delayed task of under 32 ms: the loop raises the timer resolution.
  bool is_high_res = false;
};

using TaskQueue = std::queue<PendingTask>;
using DelayedTaskQueue = std::priority_queue<PendingTask>;

}  // namespace base

#endif  // BASE_PENDING_TASK_H_
