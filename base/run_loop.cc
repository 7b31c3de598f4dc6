#include "base/run_loop.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/tracked_objects.h"

namespace base {

RunLoop::RunLoop() : RunLoop(nullptr) {}

RunLoop::RunLoop(MessagePumpDispatcher* dispatcher)
    : loop_(MessageLoop::current()),
      previous_run_loop_(nullptr),
      dispatcher_(dispatcher),
      run_depth_(0),
      run_called_(false),
      quit_called_(false),
      running_(false),
      quit_when_idle_received_(false),
      weak_factory_(this) {}

RunLoop::~RunLoop() {
  // Outstanding quit closures do nothing from now on.
  weak_factory_.InvalidateWeakPtrs();
}

void RunLoop::Run() {
  if (!BeforeRun())
    return;

  // A run nested in a task: the running task has turned nestable tasks off,
  // and this run would never run one. Allow them while it runs; non-nestable
  // tasks still wait for the outermost run.
  const bool nestable_tasks_were_allowed = loop_->NestableTasksAllowed();
  if (!nestable_tasks_were_allowed)
    loop_->SetNestableTasksAllowed(true);

  // Time spent in a nested run is not charged to the task that nested it.
  tracked_objects::TaskStopwatch stopwatch;
  stopwatch.Start();
  loop_->RunHandler();
  stopwatch.Stop();

  if (!nestable_tasks_were_allowed)
    loop_->SetNestableTasksAllowed(false);

  AfterRun();
}

void RunLoop::RunUntilIdle() {
  quit_when_idle_received_ = true;
  Run();
}

void RunLoop::Quit() {
  quit_called_ = true;
  if (running_ && loop_->run_loop_ == this) {
    // This is the innermost run: end it now.
    loop_->QuitNow();
  }
}

void RunLoop::QuitWhenIdle() {
  quit_when_idle_received_ = true;
}

Closure RunLoop::QuitClosure() {
  return Bind(&RunLoop::Quit, weak_factory_.GetWeakPtr());
}

Closure RunLoop::QuitWhenIdleClosure() {
  return Bind(&RunLoop::QuitWhenIdle, weak_factory_.GetWeakPtr());
}

bool RunLoop::BeforeRun() {
  run_called_ = true;
  if (quit_called_)
    return false;
  if (!loop_) {
    LOG(ERROR) << "RunLoop::Run on a thread without a message loop";
    return false;
  }
  CHECK(!running_) << "a run loop runs once at a time";

  previous_run_loop_ = loop_->run_loop_;
  run_depth_ = previous_run_loop_ ? previous_run_loop_->run_depth_ + 1 : 1;
  loop_->run_loop_ = this;
  running_ = true;
  return true;
}

void RunLoop::AfterRun() {
  running_ = false;
  loop_->run_loop_ = previous_run_loop_;

  // A quit of the outer run that arrived while this one ran is carried out
  // now.
  if (previous_run_loop_ && previous_run_loop_->quit_called_)
    loop_->QuitNow();
}

}  // namespace base
