// A sequenced task runner that refuses every task. Stores that must never
// touch their file in the background (a preference file read once and
// never written) are given one.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_NULL_SEQUENCED_TASK_RUNNER_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_NULL_SEQUENCED_TASK_RUNNER_H_

#include "base/sequenced_task_runner.h"

namespace brivo {
namespace installer {

class NullSequencedTaskRunner : public base::SequencedTaskRunner {
 public:
  NullSequencedTaskRunner();
  NullSequencedTaskRunner(const NullSequencedTaskRunner&) = delete;
  NullSequencedTaskRunner& operator=(const NullSequencedTaskRunner&) = delete;

  // All false.
  bool PostDelayedTask(const tracked_objects::Location& from_here,
                       const base::Closure& task,
                       base::TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const base::Closure& task,
                                  base::TimeDelta delay) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  ~NullSequencedTaskRunner() override;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_NULL_SEQUENCED_TASK_RUNNER_H_
