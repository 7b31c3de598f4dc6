#include "base/task_runner.h"

#include "base/post_task_and_reply_impl.h"

namespace base {

namespace {

// Posts the task half of a task-and-reply to a task runner.
class PostTaskAndReplyTaskRunner : public internal::PostTaskAndReplyImpl {
 public:
  explicit PostTaskAndReplyTaskRunner(TaskRunner* destination)
      : destination_(destination) {}

 private:
  bool PostTask(const tracked_objects::Location& from_here,
                const Closure& task) override {
    return destination_->PostTask(from_here, task);
  }

  // Not owned: the caller holds a reference for the call.
  TaskRunner* destination_;
};

}  // namespace

// static
void TaskRunnerTraits::Destruct(const TaskRunner* task_runner) {
  task_runner->OnDestruct();
}

TaskRunner::TaskRunner() = default;
TaskRunner::~TaskRunner() = default;

bool TaskRunner::PostTask(const tracked_objects::Location& from_here,
                          const Closure& task) {
  return PostDelayedTask(from_here, task, TimeDelta());
}

bool TaskRunner::PostTaskAndReply(const tracked_objects::Location& from_here,
                                  const Closure& task,
                                  const Closure& reply) {
  return PostTaskAndReplyTaskRunner(this).PostTaskAndReply(from_here, task,
                                                           reply);
}

void TaskRunner::OnDestruct() const {
  delete this;
}

}  // namespace base
