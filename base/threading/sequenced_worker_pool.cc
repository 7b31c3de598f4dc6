/*
 * Runs posted closures on a capped set of worker threads, and runs tasks that share a sequence
 * token one at a time in run-time, then posting, order. SequencedWorkerPool forwards each call to
 * Inner, which keeps all state under one lock and three condition variables. That state is the
 * pending set, the running sequences, the worker map, the counts, and the cleanup and shutdown
 * flags. PostTask queues a SequencedTask and either wakes a waiting worker or reserves a thread
 * number, which FinishStartingAdditionalThread starts outside the lock. Each Worker registers
 * itself in ThreadLoop and takes tasks through GetWork. Shutdown waits for blocking work and joins
 * departed workers, while FlushForTesting drives a cleanup state machine inside the workers.
 */
#include "base/threading/sequenced_worker_pool.h"

#include <objbase.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/metrics/histogram.h"
#include "base/strings/stringprintf.h"
#include "base/synchronization/condition_variable.h"
#include "base/synchronization/lock.h"
#include "base/thread_task_runner_handle.h"
#include "base/threading/platform_thread.h"
#include "base/threading/simple_thread.h"
#include "base/threading/thread_local.h"
#include "base/trace_event/trace_event.h"
#include "base/tracked_objects.h"

namespace base {

namespace {

// Source of sequence token ids; the first id is 1.
std::atomic<int> g_last_sequence_token_id{0};

// One queued task; a copy lives in |pending_tasks_| until GetWork copies it out. A
// |sequence_token_id| of 0 means unsequenced, and |sequence_task_number| is unique within the
// pool.
struct SequencedTask {
  // The task profiler's birth tally of |posted_from| and the posting time.
  const tracked_objects::BirthTally* birth_tally = nullptr;
  TimeTicks time_posted;
  int sequence_token_id = 0;
  int trace_id = 0;
  int64_t sequence_task_number = 0;
  SequencedWorkerPool::WorkerShutdown shutdown_behavior =
      SequencedWorkerPool::BLOCK_SHUTDOWN;
  tracked_objects::Location posted_from;
  Closure task;
  TimeTicks time_to_run;
};

// Earlier run time first, then posting order.
struct SequencedTaskLessThan {
  // Because |sequence_task_number| is unique, two posted tasks never compare equal, so the
  // std::set never drops one as a duplicate. Example: tasks 4 and 5 due at the same tick run 4
  // first.
  bool operator()(const SequencedTask& lhs, const SequencedTask& rhs) const {
    if (lhs.time_to_run != rhs.time_to_run)
      return lhs.time_to_run < rhs.time_to_run;
    return lhs.sequence_task_number < rhs.sequence_task_number;
  }
};

}  // namespace

// Worker ----------------------------------------------------------------------

class SequencedWorkerPool::Worker : public SimpleThread {
 public:
  // The thread name is the prefix plus "Worker<n>", so prefix "Pool" and thread_number 2 give
  // "PoolWorker2". Holding |worker_pool_| keeps the pool, and with it Inner, alive while the
  // thread runs.
  Worker(scoped_refptr<SequencedWorkerPool> worker_pool,
         int thread_number,
         const std::string& thread_name_prefix,
         const SimpleThread::Options& options)
      : SimpleThread(thread_name_prefix + StringPrintf("Worker%d",
                                                       thread_number),
                     options),
        worker_pool_(std::move(worker_pool)) {}
  ~Worker() override = default;

  // The worker running on the calling thread, of any pool; null elsewhere.
  static Worker* GetForCurrentThread() { return g_current_worker.Get().Get(); }

  // SimpleThread:
  void Run() override;

  // Read and written only on the worker's own thread.
  void set_running_task_info(int sequence_token_id,
                             WorkerShutdown shutdown_behavior) {
    is_processing_task_ = true;
    task_sequence_token_id_ = sequence_token_id;
    task_shutdown_behavior_ = shutdown_behavior;
  }
  void reset_running_task_info() {
    is_processing_task_ = false;
    task_sequence_token_id_ = 0;
    task_shutdown_behavior_ = BLOCK_SHUTDOWN;
  }
  bool is_processing_task() const { return is_processing_task_; }

  // Guarded by the pool lock.
  bool has_left_loop() const { return has_left_loop_; }
  // Set by ThreadLoop, still under the lock, right before the loop ends. JoinLeavingWorkers moves
  // out and joins only workers with this flag.
  void set_has_left_loop() { has_left_loop_ = true; }
  int task_sequence_token_id() const { return task_sequence_token_id_; }
  WorkerShutdown task_shutdown_behavior() const {
    return task_shutdown_behavior_;
  }

 private:
  // Leaky: workers may still run at exit.
  static LazyInstance<ThreadLocalPointer<Worker>>::Leaky g_current_worker;

