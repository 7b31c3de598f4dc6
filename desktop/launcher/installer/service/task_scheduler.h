// Scheduled tasks of the installer: one interface over Task Scheduler 1.0
// (.job work items) and Task Scheduler 2.0 (ITaskService). COM must be
// initialised on the calling thread.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_H_

#include <functional>
#include <memory>
#include <vector>

#include "base/command_line.h"
#include "base/strings/string16.h"
#include "base/time/time.h"
#include "base/win/windows_version.h"

namespace brivo {
namespace installer {

// Marker carried by the name of every task this system creates.
extern const wchar_t kScheduledTaskMarker[];

struct ScheduledTaskInfo {
  enum Kind { kRunOnce = 0, kDaily = 1, kNoTimeTrigger = 2 };

  ScheduledTaskInfo();
  ~ScheduledTaskInfo();

  // Program and arguments of the task's single action.
  base::CommandLine command_line;
  // The part of the task name after " scheduled ".
  base::string16 name;
  base::string16 description;
  // Run as SYSTEM.
  bool system_task = false;
  // 0 means no limit in the 1.0 form.
  int execution_time_limit_seconds = 0;
  int kind = kRunOnce;
  bool add_logon_trigger = false;
  bool run_only_if_network_available = false;
};

class TaskScheduler {
 public:
  virtual ~TaskScheduler() {}

  virtual bool Connect() = 0;
  virtual bool CreateTask(const ScheduledTaskInfo& info) = 0;
  // Deletes enabled tasks of this system whose program no longer exists.
  virtual void RemoveOrphanTasks() = 0;
  virtual void DeleteTask(const base::string16& name) = 0;
  virtual void SetDailyInterval(const base::string16& name, int days) = 0;
  virtual void SetEnabled(const base::string16& name, bool enabled) = 0;
  virtual bool RunTask(const base::string16& name,
                       const std::vector<base::string16>& arguments) = 0;
  // The 1.0 form gives the work item's status HRESULT (SCHED_S_*), the 2.0
  // form the TASK_STATE.
  virtual bool GetStatus(const base::string16& name, int* status) = 0;
  // The null time on failure.
  virtual base::Time GetLastRunTime(const base::string16& name) = 0;
};

// The 1.0 form before Windows Vista, else the 2.0 form. The caller owns the
// result and calls Connect first.
std::unique_ptr<TaskScheduler> CreateTaskScheduler();
std::unique_ptr<TaskScheduler> CreateTaskSchedulerForVersion(
    base::win::Version version);

// The form of this Windows version, connected. When the 2.0 form does not
// connect (its service refuses), the 1.0 form, which later Windows versions
// keep, is tried. Null when none connects.
std::unique_ptr<TaskScheduler> ConnectTaskScheduler();

// Every form this Windows version offers that connects, its own form first:
// tasks are deleted through all of them, whichever form created them.
std::vector<std::unique_ptr<TaskScheduler>> ConnectAllTaskSchedulers();

// Product name + " scheduled " + |name|.
base::string16 GetTaskName(const base::string16& name);

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// Test seam of the test build only: while one lives, the factories above make each form through
// |factory|, which is told whether the 2.0 form is wanted.
class ScopedTaskSchedulerFactoryForTesting {
 public:
  using Factory = std::function<std::unique_ptr<TaskScheduler>(bool version2)>;

  explicit ScopedTaskSchedulerFactoryForTesting(Factory factory);
  ScopedTaskSchedulerFactoryForTesting(
      const ScopedTaskSchedulerFactoryForTesting&) = delete;
  ScopedTaskSchedulerFactoryForTesting& operator=(
      const ScopedTaskSchedulerFactoryForTesting&) = delete;
  ~ScopedTaskSchedulerFactoryForTesting();

  const Factory& factory() const { return factory_; }

 private:
  const Factory factory_;
  const ScopedTaskSchedulerFactoryForTesting* const previous_;
};

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_H_
