#include "base/debug/task_annotator.h"

#include "base/debug/alias.h"
#include "base/pending_task.h"

namespace base {
namespace debug {

void TaskAnnotator::DidQueueTask(const char* queue_function,
                                 const PendingTask& pending_task) {
  // Flow-begin trace event |queue_function| in category
  // "disabled-by-default-toplevel.flow", with an id made of the sequence
  // number and this annotator: filled in with the instrumentation.
  (void)queue_function;
  (void)pending_task;
}

void TaskAnnotator::RunTask(const char* queue_function,
                            const PendingTask& pending_task) {
  // Task stopwatch, queue duration and the flow-end trace event of
  // |queue_function| belong here; the run tally follows the task. Both are
  // filled in with the instrumentation.
  (void)queue_function;

  // Keep the posting program counter on the stack, so that crash dumps show
  // where the running task came from.
  const void* program_counter = pending_task.posted_from.program_counter();
  Alias(&program_counter);

  pending_task.task.Run();
}

}  // namespace debug
}  // namespace base