  // Released when the worker's loop ends.
  scoped_refptr<SequencedWorkerPool> worker_pool_;
  int task_sequence_token_id_ = 0;
  WorkerShutdown task_shutdown_behavior_ = BLOCK_SHUTDOWN;
  bool is_processing_task_ = false;
  bool has_left_loop_ = false;
};

// One slot per thread, shared by the workers of every pool.
LazyInstance<ThreadLocalPointer<SequencedWorkerPool::Worker>>::Leaky
    SequencedWorkerPool::Worker::g_current_worker = LAZY_INSTANCE_INITIALIZER;

// Inner -----------------------------------------------------------------------

class SequencedWorkerPool::Inner {
 public:
  Inner(SequencedWorkerPool* worker_pool,
        size_t max_threads,
        const std::string& thread_name_prefix);
  // Joins and frees every worker. Shutdown must have been called.
  ~Inner();
  Inner(const Inner&) = delete;
  Inner& operator=(const Inner&) = delete;

  int GetNamedSequenceTokenId(const std::string& name);

  // |optional_token_name|, when not null, replaces |sequence_token_id|.
  bool PostTask(const std::string* optional_token_name,
                int sequence_token_id,
                WorkerShutdown shutdown_behavior,
                const tracked_objects::Location& from_here,
                const Closure& task,
                TimeDelta delay);

  bool RunsTasksOnCurrentThread() const;
  bool IsRunningSequenceOnCurrentThread(int sequence_token_id) const;

  void FlushForTesting();
  void Shutdown(int max_new_blocking_tasks_after_shutdown);
  bool IsShutdownInProgress() const;
  void SetWorkerStackSize(size_t stack_size);
  void SetTestingObserver(TestingObserver* observer);

  // The body of every worker.
  void ThreadLoop(Worker* this_worker);

 private:
  enum GetWorkStatus { GET_WORK_FOUND, GET_WORK_NOT_FOUND, GET_WORK_WAIT };

  enum CleanupState {
    CLEANUP_REQUESTED = 0,
    CLEANUP_STARTING = 1,
    CLEANUP_RUNNING = 2,
    CLEANUP_FINISHING = 3,
    CLEANUP_DONE = 4,
  };

  // All below under |lock_|.
  int LockedGetNamedTokenId(const std::string& name);
  void HandleCleanup();
  GetWorkStatus GetWork(SequencedTask* task,
                        TimeDelta* wait_time,
                        std::vector<Closure>* delete_these_outside_lock);
  // Returns the number of a worker to start (0: none).
  int WillRunWorkerTask(const SequencedTask& task);
  void DidRunWorkerTask(const SequencedTask& task);
  bool IsSequenceTokenRunnable(int sequence_token_id) const;
  int PrepareToStartAdditionalThreadIfHelpful();
  bool CanShutdown() const;
  // Without the lock: waits until the workers not in a CONTINUE_ON_SHUTDOWN
  // task have left their loops, and joins them.
  void JoinLeavingWorkers();
  // Whether every worker has left its loop, except those running a
  // CONTINUE_ON_SHUTDOWN task.
  bool AllWorkersLeftOrContinuing() const;
  // Whether some worker is (or will be) in its loop to run queued tasks.
  bool HasWorkerToRunTasks() const;

  // Without the lock: starts worker |thread_number|, which registers itself.
  // Returns false when no thread could be made.
  bool FinishStartingAdditionalThread(int thread_number);

  void SignalHasWork() { has_work_cv_.Signal(); }

  // Passed to every new Worker, which keeps the pool referenced until its loop ends.
  SequencedWorkerPool* const worker_pool_;

  mutable Lock lock_;
  // Both condition variables, and |cleanup_cv_|, share |lock_|. |has_work_cv_| wakes idle workers,
  // and |can_shutdown_cv_| is broadcast whenever the conditions of CanShutdown or
  // AllWorkersLeftOrContinuing may have changed.
  ConditionVariable has_work_cv_;
  ConditionVariable can_shutdown_cv_;

  const size_t max_threads_;
  const std::string thread_name_prefix_;

  std::map<std::string, int> named_sequence_tokens_;
  // A worker adds its own entry in ThreadLoop and the entry is removed only when joined, so size()
  // also counts workers that have left their loop.
  std::map<PlatformThreadId, std::unique_ptr<Worker>> threads_;
  // True from the moment a thread number is handed out until that worker registers or fails to
  // start, which keeps creations to one at a time. HasWorkerToRunTasks counts the starting thread
  // as a worker.
  bool thread_being_created_;
  // Workers blocked on |has_work_cv_|; while it is nonzero, no new thread is started, because a
  // waiting worker can take the task.
  size_t waiting_thread_count_;
  // Workers inside a BLOCK_SHUTDOWN or SKIP_ON_SHUTDOWN task, next to those inside a
  // CONTINUE_ON_SHUTDOWN task.
  size_t blocking_shutdown_thread_count_;
  size_t continue_on_shutdown_thread_count_;
  std::set<SequencedTask, SequencedTaskLessThan> pending_tasks_;
  int64_t next_trace_id_;
  int64_t next_sequence_task_number_;
  // Queued BLOCK_SHUTDOWN tasks; after shutdown, workers keep looping while this is nonzero.
  size_t blocking_shutdown_pending_task_count_;
  // Tokens with a task running right now; queued tasks of those tokens are skipped until
  // DidRunWorkerTask removes the token.
  std::set<int> current_sequences_;
  bool shutdown_called_;
  // How many more BLOCK_SHUTDOWN posts Shutdown still accepts; each accepted post takes one.
  int max_blocking_tasks_after_shutdown_;
  CleanupState cleanup_state_;
  // Workers parked in HandleCleanup while another worker runs the flush.
  size_t cleanup_idlers_;
  ConditionVariable cleanup_cv_;

