#ifndef BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_
#define BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_

#include <windows.h>

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/debug/task_annotator.h"
#include "base/location.h"
#include "base/memory/scoped_refptr.h"
#include "base/message_loop/message_pump.h"
#include "base/message_loop/message_pump_win.h"
#include "base/observer_list.h"
#include "base/pending_task.h"
#include "base/single_thread_task_runner.h"
#include "base/time/time.h"

namespace base {

class MessageLoopTaskRunner;
class RunLoop;
class ThreadTaskRunnerHandle;

namespace internal {
class IncomingTaskQueue;
}

// The task loop of one thread: runs posted tasks (immediate, delayed and
// non-nestable) through a pump that also waits for the thread's other work
// (Windows messages for TYPE_UI, I/O completions for TYPE_IO). Run it with a
// RunLoop. Any thread may post through task_runner(); everything else is for
// the loop's own thread. Tasks still queued when the loop is destroyed are
// released without running.
class MessageLoop : public MessagePump::Delegate {
 public:
  enum Type {
    TYPE_DEFAULT = 0,
    TYPE_UI = 1,
    // The pump comes from a factory.
    TYPE_CUSTOM = 2,
    TYPE_IO = 3,
  };

  using MessagePumpFactory = std::unique_ptr<MessagePump>();
  using MessagePumpFactoryCallback = Callback<std::unique_ptr<MessagePump>()>;

  // Told on the loop's thread just before the loop frees its queues.
  class DestructionObserver {
   public:
    virtual void WillDestroyCurrentMessageLoop() = 0;

   protected:
    virtual ~DestructionObserver() = default;
  };

  // Told around every task the loop runs.
  class TaskObserver {
   public:
    virtual void WillProcessTask(const PendingTask& pending_task) = 0;
    virtual void DidProcessTask(const PendingTask& pending_task) = 0;

   protected:
    virtual ~TaskObserver() = default;
  };

  // Lets a task run nested loops that run tasks; see SetNestableTasksAllowed.
  class ScopedNestableTaskAllower {
   public:
    explicit ScopedNestableTaskAllower(MessageLoop* loop);
    ~ScopedNestableTaskAllower();
    ScopedNestableTaskAllower(const ScopedNestableTaskAllower&) = delete;
    ScopedNestableTaskAllower& operator=(const ScopedNestableTaskAllower&) =
        delete;

   private:
    MessageLoop* loop_;
    bool old_state_;
  };

  // Builds the loop and binds it to the calling thread, which must not have
  // one yet.
  explicit MessageLoop(Type type = TYPE_DEFAULT);
  // A TYPE_CUSTOM loop on |pump|, bound to the calling thread.
  explicit MessageLoop(std::unique_ptr<MessagePump> pump);
  ~MessageLoop() override;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // A loop that is not yet bound to a thread: tasks may be posted to it at
  // once; they run after BindToCurrentThread() on the thread that runs it.
  // |pump_factory| may be null (the pump follows |type|).
  static std::unique_ptr<MessageLoop> CreateUnbound(
      Type type,
      MessagePumpFactoryCallback pump_factory);

  // Creates the pump and makes this the calling thread's loop.
  void BindToCurrentThread();

  // The calling thread's loop, or null.
  static MessageLoop* current();

  // Lets TYPE_UI loops of the process use pumps from |factory|. Only the
  // first call takes effect; returns whether this one did.
  static bool InitMessagePumpForUIFactory(MessagePumpFactory* factory);
  static std::unique_ptr<MessagePump> CreateMessagePumpForType(Type type);

  void AddDestructionObserver(DestructionObserver* observer);
  void RemoveDestructionObserver(DestructionObserver* observer);
  void AddTaskObserver(TaskObserver* observer);
  void RemoveTaskObserver(TaskObserver* observer);

