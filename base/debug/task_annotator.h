#ifndef BASE_DEBUG_TASK_ANNOTATOR_H_
#define BASE_DEBUG_TASK_ANNOTATOR_H_

namespace base {

struct PendingTask;

namespace debug {

// Runs posted tasks and reports their queueing and running to the
// instrumentation (flow trace events, per-thread task tallies).
class TaskAnnotator {
 public:
  TaskAnnotator() = default;
  TaskAnnotator(const TaskAnnotator&) = delete;
  TaskAnnotator& operator=(const TaskAnnotator&) = delete;

  // A task was queued by |queue_function| (its sequence number is set).
  void DidQueueTask(const char* queue_function, const PendingTask& pending_task);

  // Runs |pending_task|, queued by |queue_function|.
  void RunTask(const char* queue_function, const PendingTask& pending_task);
};

}  // namespace debug
}  // namespace base

#endif  // BASE_DEBUG_TASK_ANNOTATOR_H_
