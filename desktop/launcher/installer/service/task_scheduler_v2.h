// Scheduled tasks through Task Scheduler 2.0 (ITaskService, the root task
// folder), used on Windows Vista and later.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V2_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TASK_SCHEDULER_V2_H_

#include <windows.h>
#include <taskschd.h>

#include <functional>

#include "base/win/scoped_comptr.h"
#include "base/win/scoped_variant.h"
#include "desktop/launcher/installer/service/task_scheduler.h"

// Trigger interfaces that the mingw headers lack.
MIDL_INTERFACE("72dade38-fae4-4b3e-baf4-5d009af02b1c")
ILogonTriggerDecl : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
__CRT_UUID_DECL(ILogonTriggerDecl, 0x72dade38, 0xfae4, 0x4b3e, 0xba, 0xf4,
                0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c)

MIDL_INTERFACE("2a9c35da-d357-41f4-bbc1-207ac1b1f3cb")
IBootTriggerDecl : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
};
__CRT_UUID_DECL(IBootTriggerDecl, 0x2a9c35da, 0xd357, 0x41f4, 0xbb, 0xc1,
                0x20, 0x7a, 0xc1, 0xb1, 0xf3, 0xcb)

namespace brivo {
namespace installer {

class TaskSchedulerV2 : public TaskScheduler {
 public:
  // Makes the service that Connect connects to.
  using ServiceFactory = std::function<HRESULT(ITaskService** service)>;

  // The system's service.
  TaskSchedulerV2();
  explicit TaskSchedulerV2(ServiceFactory service_factory);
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

  const ServiceFactory service_factory_;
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