  // Workers that have left their loop (they stay in |threads_| until joined).
  size_t exited_thread_count_;
  size_t worker_stack_size_;
  TestingObserver* testing_observer_;
};

SequencedWorkerPool::Inner::Inner(SequencedWorkerPool* worker_pool,
                                  size_t max_threads,
                                  const std::string& thread_name_prefix)
    : worker_pool_(worker_pool),
      has_work_cv_(&lock_),
      can_shutdown_cv_(&lock_),
      max_threads_(max_threads),
      thread_name_prefix_(thread_name_prefix),
      thread_being_created_(false),
      waiting_thread_count_(0),
      blocking_shutdown_thread_count_(0),
      continue_on_shutdown_thread_count_(0),
      next_trace_id_(0),
      next_sequence_task_number_(0),
      blocking_shutdown_pending_task_count_(0),
      shutdown_called_(false),
      max_blocking_tasks_after_shutdown_(0),
      cleanup_state_(CLEANUP_DONE),
      cleanup_idlers_(0),
      cleanup_cv_(&lock_),
      exited_thread_count_(0),
      worker_stack_size_(0),
      testing_observer_(nullptr) {}

SequencedWorkerPool::Inner::~Inner() {
  DCHECK(shutdown_called_ || threads_.empty())
      << "Shutdown must be called before the pool is destroyed";
  // Workers have left their loops (or are finishing CONTINUE_ON_SHUTDOWN
  // tasks); nothing else uses the pool state now.
  for (auto& entry : threads_)
    entry.second->Join();
  threads_.clear();
}

int SequencedWorkerPool::Inner::GetNamedSequenceTokenId(
    const std::string& name) {
  AutoLock lock(lock_);
  return LockedGetNamedTokenId(name);
}

// The first use of a name takes a fresh id from the process-wide counter, and later uses in this
// pool return the same id. Two pools therefore give one name different ids.
int SequencedWorkerPool::Inner::LockedGetNamedTokenId(
    const std::string& name) {
  auto found = named_sequence_tokens_.find(name);
  if (found != named_sequence_tokens_.end())
    return found->second;
  const int id = GetSequenceToken().id_;
  named_sequence_tokens_[name] = id;
  return id;
}

bool SequencedWorkerPool::Inner::PostTask(
    const std::string* optional_token_name,
    int sequence_token_id,
    WorkerShutdown shutdown_behavior,
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  // Declared before the lock: a refused task is released outside it.
  SequencedTask sequenced;
  sequenced.sequence_token_id = sequence_token_id;
  sequenced.shutdown_behavior = shutdown_behavior;
  sequenced.posted_from = from_here;
  sequenced.birth_tally =
      tracked_objects::ThreadData::TallyABirthIfActive(from_here);
  if (sequenced.birth_tally)
    sequenced.time_posted = tracked_objects::ThreadData::NowAsTicks();
  sequenced.task = task;
  // A negative delay counts as none, so it cannot overtake earlier tasks.
  sequenced.time_to_run =
      TimeTicks::Now() + (delay > TimeDelta() ? delay : TimeDelta());

  // |create_thread_id| is a thread number reserved under the lock, or 0 for none. |task_number|
  // finds this task again if it must be withdrawn.
  int create_thread_id = 0;
  int64_t task_number = 0;
  {
    AutoLock lock(lock_);
    // After Shutdown, only BLOCK_SHUTDOWN tasks are taken, and only while both the budget and a
    // live worker remain. Example: Shutdown(2) accepts two such posts and refuses the third.
    if (shutdown_called_) {
      if (shutdown_behavior != BLOCK_SHUTDOWN)
        return false;
      // A task that does not block shutdown posts nothing more.
      auto found = threads_.find(PlatformThread::CurrentId());
      if (found != threads_.end() && found->second->is_processing_task() &&
          found->second->task_shutdown_behavior() != BLOCK_SHUTDOWN) {
        return false;
      }
      if (max_blocking_tasks_after_shutdown_ <= 0) {
        DLOG(WARNING) << "BLOCK_SHUTDOWN task refused after shutdown";
        return false;
      }
      // Once every worker has left, nothing would run it.
      if (!HasWorkerToRunTasks())
        return false;
      max_blocking_tasks_after_shutdown_ -= 1;
    }

    sequenced.trace_id = static_cast<int>(next_trace_id_++);
    TRACE_EVENT_FLOW_BEGIN0(TRACE_DISABLED_BY_DEFAULT("toplevel.flow"),
                            "SequencedWorkerPool::Inner::PostTask",
                            TRACE_ID_MANGLE_PAIR(sequenced.trace_id, this));
    // Numbered under the lock, so equal run times keep posting order in |pending_tasks_|.
    task_number = next_sequence_task_number_++;
    sequenced.sequence_task_number = task_number;
    if (optional_token_name)
      sequenced.sequence_token_id = LockedGetNamedTokenId(*optional_token_name);

    pending_tasks_.insert(sequenced);
    if (shutdown_behavior == BLOCK_SHUTDOWN)
      blocking_shutdown_pending_task_count_++;

    // Still under the lock, so the task is already queued when the new worker first looks.
    create_thread_id = PrepareToStartAdditionalThreadIfHelpful();
  }

  // No new thread: wake one waiting worker, if there is one, to take the task.
  if (!create_thread_id) {
    SignalHasWork();
    return true;
  }
  // The new worker registers in ThreadLoop and finds the task through GetWork itself.
  if (FinishStartingAdditionalThread(create_thread_id))
    return true;

  // No thread could be made. With no worker at all the task would never run:
  // withdraw it and report the failure.
  Closure withdrawn;
  AutoLock lock(lock_);
  // Another worker may have registered or started meanwhile; then the task stays queued and the
  // post succeeds.
  if (HasWorkerToRunTasks())
    return true;
  // Looked up by its unique number; a worker may already have taken it, in which case nothing is
  // erased.
  for (auto it = pending_tasks_.begin(); it != pending_tasks_.end(); ++it) {
    if (it->sequence_task_number != task_number)
      continue;
    withdrawn = it->task;
    if (it->shutdown_behavior == BLOCK_SHUTDOWN)
      blocking_shutdown_pending_task_count_--;
    pending_tasks_.erase(it);
    break;
  }
  // |lock| goes before |withdrawn|: the closure is released outside it.
  can_shutdown_cv_.Broadcast();
  return false;
}

// True for any registered worker of this pool, including one that has left its loop but is not yet
// joined.
bool SequencedWorkerPool::Inner::RunsTasksOnCurrentThread() const {
  AutoLock lock(lock_);
  return threads_.find(PlatformThread::CurrentId()) != threads_.end();
}

bool SequencedWorkerPool::Inner::IsRunningSequenceOnCurrentThread(
    int sequence_token_id) const {
  AutoLock lock(lock_);
  auto found = threads_.find(PlatformThread::CurrentId());
  if (found == threads_.end())
    return false;
  // False between tasks, so a worker counts as being on a sequence only while it is inside one of
  // that sequence's tasks.
  return found->second->is_processing_task() &&
         found->second->task_sequence_token_id() == sequence_token_id;
}

void SequencedWorkerPool::Inner::FlushForTesting() {
  DCHECK(!RunsTasksOnCurrentThread()) << "a worker cannot flush its pool";
  AutoLock lock(lock_);
  CHECK_EQ(CLEANUP_DONE, cleanup_state_);
  if (shutdown_called_)
    return;
  // Nothing queued and every worker idle: already flushed.
  if (pending_tasks_.empty() && waiting_thread_count_ == threads_.size())
    return;
  if (!HasWorkerToRunTasks())
    return;
  // Hands the flush to a worker and sleeps until HandleCleanup and ThreadLoop reach CLEANUP_DONE.
  // Delayed tasks are dropped, not waited for.
  cleanup_state_ = CLEANUP_REQUESTED;
  cleanup_idlers_ = 0;
  has_work_cv_.Signal();
  while (cleanup_state_ != CLEANUP_DONE)
    cleanup_cv_.Wait();
}

void SequencedWorkerPool::Inner::Shutdown(
    int max_new_blocking_tasks_after_shutdown) {
  CHECK(!RunsTasksOnCurrentThread())
      << "a worker cannot shut down its own pool";
  TestingObserver* observer;
  bool must_wait;
  {
    AutoLock lock(lock_);
    CHECK_EQ(CLEANUP_DONE, cleanup_state_);
    if (shutdown_called_)
      return;
    shutdown_called_ = true;
    // The budget is set under the same lock as the flag, so a post is checked against both
    // together.
    max_blocking_tasks_after_shutdown_ = max_new_blocking_tasks_after_shutdown;

    // Wakes one waiting worker; each worker that leaves wakes the next.
    SignalHasWork();

    must_wait = !CanShutdown();
    observer = testing_observer_;
  }

  // The observer is called without the lock held.
  if (must_wait) {
    if (observer)
      observer->WillWaitForShutdown();
    const TimeTicks wait_start = TimeTicks::Now();
    {
      AutoLock lock(lock_);
      while (!CanShutdown())
        can_shutdown_cv_.Wait();
    }
    // Created once, on the first Shutdown that waits; records how long the wait took, from 1 ms to
    // 10 s in 50 buckets.
    static HistogramBase* const shutdown_delay = Histogram::FactoryTimeGet(
        "SequencedWorkerPool.ShutdownDelayTime", TimeDelta::FromMilliseconds(1),
        TimeDelta::FromSeconds(10), 50,
        HistogramBase::kUmaTargetedHistogramFlag);
    shutdown_delay->AddTime(TimeTicks::Now() - wait_start);
  }
  JoinLeavingWorkers();
}

void SequencedWorkerPool::Inner::JoinLeavingWorkers() {
  // Idle workers leave at once now. Once joined, they have dropped their pool
  // references, so the last one goes on the caller's thread rather than on a
  // worker, whose deletion of the pool would need the creating thread's loop
  // (gone at process exit). Workers still in a CONTINUE_ON_SHUTDOWN task are
  // not waited for.
  std::vector<std::unique_ptr<Worker>> left;
  {
    AutoLock lock(lock_);
    while (!AllWorkersLeftOrContinuing())
      can_shutdown_cv_.Wait();
    // Only flagged workers are moved out, and each removal lowers |exited_thread_count_|, so it
    // keeps counting only departed workers that are not yet joined.
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (!it->second->has_left_loop()) {
        ++it;
        continue;
      }
      left.push_back(std::move(it->second));
      it = threads_.erase(it);
      exited_thread_count_--;
    }
  }
  // Joined without the lock; each Worker is freed when |left| goes out of scope, after its thread
  // has ended.
  for (auto& worker : left)
    worker->Join();
}

