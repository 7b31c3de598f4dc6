// A job object that holds a started process and every process it starts in
// turn, so that the starter learns when the last of them has ended. The job
// is not kill-on-close: its processes end by themselves (killing an
// installer would skip its rollback). A process that must outlive the
// tree leaves it with CREATE_BREAKAWAY_FROM_JOB, which the job allows.
//
//   ProcessTreeJob tree;
//   base::LaunchOptions options;
//   if (tree.Create())
//     options.job_handle = tree.job();
//   base::Process process = base::LaunchProcess(command_line, options);
//   ...
//   tree.WaitUntilEmpty(base::Bind(&Owner::OnTreeEnded, weak_ptr));
//
// Used on one thread, which runs a message loop.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PROCESS_TREE_JOB_H_
#define DESKTOP_LAUNCHER_INSTALLER_PROCESS_TREE_JOB_H_

#include <windows.h>

#include <memory>

#include "base/callback.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

class ProcessTreeJob {
 public:
  ProcessTreeJob();
  // Stops waiting. The processes run on.
  ~ProcessTreeJob();
  ProcessTreeJob(const ProcessTreeJob&) = delete;
  ProcessTreeJob& operator=(const ProcessTreeJob&) = delete;

  // Creates the job. False (logged) when the system refuses.
  bool Create();
  // The job, for base::LaunchOptions::job_handle; null before Create.
  HANDLE job() const { return job_.Get(); }

  // Posts |done| to this thread once no process is left in the job (at
  // once when none is). Once per job. False (logged) when it cannot wait:
  // |done| is not called then.
  bool WaitUntilEmpty(const base::Closure& done);

 private:
  class Waiter;

  base::win::ScopedHandle job_;
  // Receives the job's notifications.
  base::win::ScopedHandle port_;
  std::unique_ptr<Waiter> waiter_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PROCESS_TREE_JOB_H_
