#ifndef BASE_THREADING_THREAD_H_
#define BASE_THREADING_THREAD_H_

#include <stddef.h>

#include <atomic>
#include <string>

#include "base/memory/scoped_refptr.h"
#include "base/message_loop/message_loop.h"
#include "base/message_loop/message_pump.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"

namespace base {

// A named thread that runs a message loop of its own. Work reaches it only as
// tasks posted to task_runner().
//
//   base::Thread thread("Package fetcher worker");
//   thread.Start();
//   thread.task_runner()->PostTask(FROM_HERE, base::Bind(&Fetch));
//   ...
//   thread.Stop();  // Runs the tasks already queued, then joins.
//
// Start, Stop and the destructor are called by the owner, on one thread
// other than the new one. Start may follow Stop again. A subclass that
// overrides Init, Run or CleanUp calls Stop() in its own destructor, so that
// they never run on a half-destroyed object.
class Thread : public PlatformThread::Delegate {
 public:
  struct Options {
    Options() = default;
    Options(MessageLoop::Type type, size_t size)
        : message_loop_type(type), stack_size(size) {}

    MessageLoop::Type message_loop_type = MessageLoop::TYPE_DEFAULT;
    TimerSlack timer_slack = TIMER_SLACK_NONE;
    // When not null the loop is TYPE_CUSTOM with a pump from this factory.
    MessageLoop::MessagePumpFactoryCallback message_pump_factory;
    size_t stack_size = 0;  // 0: the default stack.
    int priority = kThreadPriorityNormal;
  };

  explicit Thread(const std::string& name);
  // Stops the thread.
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Makes the thread initialise COM: a multi-threaded apartment, or a
  // single-threaded one (then Start() gives it a TYPE_UI loop). Call before
  // starting.
  void init_com_with_mta(bool use_mta);

  // Starts the thread with default options. Returns false when the thread
  // could not be created.
  bool Start();
  bool StartWithOptions(const Options& options);

  // Waits until the thread has run Init() and is about to run its loop.
  // Only after a successful start.
  void WaitUntilThreadStarted();

  // Asks the loop to quit once it is idle (queued tasks still run), then
  // joins the thread. Does nothing when the thread is not started.
  void Stop();
  // Only asks the loop to quit once it is idle; at most once per start.
  void StopSoon();

  // The loop's task runner between a successful start and Stop. Tasks
  // posted once the loop has ended are refused.
  scoped_refptr<SingleThreadTaskRunner> task_runner() const;

  // The thread's loop; null before the start and once the loop has ended.
  MessageLoop* message_loop() const { return message_loop_.load(); }

  const std::string& thread_name() const { return name_; }

  // The thread's id; waits until the thread knows it. Only after a
  // successful start.
  PlatformThreadId GetThreadId() const;

  // Whether the thread is between Init() and the end of Run().
  bool IsRunning() const;

  // On the calling thread: whether its loop ended through StopSoon's task.
  static bool GetThreadWasQuitProperly();

 protected:
  // Called on the thread before the loop runs / after it has ended.
  virtual void Init() {}
  virtual void CleanUp() {}

  // Runs the loop until it is quit. Overrides call the base or run their
  // own RunLoop.
  virtual void Run(MessageLoop* message_loop);

  // PlatformThread::Delegate:
  void ThreadMain() override;

 private:
  enum ComStatus { NONE = 0, STA = 1, MTA = 2 };

  static void SetThreadWasQuitProperly(bool flag);
  // Posted by StopSoon: quits the loop when idle.
  static void ThreadQuitHelper();

  ComStatus com_status_;
  bool stopping_;

  // |running_lock_| guards |running_| and |task_runner_|.
  bool running_;
  mutable Lock running_lock_;

  PlatformThreadHandle thread_;
  mutable Lock thread_lock_;

  std::atomic<PlatformThreadId> id_;
  mutable WaitableEvent id_event_;

  // Owned; made by the starting thread, bound, run and deleted by the new
  // thread.
  std::atomic<MessageLoop*> message_loop_;
  TimerSlack message_loop_timer_slack_;
  // The loop's runner, kept from the start to Stop: posting through it stays
  // safe after the loop is gone. Guarded by |running_lock_|.
  scoped_refptr<SingleThreadTaskRunner> task_runner_;

  const std::string name_;
  mutable WaitableEvent start_event_;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_H_