bool SequencedWorkerPool::Inner::IsShutdownInProgress() const {
  AutoLock lock(lock_);
  return shutdown_called_;
}

void SequencedWorkerPool::Inner::SetWorkerStackSize(size_t stack_size) {
  AutoLock lock(lock_);
  worker_stack_size_ = stack_size;
}

void SequencedWorkerPool::Inner::SetTestingObserver(TestingObserver* observer) {
  AutoLock lock(lock_);
  testing_observer_ = observer;
}

void SequencedWorkerPool::Inner::ThreadLoop(Worker* this_worker) {
  AutoLock lock(lock_);
  // The entry is added under the lock at the moment |thread_being_created_| clears, so
  // HasWorkerToRunTasks never sees a gap. The map now owns the Worker that
  // FinishStartingAdditionalThread released.
  DCHECK(thread_being_created_);
  thread_being_created_ = false;
  threads_[this_worker->tid()].reset(this_worker);

  while (true) {
    // Runs first on each pass, so a flush request is seen before any further task is taken.
    HandleCleanup();

    SequencedTask task;
    TimeDelta wait_time;
    std::vector<Closure> delete_these_outside_lock;
    const GetWorkStatus status =
        GetWork(&task, &wait_time, &delete_these_outside_lock);

    if (status == GET_WORK_FOUND) {
      TRACE_EVENT_FLOW_END2(TRACE_DISABLED_BY_DEFAULT("toplevel.flow"),
                            "SequencedWorkerPool::Inner::ThreadLoop",
                            TRACE_ID_MANGLE_PAIR(task.trace_id, this),
                            "src_file", task.posted_from.file_name(),
                            "src_func", task.posted_from.function_name());
      // Marks the sequence busy before the lock is dropped, so no other worker can take a task of
      // the same sequence in the meantime.
      const int new_thread_id = WillRunWorkerTask(task);
      {
        // The task runs without the lock, and so do releasing dropped closures and starting a
        // thread, since these may run arbitrary code or block.
        AutoUnlock unlock(lock_);
        // More work may be queued: let another worker look.
        SignalHasWork();
        delete_these_outside_lock.clear();
        if (new_thread_id)
          FinishStartingAdditionalThread(new_thread_id);

        this_worker->set_running_task_info(task.sequence_token_id,
                                           task.shutdown_behavior);
        tracked_objects::TaskStopwatch stopwatch;
        stopwatch.Start();
        task.task.Run();
        stopwatch.Stop();
        tracked_objects::ThreadData::TallyRunOnWorkerThreadIfTracking(
            task.birth_tally,
            task.time_posted.is_null()
                ? tracked_objects::TrackedTime()
                : tracked_objects::TrackedTime(task.time_posted),
            stopwatch);
        // Released here, outside the lock, like the dropped closures.
        task.task.Reset();
        this_worker->reset_running_task_info();
      }
      // Back under the lock. The sequence becomes runnable again only now, after its task has
      // finished.
      DidRunWorkerTask(task);
    } else if (cleanup_state_ == CLEANUP_RUNNING) {
      // During a flush, GET_WORK_WAIT means GetWork dropped one delayed task, so the loop goes
      // round again. GET_WORK_NOT_FOUND means nothing runnable is left, and the flush moves to
      // CLEANUP_FINISHING.
      if (status == GET_WORK_WAIT) {
        AutoUnlock unlock(lock_);
        delete_these_outside_lock.clear();
      } else {
        // Shutdown CHECKs CLEANUP_DONE, so no closures dropped for shutdown can appear during a
        // flush.
        CHECK(delete_these_outside_lock.empty());
        cleanup_state_ = CLEANUP_FINISHING;
        cleanup_cv_.Broadcast();
      }
    } else {
      // With shutdown called and nothing blocking it, workers leave; the
      // ones still running tasks take any task posted meanwhile.
      if (shutdown_called_ && blocking_shutdown_pending_task_count_ == 0) {
        AutoUnlock unlock(lock_);
        delete_these_outside_lock.clear();
        break;
      }
      // Dropped closures are released without the lock, then the queue is checked again before
      // waiting.
      if (!delete_these_outside_lock.empty()) {
        AutoUnlock unlock(lock_);
        delete_these_outside_lock.clear();
        continue;
      }
      // Counted while waiting, so posts use this idle worker instead of starting a thread.
      // TimedWait wakes when the earliest delayed task is due.
      waiting_thread_count_++;
      if (status == GET_WORK_NOT_FOUND)
        has_work_cv_.Wait();
      else
        has_work_cv_.TimedWait(wait_time);
      waiting_thread_count_--;
    }
  }

  // Still under the lock; the entry stays in |threads_| until JoinLeavingWorkers or ~Inner joins
  // it.
  this_worker->set_has_left_loop();
  exited_thread_count_++;
  // Shutdown only signals one worker: pass it on, and maybe unblock it.
  SignalHasWork();
  can_shutdown_cv_.Broadcast();
}

