#include "base/message_loop/message_loop.h"

#include <atomic>
#include <utility>

#include "base/bind.h"
#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/message_loop/incoming_task_queue.h"
#include "base/message_loop/message_loop_task_runner.h"
#include "base/message_loop/message_pump_default.h"
#include "base/message_loop/message_pump_win.h"
#include "base/run_loop.h"
#include "base/threading/thread_local.h"
#include "base/trace_event/heap_profiler_allocation_context_tracker.h"
#include "base/trace_event/trace_event.h"
#include "base/thread_task_runner_handle.h"

namespace base {

namespace {

// The calling thread's loop. Leaky: threads may still run at exit.
LazyInstance<ThreadLocalPointer<MessageLoop>>::Leaky g_current_loop =
    LAZY_INSTANCE_INITIALIZER;

// The process-wide factory of UI pumps, set at most once.
std::atomic<MessageLoop::MessagePumpFactory*> g_ui_pump_factory{nullptr};

// A cleaning pass releases tasks whose destructors may post new ones; give up
// after this many passes instead of looping for ever.
const int kMaxDeletePasses = 100;

void QuitCurrentWhenIdle() {
  MessageLoop* loop = MessageLoop::current();
  if (loop)
    loop->QuitWhenIdle();
}

}  // namespace

// MessageLoop -----------------------------------------------------------------

MessageLoop::MessageLoop(Type type)
    : MessageLoop(type, MessagePumpFactoryCallback()) {
  BindToCurrentThread();
}

MessageLoop::MessageLoop(std::unique_ptr<MessagePump> pump)
    : MessageLoop(TYPE_CUSTOM, MessagePumpFactoryCallback()) {
  pump_ = std::move(pump);
  BindToCurrentThread();
}

MessageLoop::MessageLoop(Type type, MessagePumpFactoryCallback pump_factory)
    : type_(type),
      pending_high_res_tasks_(0),
      in_high_res_mode_(false),
      nestable_tasks_allowed_(true),
      os_modal_loop_(false),
      message_pump_factory_(std::move(pump_factory)),
      run_loop_(nullptr),
      ui_pump_(nullptr),
      bound_(false) {
  incoming_task_queue_ = new internal::IncomingTaskQueue(this);
  unbound_task_runner_ = new MessageLoopTaskRunner(incoming_task_queue_);
  task_runner_ = unbound_task_runner_;
}

MessageLoop::~MessageLoop() {
  // Destroyed on its own thread, outside any run.
  DCHECK(!run_loop_);

  if (in_high_res_mode_) {
    in_high_res_mode_ = false;
    Time::ActivateHighResolutionTimer(false);
  }

  // Release the queued tasks. Their destructors may post new ones (into the
  // incoming queue, which still accepts them), so repeat a bounded number of
  // times.
  for (int pass = 0; pass < kMaxDeletePasses; ++pass) {
    DeletePendingTasks();
    ReloadWorkQueue();
    if (!DeletePendingTasks())
      break;
  }

  FOR_EACH_OBSERVER(DestructionObserver, destruction_observers_,
                    WillDestroyCurrentMessageLoop());

  thread_task_runner_handle_.reset();

  // From now on posts are refused; whatever a last destructor posted is
  // released here.
  incoming_task_queue_->WillDestroyCurrentMessageLoop();
  incoming_task_queue_ = nullptr;
  unbound_task_runner_ = nullptr;
  task_runner_ = nullptr;

  if (g_current_loop.Get().Get() == this)
    g_current_loop.Get().Set(nullptr);
  ui_pump_ = nullptr;
  pump_.reset();
}

// static
std::unique_ptr<MessageLoop> MessageLoop::CreateUnbound(
    Type type,
    MessagePumpFactoryCallback pump_factory) {
  return std::unique_ptr<MessageLoop>(
      new MessageLoop(type, std::move(pump_factory)));
}

void MessageLoop::BindToCurrentThread() {
  CHECK(!bound_) << "a message loop is bound once";
  CHECK(!g_current_loop.Get().Get())
      << "a thread has at most one message loop";

  if (!pump_) {
    if (!message_pump_factory_.is_null()) {
      pump_ = message_pump_factory_.Run();
    } else if (type_ == TYPE_UI && !g_ui_pump_factory.load()) {
      std::unique_ptr<MessagePumpForUI> ui_pump(new MessagePumpForUI());
      ui_pump_ = ui_pump.get();
      pump_ = std::move(ui_pump);
    } else {
      pump_ = CreateMessagePumpForType(type_);
    }
    message_pump_factory_.Reset();
  }
  CHECK(pump_) << "the message pump factory returned no pump";

  bound_ = true;
  g_current_loop.Get().Set(this);
  incoming_task_queue_->StartScheduling();
  unbound_task_runner_->BindToCurrentThread();
  unbound_task_runner_ = nullptr;
  thread_task_runner_handle_.reset(new ThreadTaskRunnerHandle(task_runner_));
}

// static
MessageLoop* MessageLoop::current() {
  return g_current_loop.Get().Get();
}

// static
bool MessageLoop::InitMessagePumpForUIFactory(MessagePumpFactory* factory) {
  MessagePumpFactory* expected = nullptr;
  return g_ui_pump_factory.compare_exchange_strong(expected, factory);
}

// static
std::unique_ptr<MessagePump> MessageLoop::CreateMessagePumpForType(Type type) {
  switch (type) {
    case TYPE_UI: {
      MessagePumpFactory* factory = g_ui_pump_factory.load();
      if (factory)
        return factory();
      return std::unique_ptr<MessagePump>(new MessagePumpForUI());
    }
    case TYPE_IO:
      return std::unique_ptr<MessagePump>(new MessagePumpForIO());
    default:
      return std::unique_ptr<MessagePump>(new MessagePumpDefault());
  }
}

void MessageLoop::AddDestructionObserver(DestructionObserver* observer) {
  destruction_observers_.AddObserver(observer);
}

void MessageLoop::RemoveDestructionObserver(DestructionObserver* observer) {
  destruction_observers_.RemoveObserver(observer);
}

void MessageLoop::AddTaskObserver(TaskObserver* observer) {
  task_observers_.AddObserver(observer);
}

void MessageLoop::RemoveTaskObserver(TaskObserver* observer) {
  task_observers_.RemoveObserver(observer);
}

bool MessageLoop::PostTask(const tracked_objects::Location& from_here,
                           const Closure& task) {
  return task_runner_->PostTask(from_here, task);
}

bool MessageLoop::PostDelayedTask(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  TimeDelta delay) {
  return task_runner_->PostDelayedTask(from_here, task, delay);
}

bool MessageLoop::PostNonNestableTask(
    const tracked_objects::Location& from_here,
    const Closure& task) {
  return task_runner_->PostNonNestableTask(from_here, task);
}

bool MessageLoop::PostNonNestableDelayedTask(
    const tracked_objects::Location& from_here,
    const Closure& task,
    TimeDelta delay) {
  return task_runner_->PostNonNestableDelayedTask(from_here, task, delay);
}

bool MessageLoop::DeleteSoonInternal(const tracked_objects::Location& from_here,
                                     void (*deleter)(const void*),
                                     const void* object) {
  return PostNonNestableTask(from_here, Bind(deleter, object));
}

void MessageLoop::QuitNow() {
  if (run_loop_)
    pump_->Quit();
}

void MessageLoop::QuitWhenIdle() {
  if (run_loop_)
    run_loop_->quit_when_idle_received_ = true;
}

// static
Closure MessageLoop::QuitWhenIdleClosure() {
  return Bind(&QuitCurrentWhenIdle);
}

void MessageLoop::SetTimerSlack(TimerSlack timer_slack) {
  if (pump_)
    pump_->SetTimerSlack(timer_slack);
}

void MessageLoop::SetNestableTasksAllowed(bool allowed) {
  if (allowed) {
    // Tasks may have arrived while they were not allowed; the pump may be
    // waiting without a wake-up pending.
    if (pump_)
      pump_->ScheduleWork();
  }
  nestable_tasks_allowed_ = allowed;
}

bool MessageLoop::IsNested() const {
  return run_loop_ && run_loop_->run_depth_ > 1;
}

bool MessageLoop::HasHighResolutionTasks() {
  return pending_high_res_tasks_ > 0 ||
         incoming_task_queue_->HasHighResolutionTasks();
}

bool MessageLoop::IsIdleForTesting() {
  // Tasks that are not yet due or are deferred do not count.
  ReloadWorkQueue();
  return work_queue_.empty() && incoming_task_queue_->IsEmptyForTesting();
}

void MessageLoop::RunHandler() {
  // The message histogram "MsgLoop:" + thread name would be created here
  // when loop histograms are enabled; the instrumentation fills it in.
  if (run_loop_->dispatcher_ && ui_pump_)
    ui_pump_->RunWithDispatcher(this, run_loop_->dispatcher_);
  else
    pump_->Run(this);
}

void MessageLoop::ScheduleWork() {
  pump_->ScheduleWork();
}

bool MessageLoop::DoWork() {
  if (!nestable_tasks_allowed_) {
    // A task is running (a native modal loop inside it got here): tasks wait
    // until it returns.
    return false;
  }

  for (;;) {
    ReloadWorkQueue();
    if (work_queue_.empty())
      break;

    // Run at most one task; move delayed ones to the heap on the way.
    do {
      PendingTask pending_task = std::move(work_queue_.front());
      work_queue_.pop();
      if (!pending_task.delayed_run_time.is_null()) {
        const int sequence_num = pending_task.sequence_num;
        const TimeTicks delayed_run_time = pending_task.delayed_run_time;
        AddToDelayedWorkQueue(std::move(pending_task));
        // A new earliest task: wake the pump for it.
        if (delayed_work_queue_.top().sequence_num == sequence_num)
          pump_->ScheduleDelayedWork(delayed_run_time);
      } else {
        if (DeferOrRunPendingTask(std::move(pending_task)))
          return true;
      }
    } while (!work_queue_.empty());
  }

  return false;
}

bool MessageLoop::DoDelayedWork(TimeTicks* next_delayed_work_time) {
  if (!nestable_tasks_allowed_ || delayed_work_queue_.empty()) {
    recent_time_ = *next_delayed_work_time = TimeTicks();
    return false;
  }

  // Read the clock only when the cached time says the top task is not due:
  // a backlog of due tasks is drained with one clock read.
  const TimeTicks next_run_time = delayed_work_queue_.top().delayed_run_time;
  if (next_run_time > recent_time_) {
    recent_time_ = TimeTicks::Now();
    if (next_run_time > recent_time_) {
      *next_delayed_work_time = next_run_time;
      return false;
    }
  }

  PendingTask pending_task =
      std::move(const_cast<PendingTask&>(delayed_work_queue_.top()));
  delayed_work_queue_.pop();

  if (!delayed_work_queue_.empty())
    *next_delayed_work_time = delayed_work_queue_.top().delayed_run_time;

  return DeferOrRunPendingTask(std::move(pending_task));
}

bool MessageLoop::DoIdleWork() {
  if (run_loop_->run_depth_ == 1 && !deferred_non_nestable_work_queue_.empty()) {
    PendingTask pending_task =
        std::move(deferred_non_nestable_work_queue_.front());
    deferred_non_nestable_work_queue_.pop();
    RunTask(pending_task);
    return true;
  }

  if (run_loop_->quit_when_idle_received_)
    pump_->Quit();

  // Keep the system timer fine-grained only while short delayed tasks wait.
  const bool high_res = pending_high_res_tasks_ > 0;
  if (high_res != in_high_res_mode_) {
    in_high_res_mode_ = high_res;
    Time::ActivateHighResolutionTimer(in_high_res_mode_);
  }
  return false;
}

bool MessageLoop::HasIdleWorkThatMustWait() {
  // What DoIdleWork() would do besides switching the timer resolution.
  return run_loop_->quit_when_idle_received_ ||
         (run_loop_->run_depth_ == 1 &&
          !deferred_non_nestable_work_queue_.empty());
}

void MessageLoop::ReloadWorkQueue() {
  // Take the lock only when the work queue is used up: one lock per batch.
  if (work_queue_.empty()) {
    pending_high_res_tasks_ +=
        incoming_task_queue_->ReloadWorkQueue(&work_queue_);
  }
}

void MessageLoop::AddToDelayedWorkQueue(PendingTask&& pending_task) {
  delayed_work_queue_.push(std::move(pending_task));
}

bool MessageLoop::DeferOrRunPendingTask(PendingTask&& pending_task) {
  if (pending_task.nestable || !run_loop_ || run_loop_->run_depth_ == 1) {
    RunTask(pending_task);
    return true;
  }
  // Non-nestable inside a nested run: wait for the outermost run's idle time.
  deferred_non_nestable_work_queue_.push(std::move(pending_task));
  return false;
}

void MessageLoop::RunTask(const PendingTask& pending_task) {
  if (pending_task.is_high_res) {
    --pending_high_res_tasks_;
    CHECK_GE(pending_high_res_tasks_, 0);
  }

  // A task-run event goes to the message histogram when one exists (filled
  // in with the instrumentation).

  // Nested loops and native modal loops inside the task run no tasks unless
  // they ask for it (RunLoop does).
  nestable_tasks_allowed_ = false;

  TRACE_EVENT2("toplevel", "MessageLoop::RunTask", "src_file",
               pending_task.posted_from.file_name(), "src_func",
               pending_task.posted_from.function_name());
  trace_event::ScopedTaskContext task_context(
      pending_task.posted_from.file_name());
  FOR_EACH_OBSERVER(TaskObserver, task_observers_,
                    WillProcessTask(pending_task));
  task_annotator_.RunTask("MessageLoop::PostTask", pending_task);
  FOR_EACH_OBSERVER(TaskObserver, task_observers_,
                    DidProcessTask(pending_task));

  nestable_tasks_allowed_ = true;
}

bool MessageLoop::DeletePendingTasks() {
  bool did_work = !work_queue_.empty();
  while (!work_queue_.empty()) {
    PendingTask pending_task = std::move(work_queue_.front());
    work_queue_.pop();
    // Delayed tasks are released in their run order, through the heap.
    if (!pending_task.delayed_run_time.is_null())
      AddToDelayedWorkQueue(std::move(pending_task));
  }
  did_work |= !deferred_non_nestable_work_queue_.empty();
  while (!deferred_non_nestable_work_queue_.empty())
    deferred_non_nestable_work_queue_.pop();
  did_work |= !delayed_work_queue_.empty();
  while (!delayed_work_queue_.empty())
    delayed_work_queue_.pop();
  return did_work;
}

// MessageLoop::ScopedNestableTaskAllower --------------------------------------

MessageLoop::ScopedNestableTaskAllower::ScopedNestableTaskAllower(
    MessageLoop* loop)
    : loop_(loop), old_state_(loop->NestableTasksAllowed()) {
  loop_->SetNestableTasksAllowed(true);
}

MessageLoop::ScopedNestableTaskAllower::~ScopedNestableTaskAllower() {
  loop_->SetNestableTasksAllowed(old_state_);
}

// MessageLoopForUI / MessageLoopForIO -----------------------------------------

// static
MessageLoopForUI* MessageLoopForUI::current() {
  MessageLoop* loop = MessageLoop::current();
  if (!loop || loop->type() != TYPE_UI)
    return nullptr;
  return static_cast<MessageLoopForUI*>(loop);
}

// static
MessageLoopForIO* MessageLoopForIO::current() {
  MessageLoop* loop = MessageLoop::current();
  if (!loop || loop->type() != TYPE_IO)
    return nullptr;
  return static_cast<MessageLoopForIO*>(loop);
}

MessagePumpForIO* MessageLoopForIO::io_pump() const {
  return static_cast<MessagePumpForIO*>(pump_.get());
}

bool MessageLoopForIO::RegisterIOHandler(HANDLE file_handle,
                                         IOHandler* handler) {
  return io_pump()->RegisterIOHandler(file_handle, handler);
}

bool MessageLoopForIO::WaitForIOCompletion(DWORD timeout, IOHandler* filter) {
  return io_pump()->WaitForIOCompletion(timeout, filter);
}

void MessageLoopForIO::AddIOObserver(IOObserver* observer) {
  io_pump()->AddIOObserver(observer);
}

void MessageLoopForIO::RemoveIOObserver(IOObserver* observer) {
  io_pump()->RemoveIOObserver(observer);
}

}  // namespace base
