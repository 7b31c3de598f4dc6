// Scheduled tasks through Task Scheduler 1.0 (ITaskScheduler, .job work
// items), used before Windows Vista.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V1_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V1_H_

#include <windows.h>
#include <aclapi.h>
#include <mstask.h>

#include "base/win/scoped_comptr.h"

// mstask.h declares no interface ids for __uuidof.
__CRT_UUID_DECL(ITaskScheduler, 0x148bd527, 0xa2ab, 0x11ce, 0xb1, 0x1f, 0x00,
                0xaa, 0x00, 0x53, 0x05, 0x03)
__CRT_UUID_DECL(ITask, 0x148bd524, 0xa2ab, 0x11ce, 0xb1, 0x1f, 0x00, 0xaa,
                0x00, 0x53, 0x05, 0x03)
#include "desktop/launcher/installer/service/task_scheduler.h"

namespace brivo {
namespace installer {

class TaskSchedulerV1 : public TaskScheduler {
 public:
  TaskSchedulerV1();
  TaskSchedulerV1(const TaskSchedulerV1&) = delete;
  TaskSchedulerV1& operator=(const TaskSchedulerV1&) = delete;
  ~TaskSchedulerV1() override;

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
  // Activates the work item of the full task name.
  bool Activate(const base::string16& task_name,
                base::win::ScopedComPtr<ITask>* task);
  static bool Save(ITask* task);

  base::win::ScopedComPtr<ITaskScheduler> scheduler_;
};

// Grants authenticated users (S-1-5-11) GENERIC_READ | GENERIC_EXECUTE on
// the object, without inheritance, merged into its DACL.
bool OpenToAuthenticatedUsers(const base::string16& object_name,
                              SE_OBJECT_TYPE object_type);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V1_H_