void SequencedWorkerPool::Inner::HandleCleanup() {
  if (cleanup_state_ == CLEANUP_DONE)
    return;
  // The first worker to see REQUESTED becomes the cleaner. It waits until no thread is starting
  // and every other worker is idling here; with 3 workers, it waits for cleanup_idlers_ == 2.
  if (cleanup_state_ == CLEANUP_REQUESTED) {
    // This worker cleans up once the others idle.
    cleanup_state_ = CLEANUP_STARTING;
    while (thread_being_created_ ||
           cleanup_idlers_ != threads_.size() - 1) {
      // Wakes waiting workers so that they reach HandleCleanup and idle.
      has_work_cv_.Signal();
      cleanup_cv_.Wait();
    }
    cleanup_state_ = CLEANUP_RUNNING;
    return;
  }
  if (cleanup_state_ == CLEANUP_STARTING) {
    // Another worker cleans up; idle until it is done.
    ++cleanup_idlers_;
    cleanup_cv_.Broadcast();
    while (cleanup_state_ != CLEANUP_FINISHING)
      cleanup_cv_.Wait();
    --cleanup_idlers_;
    cleanup_cv_.Broadcast();
    return;
  }
  // The cleaner arrives here after its last GetWork, waits until all idlers have left, and then
  // sets CLEANUP_DONE for FlushForTesting.
  if (cleanup_state_ == CLEANUP_FINISHING) {
    // Done once every idler has woken up.
    while (cleanup_idlers_ != 0) {
      cleanup_cv_.Broadcast();
      cleanup_cv_.Wait();
    }
    if (cleanup_state_ == CLEANUP_FINISHING) {
      cleanup_state_ = CLEANUP_DONE;
      cleanup_cv_.Broadcast();
    }
  }
}

