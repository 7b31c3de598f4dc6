#ifndef BASE_THREADING_SIMPLE_THREAD_H_
#define BASE_THREADING_SIMPLE_THREAD_H_

#include <stddef.h>

#include <string>

#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"

namespace base {

// A named thread that runs Run() once. Subclasses implement Run; the owner
// calls Start, later Join, and destroys the object only after Join.
class SimpleThread : public PlatformThread::Delegate {
 public:
  struct Options {
    size_t stack_size = 0;  // 0: the default stack.
    int priority = kThreadPriorityNormal;
  };

  // The thread names itself |name_prefix| + "/" + its thread id.
  explicit SimpleThread(const std::string& name_prefix);
  SimpleThread(const std::string& name_prefix, const Options& options);
  ~SimpleThread() override;
  SimpleThread(const SimpleThread&) = delete;
  SimpleThread& operator=(const SimpleThread&) = delete;

  // Creates the thread and returns once it has named itself. Returns false,
  // at once, when the thread could not be created; the object may then be
  // destroyed without Join.
  virtual bool Start();

  // Waits for Run to return. Only after a successful Start.
  virtual void Join();

  // The thread's body.
  virtual void Run() = 0;

  const std::string& name_prefix() const { return name_prefix_; }
  // The full name; complete once Start has returned true.
  const std::string& name() const { return name_; }
  // The thread id; valid once Start has returned true.
  PlatformThreadId tid() const { return tid_; }

  bool HasBeenStarted() const { return thread_ != nullptr; }
  bool HasBeenJoined() const { return joined_; }

  // PlatformThread::Delegate:
  void ThreadMain() override;

 private:
  const std::string name_prefix_;
  std::string name_;
  const Options options_;
  PlatformThreadHandle thread_;
  WaitableEvent event_;  // Signalled once the thread has named itself.
  PlatformThreadId tid_;
  bool joined_;
};

}  // namespace base

#endif  // BASE_THREADING_SIMPLE_THREAD_H_
