#ifndef BASE_THREAD_TASK_RUNNER_HANDLE_H_
#define BASE_THREAD_TASK_RUNNER_HANDLE_H_

#include "base/memory/scoped_refptr.h"
#include "base/single_thread_task_runner.h"

namespace base {

// Makes a task runner the calling thread's own for its lifetime (every thread
// with a bound message loop has one). At most one handle per thread.
class ThreadTaskRunnerHandle {
 public:
  // The calling thread's runner; null on a thread without a handle.
  static scoped_refptr<SingleThreadTaskRunner> Get();
  static bool IsSet();

  // Fatal when the thread already has a handle or |task_runner| is null.
  explicit ThreadTaskRunnerHandle(
      scoped_refptr<SingleThreadTaskRunner> task_runner);
  ~ThreadTaskRunnerHandle();
  ThreadTaskRunnerHandle(const ThreadTaskRunnerHandle&) = delete;
  ThreadTaskRunnerHandle& operator=(const ThreadTaskRunnerHandle&) = delete;

 private:
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
};

}  // namespace base

#endif  // BASE_THREAD_TASK_RUNNER_HANDLE_H_