SequencedWorkerPool::Inner::GetWorkStatus SequencedWorkerPool::Inner::GetWork(
    SequencedTask* task,
    TimeDelta* wait_time,
    std::vector<Closure>* delete_these_outside_lock) {
  // Walks tasks in run-time order, skipping sequences that are running; the first runnable task
  // decides the result.
  GetWorkStatus status = GET_WORK_NOT_FOUND;
  const TimeTicks current_time = TimeTicks::Now();
  auto i = pending_tasks_.begin();
  while (i != pending_tasks_.end()) {
    if (!IsSequenceTokenRunnable(i->sequence_token_id)) {
      ++i;
      continue;
    }

    // After shutdown, non-blocking tasks are dropped instead of run, and their closures are passed
    // out to be released without the lock.
    if (shutdown_called_ && i->shutdown_behavior != BLOCK_SHUTDOWN) {
      delete_these_outside_lock->push_back(i->task);
      i = pending_tasks_.erase(i);
      continue;
    }

    if (i->time_to_run > current_time) {
      // Not due yet; no later task is either.
      *wait_time = i->time_to_run - current_time;
      status = GET_WORK_WAIT;
      if (cleanup_state_ == CLEANUP_RUNNING) {
        // A flush does not wait for delayed tasks: they are dropped.
        delete_these_outside_lock->push_back(i->task);
        pending_tasks_.erase(i);
      }
      break;
    }

    *task = *i;
    pending_tasks_.erase(i);
    // Only tasks taken to run lower the blocking count; tasks dropped above were never
    // BLOCK_SHUTDOWN.
    if (task->shutdown_behavior == BLOCK_SHUTDOWN)
      blocking_shutdown_pending_task_count_--;
    status = GET_WORK_FOUND;
    break;
  }
  return status;
}

int SequencedWorkerPool::Inner::WillRunWorkerTask(const SequencedTask& task) {
  if (task.sequence_token_id)
    current_sequences_.insert(task.sequence_token_id);
  // SKIP_ON_SHUTDOWN counts as blocking here: once it is running, it holds shutdown up just like
  // BLOCK_SHUTDOWN.
  if (task.shutdown_behavior != CONTINUE_ON_SHUTDOWN)
    blocking_shutdown_thread_count_++;
  else
    continue_on_shutdown_thread_count_++;
  // Tasks posted while no worker was idle may have made only one worker
  // start: look again now that this task has left the queue.
  return PrepareToStartAdditionalThreadIfHelpful();
}

void SequencedWorkerPool::Inner::DidRunWorkerTask(const SequencedTask& task) {
  if (task.shutdown_behavior != CONTINUE_ON_SHUTDOWN) {
    DCHECK_GT(blocking_shutdown_thread_count_, 0u);
    blocking_shutdown_thread_count_--;
  } else {
    continue_on_shutdown_thread_count_--;
  }
  if (task.sequence_token_id)
    current_sequences_.erase(task.sequence_token_id);
}

// Token 0 never blocks, so unsequenced tasks can run on several workers at once.
bool SequencedWorkerPool::Inner::IsSequenceTokenRunnable(
    int sequence_token_id) const {
  return !sequence_token_id ||
         current_sequences_.find(sequence_token_id) ==
             current_sequences_.end();
}

