#ifndef BASE_THREADING_SEQUENCED_WORKER_POOL_H_
#define BASE_THREADING_SEQUENCED_WORKER_POOL_H_

#include <stddef.h>

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/scoped_refptr.h"
#include "base/sequenced_task_runner.h"
#include "base/single_thread_task_runner.h"
#include "base/task_runner.h"
#include "base/time/time.h"

namespace base {

// A pool of up to |max_threads| worker threads. Tasks that share a sequence
// token run one at a time, in order of (run time, posting order); tasks
// without a token run on any worker. Each task says what happens to it at
// Shutdown:
//   CONTINUE_ON_SHUTDOWN: may still be running; not waited for.
//   SKIP_ON_SHUTDOWN:     dropped when not started; waited for once started.
//   BLOCK_SHUTDOWN:       Shutdown waits until it has run.
// Delayed tasks are always SKIP_ON_SHUTDOWN.
//
// Workers are named prefix + "Worker" + number (1 for the first) + "/" +
// thread id, initialise COM as a single-threaded apartment, and are created
// one at a time, only while no worker is idle.
//
// Shutdown must be called before the last reference goes. It joins every
// worker not in a CONTINUE_ON_SHUTDOWN task, so afterwards only such a worker
// can hold a reference. When the last reference goes on one of the pool's
// own workers, the deletion is posted to the thread that created the pool
// (which needs a ThreadTaskRunnerHandle for that).
class SequencedWorkerPool : public TaskRunner {
 public:
  enum WorkerShutdown {
    CONTINUE_ON_SHUTDOWN = 0,
    SKIP_ON_SHUTDOWN = 1,
    BLOCK_SHUTDOWN = 2,
  };

  // Names a sequence. The default token (id 0) is no sequence.
  class SequenceToken {
   public:
    SequenceToken() : id_(0) {}

    bool Equals(const SequenceToken& other) const { return id_ == other.id_; }
    bool IsValid() const { return id_ != 0; }

   private:
    friend class SequencedWorkerPool;

    explicit SequenceToken(int id) : id_(id) {}

    int id_;
  };

  // Told about the pool's progress, for tests.
  class TestingObserver {
   public:
    // Shutdown is about to wait for the tasks that block it.
    virtual void WillWaitForShutdown() = 0;

   protected:
    virtual ~TestingObserver() = default;
  };

  // A new token, unique in the process.
  static SequenceToken GetSequenceToken();

  SequencedWorkerPool(size_t max_threads,
                      const std::string& thread_name_prefix);

  // The same token for the same name, for the life of this pool.
  SequenceToken GetNamedSequenceToken(const std::string& name);

  // A runner for the sequence |token|. Undelayed tasks get |shutdown_behavior|
  // (BLOCK_SHUTDOWN by default), delayed ones SKIP_ON_SHUTDOWN.
  scoped_refptr<SequencedTaskRunner> GetSequencedTaskRunner(
      SequenceToken token);
  scoped_refptr<SequencedTaskRunner> GetSequencedTaskRunnerWithShutdownBehavior(
      SequenceToken token,
      WorkerShutdown shutdown_behavior);

  // Posting. Each returns false, releasing the task, when the pool refuses it:
  // after Shutdown everything but BLOCK_SHUTDOWN tasks, and those too once the
  // allowance given to Shutdown is used up or when posted from a worker that
  // runs a task that does not block shutdown.
  bool PostWorkerTask(const tracked_objects::Location& from_here,
                      const Closure& task);
  bool PostWorkerTaskWithShutdownBehavior(
      const tracked_objects::Location& from_here,
      const Closure& task,
      WorkerShutdown shutdown_behavior);
  bool PostSequencedWorkerTask(SequenceToken sequence_token,
                               const tracked_objects::Location& from_here,
                               const Closure& task);
  bool PostNamedSequencedWorkerTask(const std::string& token_name,
                                    const tracked_objects::Location& from_here,
                                    const Closure& task);
  bool PostDelayedSequencedWorkerTask(
      SequenceToken sequence_token,
      const tracked_objects::Location& from_here,
      const Closure& task,
      TimeDelta delay);
  bool PostSequencedWorkerTaskWithShutdownBehavior(
      SequenceToken sequence_token,
      const tracked_objects::Location& from_here,
      const Closure& task,
      WorkerShutdown shutdown_behavior);

  // TaskRunner: no sequence; BLOCK_SHUTDOWN without a delay, else
  // SKIP_ON_SHUTDOWN.
  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       TimeDelta delay) override;
  // Whether the calling thread is one of the pool's workers.
  bool RunsTasksOnCurrentThread() const override;

  // Whether the calling thread is a worker running a task of |sequence_token|.
  bool IsRunningSequenceOnCurrentThread(SequenceToken sequence_token) const;

  // Returns once every queued BLOCK_SHUTDOWN task has run and every running
  // task other than CONTINUE_ON_SHUTDOWN has ended; queued tasks of the other
  // kinds never run. The workers not in a CONTINUE_ON_SHUTDOWN task are
  // joined before it returns. Afterwards up to |max_new_blocking_tasks_after_shutdown|
  // more BLOCK_SHUTDOWN tasks are accepted. A second call returns at once.
  // Not on one of the pool's workers.
  void Shutdown(int max_new_blocking_tasks_after_shutdown = 0);
  bool IsShutdownInProgress() const;

  // Returns once every task queued now has run, or been dropped when delayed.
  // Not after Shutdown, and not on one of the pool's workers.
  void FlushForTesting();

  // Reserves |stack_size| bytes of stack for workers created from now on.
  void SetWorkerStackSizeForTesting(size_t stack_size);
  // |observer| (may be null) must outlive its use by the pool.
  void SetTestingObserverForTesting(TestingObserver* observer);

 protected:
  ~SequencedWorkerPool() override;

  // TaskRunner: on one of the pool's own workers the deletion is posted to
  // the creating thread (a worker cannot join itself).
  void OnDestruct() const override;

 private:
  class Inner;
  class PoolSequencedTaskRunner;
  class Worker;

  static void DeletePool(const void* pool);

  const scoped_refptr<SingleThreadTaskRunner> constructor_task_runner_;
  const std::unique_ptr<Inner> inner_;
};

}  // namespace base

#endif  // BASE_THREADING_SEQUENCED_WORKER_POOL_H_
