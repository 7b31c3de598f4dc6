// Test double of Task Scheduler 2.0's service (ITaskService and the
// objects it hands out). Wine's service drops a task's triggers and actions
// and lacks several calls, so tests of TaskSchedulerV2 run against this one:
// it keeps the registered tasks in memory and describes each definition as
// text, one "Object.Property=value" line per property the code set.
//
//   FakeTaskStore store;
//   TaskSchedulerV2 scheduler(store.MakeFactory());
//   scheduler.Connect();
//   scheduler.CreateTask(info);
//   EXPECT_EQ(expected, store.Describe(GetTaskName(info.name)));
//
// Used on one thread; the store must outlive the objects made from it.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_FAKE_TASK_SERVICE_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_FAKE_TASK_SERVICE_H_

#include <windows.h>
#include <taskschd.h>

#include <map>
#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/win/scoped_comptr.h"
#include "desktop/launcher/installer/service/task_scheduler_v2.h"

namespace brivo {
namespace installer {

class FakeTaskStore {
 public:
  struct Task {
    base::win::ScopedComPtr<ITaskDefinition> definition;
    // The account and logon type the task was registered with.
    base::string16 user;
    int logon_type = 0;
    base::string16 security_descriptor;
    bool enabled = true;
    TASK_STATE state = TASK_STATE_READY;
    DATE last_run_time = 0;
    // The definition as it was registered (see Describe).
    std::string description;
  };

  FakeTaskStore();
  FakeTaskStore(const FakeTaskStore&) = delete;
  FakeTaskStore& operator=(const FakeTaskStore&) = delete;
  ~FakeTaskStore();

  // What TaskSchedulerV2 connects to: a new service of this store.
  TaskSchedulerV2::ServiceFactory MakeFactory();

  // Results the service gives instead of succeeding.
  void set_connect_result(HRESULT result) { connect_result_ = result; }
  void set_register_result(HRESULT result) { register_result_ = result; }

  // A task of the root folder whose single exec action runs |program|, as
  // another installation or product left it.
  void AddTask(const base::string16& name,
               const base::string16& program,
               bool enabled);

  // The tasks by full name.
  std::map<base::string16, Task>& tasks() { return tasks_; }
  bool HasTask(const base::string16& name) const;
  // The registered definition as sorted lines "Object.Property=value";
  // triggers and actions are numbered from 1 ("Trigger1.Id=Daily run").
  // Empty when there is no such task.
  std::string Describe(const base::string16& name) const;
  // The calls of note, in order: "Delete <name>", "Register <name>",
  // "Run <name> <arguments...>".
  const std::vector<std::string>& calls() const { return calls_; }

  // For the fake objects.
  HRESULT connect_result() const { return connect_result_; }
  HRESULT register_result() const { return register_result_; }
  void Record(const std::string& call) { calls_.push_back(call); }

 private:
  HRESULT connect_result_ = S_OK;
  HRESULT register_result_ = S_OK;
  std::map<base::string16, Task> tasks_;
  std::vector<std::string> calls_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_FAKE_TASK_SERVICE_H_