int SequencedWorkerPool::Inner::PrepareToStartAdditionalThreadIfHelpful() {
  // A thread is started only when the pool is neither shut down nor flushing, no worker is idle or
  // starting, the cap allows one, and some queued task can run now.
  if (shutdown_called_ || thread_being_created_ ||
      cleanup_state_ != CLEANUP_DONE || threads_.size() >= max_threads_ ||
      waiting_thread_count_ != 0) {
    return 0;
  }
  for (const SequencedTask& pending : pending_tasks_) {
    if (IsSequenceTokenRunnable(pending.sequence_token_id)) {
      thread_being_created_ = true;
      // Numbers follow the registered count: with 2 workers, the next is Worker3.
      return static_cast<int>(threads_.size() + 1);
    }
  }
  return 0;
}

bool SequencedWorkerPool::Inner::CanShutdown() const {
  // Queued blocking tasks that no worker can run do not hold shutdown up.
  return !thread_being_created_ && blocking_shutdown_thread_count_ == 0 &&
         (blocking_shutdown_pending_task_count_ == 0 || !HasWorkerToRunTasks());
}

bool SequencedWorkerPool::Inner::AllWorkersLeftOrContinuing() const {
  // Example: 4 registered, 3 departed and 1 inside a CONTINUE_ON_SHUTDOWN task gives 4 - 3 == 1,
  // so the wait ends.
  return !thread_being_created_ &&
         threads_.size() - exited_thread_count_ ==
             continue_on_shutdown_thread_count_;
}

bool SequencedWorkerPool::Inner::HasWorkerToRunTasks() const {
  return thread_being_created_ || threads_.size() > exited_thread_count_;
}

bool SequencedWorkerPool::Inner::FinishStartingAdditionalThread(
    int thread_number) {
  SimpleThread::Options options;
  {
    AutoLock lock(lock_);
    // The stack size is read under the lock, and the thread is created after the lock is released.
    options.stack_size = worker_stack_size_;
  }
  std::unique_ptr<Worker> worker(
      new Worker(worker_pool_, thread_number, thread_name_prefix_, options));
  // On success, ownership passes to |threads_| when ThreadLoop resets the map entry with this
  // pointer.
  if (worker->Start()) {
    // The worker has registered itself, or will, in |threads_|.
    worker.release();
    return true;
  }
  LOG(ERROR) << "could not start worker " << worker->name();
  worker.reset();

  AutoLock lock(lock_);
  // Clears the reservation and wakes Shutdown, JoinLeavingWorkers and a cleaner in HandleCleanup,
  // whose conditions counted the starting thread.
  thread_being_created_ = false;
  can_shutdown_cv_.Broadcast();
  cleanup_cv_.Broadcast();
  return false;
}

// Worker ----------------------------------------------------------------------

void SequencedWorkerPool::Worker::Run() {
  // A single-threaded COM apartment for all tasks of this worker; CoUninitialize is called only
  // after a successful init.
  const HRESULT com_result =
      ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Set before the loop, so GetForCurrentThread works inside tasks.
  g_current_worker.Get().Set(this);

  worker_pool_->inner_->ThreadLoop(this);

  // Maybe the last reference: on a worker, the pool's deletion goes to the
  // creating thread.
  worker_pool_ = nullptr;
  g_current_worker.Get().Set(nullptr);
  if (SUCCEEDED(com_result))
    ::CoUninitialize();
}

// PoolSequencedTaskRunner -----------------------------------------------------

class SequencedWorkerPool::PoolSequencedTaskRunner
    : public SequencedTaskRunner {
 public:
  // Posts every task to |pool_| under |token_|; each runner keeps the pool alive.
  PoolSequencedTaskRunner(scoped_refptr<SequencedWorkerPool> pool,
                          SequenceToken token,
                          WorkerShutdown shutdown_behavior)
      : pool_(std::move(pool)),
        token_(token),
        shutdown_behavior_(shutdown_behavior) {}

  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       TimeDelta delay) override {
    // A positive delay goes through PostDelayedSequencedWorkerTask, which picks SKIP_ON_SHUTDOWN
    // whatever |shutdown_behavior_| is.
    if (delay > TimeDelta())
      return pool_->PostDelayedSequencedWorkerTask(token_, from_here, task,
                                                   delay);
    return pool_->PostSequencedWorkerTaskWithShutdownBehavior(
        token_, from_here, task, shutdown_behavior_);
  }

  bool RunsTasksOnCurrentThread() const override {
    // True only while the calling thread is inside a task of this runner's token.
    return pool_->IsRunningSequenceOnCurrentThread(token_);
  }

  // Pool tasks never nest.
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  TimeDelta delay) override {
    return PostDelayedTask(from_here, task, delay);
  }

 private:
  ~PoolSequencedTaskRunner() override = default;

  const scoped_refptr<SequencedWorkerPool> pool_;
  const SequenceToken token_;
  const WorkerShutdown shutdown_behavior_;
};

// SequencedWorkerPool ---------------------------------------------------------

// static
SequencedWorkerPool::SequenceToken SequencedWorkerPool::GetSequenceToken() {
  // fetch_add returns the previous value, so adding 1 makes the ids 1, 2, ... and keeps 0 for
  // unsequenced tasks.
  return SequenceToken(g_last_sequence_token_id.fetch_add(1) + 1);
}

// Remembers the creating thread's runner so that OnDestruct can send the deletion there.
SequencedWorkerPool::SequencedWorkerPool(size_t max_threads,
                                         const std::string& thread_name_prefix)
    : constructor_task_runner_(ThreadTaskRunnerHandle::Get()),
      inner_(new Inner(this, max_threads, thread_name_prefix)) {
  CHECK_GT(max_threads, 0u) << "a pool needs at least one thread";
}

