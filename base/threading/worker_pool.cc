/*
 * Posts closures to the system thread pool through QueueUserWorkItem. PostTask wraps each closure
 * in a PendingTask on the heap, and WorkItemCallback, running on a pool thread, traces it, runs
 * it, times it and then deletes it; the callback takes ownership only if queueing succeeds. A
 * leaky thread-local flag is raised around each run, so RunsTasksOnCurrentThread can report
 * whether the caller is inside one of these tasks. PostTaskAndReply reuses PostTaskAndReplyImpl
 * and supplies only the PostTask step, which sends the work here.
 */
#include "base/threading/worker_pool.h"

#include <windows.h>

#include "base/lazy_instance.h"
#include "base/pending_task.h"
#include "base/post_task_and_reply_impl.h"
#include "base/threading/thread_local.h"
#include "base/trace_event/heap_profiler_allocation_context_tracker.h"
#include "base/trace_event/trace_event.h"
#include "base/tracked_objects.h"

namespace base {

namespace {

// Set while a pool thread runs a task of ours. Leaky: pool threads may still
// run at exit.
LazyInstance<ThreadLocalBoolean>::Leaky g_worker_pool_running_on_this_thread =
    LAZY_INSTANCE_INITIALIZER;

DWORD CALLBACK WorkItemCallback(void* param) {
  PendingTask* pending_task = static_cast<PendingTask*>(param);
  TRACE_EVENT2("toplevel", "WorkerThread::ThreadMain::Run", "src_file",
               pending_task->posted_from.file_name(), "src_func",
               pending_task->posted_from.function_name());
  trace_event::ScopedTaskContext task_context(
      pending_task->posted_from.file_name());
  g_worker_pool_running_on_this_thread.Get().Set(true);
  tracked_objects::TaskStopwatch stopwatch;
  stopwatch.Start();
  pending_task->task.Run();
  stopwatch.Stop();
  // Clearing the flag after the task means that other work later run on the same pool thread reads
  // false.
  g_worker_pool_running_on_this_thread.Get().Set(false);
  // A null post time is passed on as a default TrackedTime instead of being converted.
  tracked_objects::ThreadData::TallyRunOnWorkerThreadIfTracking(
      pending_task->birth_tally,
      pending_task->time_posted.is_null()
          ? tracked_objects::TrackedTime()
          : tracked_objects::TrackedTime(pending_task->time_posted),
      stopwatch);
  // Once queued, the callback owns the task, so it deletes it after the tally.
  delete pending_task;
  return 0;
}

class PostTaskAndReplyWorkerPool : public internal::PostTaskAndReplyImpl {
 public:
  explicit PostTaskAndReplyWorkerPool(bool task_is_slow)
      : task_is_slow_(task_is_slow) {}

 private:
  bool PostTask(const tracked_objects::Location& from_here,
                const Closure& task) override {
    return WorkerPool::PostTask(from_here, task, task_is_slow_);
  }

  const bool task_is_slow_;
};

}  // namespace

// static
bool WorkerPool::PostTask(const tracked_objects::Location& from_here,
                          const Closure& task,
                          bool task_is_slow) {
  PendingTask* pending_task = new PendingTask(from_here, task);
  // WT_EXECUTELONGFUNCTION tells the system that the task may block for long; fast tasks pass no
  // flags.
  const ULONG flags = task_is_slow ? WT_EXECUTELONGFUNCTION : 0;
  if (!::QueueUserWorkItem(&WorkItemCallback, pending_task, flags)) {
    // The item was not queued, so ownership stays here and the task is freed at once.
    delete pending_task;
    return false;
  }
  return true;
}

// static
bool WorkerPool::PostTaskAndReply(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  const Closure& reply,
                                  bool task_is_slow) {
  // The helper is a temporary. PostTaskAndReplyImpl calls back into the PostTask override above,
  // which forwards the stored slowness flag.
  return PostTaskAndReplyWorkerPool(task_is_slow)
      .PostTaskAndReply(from_here, task, reply);
}

// static
bool WorkerPool::RunsTasksOnCurrentThread() {
  return g_worker_pool_running_on_this_thread.Get().Get();
}

}  // namespace base
