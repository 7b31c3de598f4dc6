// Scheduled tasks through Task Scheduler 2.0 (ITaskService, the root task
// folder), used on Windows Vista and later.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V2_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V2_H_

#include <windows.h>
#include <taskschd.h>

#include "base/win/scoped_comptr.h"
#include "base/win/scoped_variant.h"
#include "desktop/launcher/installer/service/task_scheduler.h"

namespace brivo {
namespace installer {

class TaskSchedulerV2 : public TaskScheduler {
 public:
  TaskSchedulerV2();
  TaskSchedulerV2(const TaskSchedulerV2&) = delete;
  TaskSchedulerV2& operator=(const TaskSchedulerV2&) = delete;
  ~TaskSchedulerV2() override;

  bool Connect() override;
  bool CreateTask(const ScheduledTaskInfo& info) override;
  void RemoveOrphanTasks() override;
  void DeleteTask(const base::string16& name) override;
  void SetDailyInterval(const base::string16& name, int days) override;
  void SetEnabled(const base::string16& name, bool enabled) override;
  bool RunTask(const base::string16& name,
               const std::vector<base::string16>& arguments) override;
  bool GetStatus(const base::string16& name, int* status) override;
  base::Time GetLastRunTime(const base::string16& name) override;

 private:
  bool GetRegisteredTask(const base::string16& name,
                         base::win::ScopedComPtr<IRegisteredTask>* task);
  bool FillDefinition(const ScheduledTaskInfo& info,
                      const base::string16& user_name,
                      ITaskDefinition* definition);

  base::win::ScopedComPtr<ITaskService> service_;
  base::win::ScopedComPtr<ITaskFolder> root_folder_;
};

// Local time as "%02d-%02d-%02dT%02d:%02d:%02d", the trigger boundary form.
base::string16 FormatTaskBoundary(const SYSTEMTIME& local_time);

// The arguments of IRegisteredTask::Run: empty for no arguments, else a
// SAFEARRAY of BSTRs, one per argument.
bool MakeTaskRunArguments(const std::vector<base::string16>& arguments,
                          base::win::ScopedVariant* variant);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V2_H_
