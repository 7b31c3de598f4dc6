/*
 * Brackets each posted task with tracing and accounting: DidQueueTask opens a flow event when the
 * task is queued, and RunTask closes it with how long the task waited, runs the task with its
 * posting address kept on the stack, and tallies its run time for the thread. The flow ID pairs
 * the task's sequence number with the annotator's address, so begin and end connect only when the
 * same annotator queues and runs the task.
 */
#include "base/debug/task_annotator.h"

#include "base/debug/alias.h"
#include "base/pending_task.h"
#include "base/trace_event/trace_event.h"
#include "base/tracked_objects.h"

namespace base {
namespace debug {

void TaskAnnotator::DidQueueTask(const char* queue_function,
                                 const PendingTask& pending_task) {
  TRACE_EVENT_FLOW_BEGIN0(TRACE_DISABLED_BY_DEFAULT("toplevel.flow"),
                          queue_function,
                          TRACE_ID_MANGLE_PAIR(pending_task.sequence_num, this));
}

void TaskAnnotator::RunTask(const char* queue_function,
                            const PendingTask& pending_task) {
  tracked_objects::TaskStopwatch stopwatch;
  stopwatch.Start();
  TRACE_EVENT_FLOW_END1(
      TRACE_DISABLED_BY_DEFAULT("toplevel.flow"), queue_function,
      TRACE_ID_MANGLE_PAIR(pending_task.sequence_num, this), "queue_duration",
      (TimeTicks::Now() - (pending_task.delayed_run_time.is_null()
                               ? pending_task.time_posted
                               : pending_task.delayed_run_time))
          .InMilliseconds());

  // Keep the posting program counter on the stack, so that crash dumps show
  // where the running task came from.
  const void* program_counter = pending_task.posted_from.program_counter();
  Alias(&program_counter);

  pending_task.task.Run();

  // Stopped only after Run returns, so the tally covers the task's own run time.
  stopwatch.Stop();
  tracked_objects::ThreadData::TallyRunOnNamedThreadIfTracking(pending_task,
                                                               stopwatch);
}

}  // namespace debug
}  // namespace base