SequencedWorkerPool::~SequencedWorkerPool() = default;

// static
void SequencedWorkerPool::DeletePool(const void* pool) {
  delete static_cast<const SequencedWorkerPool*>(pool);
}

void SequencedWorkerPool::OnDestruct() const {
  // Off this pool's workers the pool is deleted at once; on a worker, the deletion is posted to
  // the creating thread's runner.
  if (!RunsTasksOnCurrentThread()) {
    delete this;
    return;
  }
  // Deleting here would join this worker from itself.
  if (!constructor_task_runner_ ||
      !constructor_task_runner_->DeleteSoonInternal(
          FROM_HERE_WITH_EXPLICIT_FUNCTION(
              "base::SequencedWorkerPool::OnDestruct"),
          &DeletePool, this)) {
    LOG(ERROR) << "the creating thread is gone: the pool is leaked";
  }
}

SequencedWorkerPool::SequenceToken SequencedWorkerPool::GetNamedSequenceToken(
    const std::string& name) {
  return SequenceToken(inner_->GetNamedSequenceTokenId(name));
}

scoped_refptr<SequencedTaskRunner> SequencedWorkerPool::GetSequencedTaskRunner(
    SequenceToken token) {
  return GetSequencedTaskRunnerWithShutdownBehavior(token, BLOCK_SHUTDOWN);
}

scoped_refptr<SequencedTaskRunner>
SequencedWorkerPool::GetSequencedTaskRunnerWithShutdownBehavior(
    SequenceToken token,
    WorkerShutdown shutdown_behavior) {
  return new PoolSequencedTaskRunner(this, token, shutdown_behavior);
}

bool SequencedWorkerPool::PostWorkerTask(
    const tracked_objects::Location& from_here,
    const Closure& task) {
  // Token 0 with no name: unsequenced and blocking shutdown.
  return inner_->PostTask(nullptr, 0, BLOCK_SHUTDOWN, from_here, task,
                          TimeDelta());
}

bool SequencedWorkerPool::PostWorkerTaskWithShutdownBehavior(
    const tracked_objects::Location& from_here,
    const Closure& task,
    WorkerShutdown shutdown_behavior) {
  return inner_->PostTask(nullptr, 0, shutdown_behavior, from_here, task,
                          TimeDelta());
}

bool SequencedWorkerPool::PostSequencedWorkerTask(
    SequenceToken sequence_token,
    const tracked_objects::Location& from_here,
    const Closure& task) {
  return inner_->PostTask(nullptr, sequence_token.id_, BLOCK_SHUTDOWN,
                          from_here, task, TimeDelta());
}

bool SequencedWorkerPool::PostNamedSequencedWorkerTask(
    const std::string& token_name,
    const tracked_objects::Location& from_here,
    const Closure& task) {
  // Token id 0 is replaced under the lock by the name's id.
  return inner_->PostTask(&token_name, 0, BLOCK_SHUTDOWN, from_here, task,
                          TimeDelta());
}

bool SequencedWorkerPool::PostDelayedSequencedWorkerTask(
    SequenceToken sequence_token,
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  // Example: a 5 ms delay posts SKIP_ON_SHUTDOWN, while a zero or negative delay posts
  // BLOCK_SHUTDOWN to run at once.
  const WorkerShutdown shutdown_behavior =
      delay > TimeDelta() ? SKIP_ON_SHUTDOWN : BLOCK_SHUTDOWN;
  return inner_->PostTask(nullptr, sequence_token.id_, shutdown_behavior,
                          from_here, task, delay);
}

bool SequencedWorkerPool::PostSequencedWorkerTaskWithShutdownBehavior(
    SequenceToken sequence_token,
    const tracked_objects::Location& from_here,
    const Closure& task,
    WorkerShutdown shutdown_behavior) {
  return inner_->PostTask(nullptr, sequence_token.id_, shutdown_behavior,
                          from_here, task, TimeDelta());
}

bool SequencedWorkerPool::PostDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  return PostDelayedSequencedWorkerTask(SequenceToken(), from_here, task,
                                        delay);
}

bool SequencedWorkerPool::RunsTasksOnCurrentThread() const {
  return inner_->RunsTasksOnCurrentThread();
}

bool SequencedWorkerPool::IsRunningSequenceOnCurrentThread(
    SequenceToken sequence_token) const {
  return inner_->IsRunningSequenceOnCurrentThread(sequence_token.id_);
}

void SequencedWorkerPool::Shutdown(int max_new_blocking_tasks_after_shutdown) {
  inner_->Shutdown(max_new_blocking_tasks_after_shutdown);
}

bool SequencedWorkerPool::IsShutdownInProgress() const {
  return inner_->IsShutdownInProgress();
}

void SequencedWorkerPool::FlushForTesting() {
  inner_->FlushForTesting();
}

void SequencedWorkerPool::SetWorkerStackSizeForTesting(size_t stack_size) {
  inner_->SetWorkerStackSize(stack_size);
}

void SequencedWorkerPool::SetTestingObserverForTesting(
    TestingObserver* observer) {
  inner_->SetTestingObserver(observer);
}

}  // namespace base