  // Shorthands for task_runner(). Posting returns false, releasing the task,
  // once the loop is being destroyed.
  bool PostTask(const tracked_objects::Location& from_here,
                const Closure& task);
  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const Closure& task,
                       TimeDelta delay);
  bool PostNonNestableTask(const tracked_objects::Location& from_here,
                           const Closure& task);
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  TimeDelta delay);

  // Deletes |object| in a non-nestable task of this loop.
  template <class T>
  bool DeleteSoon(const tracked_objects::Location& from_here,
                  const T* object) {
    return DeleteSoonInternal(from_here, &DeleteObject<T>, object);
  }
  bool DeleteSoonInternal(const tracked_objects::Location& from_here,
                          void (*deleter)(const void*),
                          const void* object);

  // Ends the innermost running run loop as soon as the current task returns.
  void QuitNow();
  // Ends the innermost running run loop once it has nothing left to do.
  void QuitWhenIdle();
  // A closure that calls QuitWhenIdle() on the loop of the thread it runs on.
  static Closure QuitWhenIdleClosure();

  Type type() const { return type_; }
  const std::string& thread_name() const { return thread_name_; }
  void set_thread_name(const std::string& thread_name) {
    thread_name_ = thread_name;
  }
  void SetTimerSlack(TimerSlack timer_slack);

  // The loop's runner (with a reference on copy).
  const scoped_refptr<SingleThreadTaskRunner>& task_runner() const {
    return task_runner_;
  }

  // Tasks run only while nestable tasks are allowed. A running task turns
  // them off, so that native modal loops and nested runs inside it do not run
  // tasks; a nested RunLoop turns them on for its own run. Allowing them
  // wakes the pump.
  void SetNestableTasksAllowed(bool allowed);
  bool NestableTasksAllowed() const { return nestable_tasks_allowed_; }

  // Whether a run loop runs inside another one now.
  bool IsNested() const;

  // A native modal loop (a menu, a message box) runs inside a task: the UI
  // pump then takes only paint and timer messages in place of its wake-up.
  void set_os_modal_loop(bool os_modal_loop) { os_modal_loop_ = os_modal_loop; }
  bool os_modal_loop() const { return os_modal_loop_; }

  bool HasHighResolutionTasks();
  bool IsIdleForTesting();
  // The innermost running run loop, or null.
  RunLoop* run_loop() const { return run_loop_; }
  MessagePump* pump() const { return pump_.get(); }

 protected:
  std::unique_ptr<MessagePump> pump_;

 private:
  friend class RunLoop;
  friend class internal::IncomingTaskQueue;

  template <class T>
  static void DeleteObject(const void* object) {
    delete static_cast<const T*>(object);
  }

  MessageLoop(Type type, MessagePumpFactoryCallback pump_factory);

  // Runs the pump for the innermost run loop.
  void RunHandler();
  // Called by the incoming queue under its lock.
  void ScheduleWork();

  // MessagePump::Delegate:
  bool DoWork() override;
  bool DoDelayedWork(TimeTicks* next_delayed_work_time) override;
  bool DoIdleWork() override;
  bool HasIdleWorkThatMustWait() override;

  void ReloadWorkQueue();
  void AddToDelayedWorkQueue(PendingTask&& pending_task);
  // Runs |pending_task| now when it may run at this depth, else defers it.
  // Returns whether it ran.
  bool DeferOrRunPendingTask(PendingTask&& pending_task);
  void RunTask(const PendingTask& pending_task);
  // Releases every queued task once; returns whether there was any.
  bool DeletePendingTasks();

  const Type type_;
  TaskQueue work_queue_;
  int pending_high_res_tasks_;
  bool in_high_res_mode_;
  DelayedTaskQueue delayed_work_queue_;
  // Cached TimeTicks::Now(), refreshed only when a delayed task is not yet
  // due by it.
  TimeTicks recent_time_;
  TaskQueue deferred_non_nestable_work_queue_;
  ObserverList<DestructionObserver> destruction_observers_;
  bool nestable_tasks_allowed_;
  bool os_modal_loop_;
  MessagePumpFactoryCallback message_pump_factory_;
  std::string thread_name_;
  RunLoop* run_loop_;
  ObserverList<TaskObserver> task_observers_;
  debug::TaskAnnotator task_annotator_;
  scoped_refptr<internal::IncomingTaskQueue> incoming_task_queue_;
  // The runner until the loop is bound.
  scoped_refptr<MessageLoopTaskRunner> unbound_task_runner_;
  scoped_refptr<SingleThreadTaskRunner> task_runner_;
  std::unique_ptr<ThreadTaskRunnerHandle> thread_task_runner_handle_;
  // The pump when it is a UI pump made here (runs with a dispatcher).
  MessagePumpForUI* ui_pump_;
  bool bound_;
};

// A TYPE_UI loop.
class MessageLoopForUI : public MessageLoop {
 public:
  MessageLoopForUI() : MessageLoop(TYPE_UI) {}
  // The calling thread's loop when it is a TYPE_UI loop, else null.
  static MessageLoopForUI* current();
};

// A TYPE_IO loop: waits on an I/O completion port.
class MessageLoopForIO : public MessageLoop {
 public:
  using IOHandler = MessagePumpForIO::IOHandler;
  using IOContext = MessagePumpForIO::IOContext;
  using IOObserver = MessagePumpForIO::IOObserver;

  MessageLoopForIO() : MessageLoop(TYPE_IO) {}
  // The calling thread's loop when it is a TYPE_IO loop, else null.
  static MessageLoopForIO* current();

  bool RegisterIOHandler(HANDLE file_handle, IOHandler* handler);
  bool WaitForIOCompletion(DWORD timeout, IOHandler* filter);
  void AddIOObserver(IOObserver* observer);
  void RemoveIOObserver(IOObserver* observer);

 private:
  MessagePumpForIO* io_pump() const;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_LOOP_H_
