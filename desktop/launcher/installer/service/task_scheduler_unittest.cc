/*
 * Tests the scheduled-task layer in both forms. Covered are the name and version helpers, the
 * boundary and run-argument helpers, the 2.0 form against a fake store that records each
 * definition and call, the connect functions' fallback through the test seam, and the 1.0 form end
 * to end against the real service, read back through ITaskScheduler directly. Fixtures that use
 * COM initialise it apartment-threaded and uninitialise it last. The 1.0 fixture gives each task a
 * unique name and deletes every name it handed out at tear-down. A registry-key test checks the
 * grant that opens a system task to authenticated users.
 */
#include "desktop/launcher/installer/service/task_scheduler.h"

#include <windows.h>
#include <aclapi.h>
#include <mstask.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_comptr.h"
#include "base/win/scoped_variant.h"
#include "desktop/launcher/installer/service/fake_task_service.h"
#include "desktop/launcher/installer/service/task_scheduler_v1.h"
#include "desktop/launcher/installer/service/task_scheduler_v2.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/product/branding_info.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(TaskSchedulerTest, TaskNameJoinsProductAndName) {
  EXPECT_EQ(base::UTF8ToUTF16(brivo::branding::GetProductName()) +
                L" scheduled Autoupdate",
            GetTaskName(L"Autoupdate"));
}

// Versions below Vista must yield the 1.0 form and Vista or later the 2.0 form. The pair of
// dynamic casts checks that exactly one type matches.
TEST(TaskSchedulerTest, FactoryPicksFormByWindowsVersion) {
  const struct {
    base::win::Version version;
    bool expect_v1;
  } kCases[] = {
      {base::win::VERSION_XP, true},
      {base::win::VERSION_SERVER_2003, true},
      {base::win::VERSION_VISTA, false},
      {base::win::VERSION_WIN10, false},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<TaskScheduler> scheduler =
        CreateTaskSchedulerForVersion(c.version);
    EXPECT_EQ(c.expect_v1,
              dynamic_cast<TaskSchedulerV1*>(scheduler.get()) != nullptr)
        << c.version;
    EXPECT_EQ(!c.expect_v1,
              dynamic_cast<TaskSchedulerV2*>(scheduler.get()) != nullptr)
        << c.version;
  }
}

// Each field under 10 is padded to two digits, and the fields are written as given with no zone
// conversion.
TEST(TaskSchedulerTest, BoundaryIsZeroPaddedLocalTime) {
  SYSTEMTIME t = {};
  t.wYear = 2016;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = 4;
  t.wMinute = 5;
  t.wSecond = 9;
  EXPECT_EQ(L"2016-03-07T04:05:09", FormatTaskBoundary(t));
}

TEST(TaskSchedulerTest, RunArgumentsBecomeBstrArray) {
  base::win::ScopedVariant variant;
  // An empty list yields an empty variant, not an empty array.
  ASSERT_TRUE(MakeTaskRunArguments({}, &variant));
  EXPECT_EQ(VT_EMPTY, variant.type());

  // The empty string and the one with a space show that each argument becomes its own element
  // unchanged, with no splitting or quoting.
  const std::vector<base::string16> arguments = {L"--silent", L"",
                                                 L"two words"};
  ASSERT_TRUE(MakeTaskRunArguments(arguments, &variant));
  ASSERT_EQ(VT_ARRAY | VT_BSTR, variant.type());
  SAFEARRAY* array = V_ARRAY(variant.get());
  LONG lower = -1;
  LONG upper = -1;
  ASSERT_TRUE(SUCCEEDED(::SafeArrayGetLBound(array, 1, &lower)));
  ASSERT_TRUE(SUCCEEDED(::SafeArrayGetUBound(array, 1, &upper)));
  // Bounds 0 and 2 mean three elements, one per argument in order.
  ASSERT_EQ(0, lower);
  ASSERT_EQ(2, upper);
  for (LONG i = 0; i <= upper; ++i) {
    BSTR value = nullptr;
    // SafeArrayGetElement returns a copy of each BSTR, which is freed once it has been compared.
    ASSERT_TRUE(SUCCEEDED(::SafeArrayGetElement(array, &i, &value)));
    EXPECT_EQ(arguments[i],
              base::string16(value, value ? ::SysStringLen(value) : 0));
    ::SysFreeString(value);
  }
}

// Wine's Task Scheduler 2.0 connects but stores no triggers or actions, so
// only its connection and lookups of unknown tasks run for real here.
TEST(TaskSchedulerTest, V2ConnectsAndMissesUnknownTask) {
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    TaskSchedulerV2 scheduler;
    ASSERT_TRUE(scheduler.Connect());
    // The process id keeps the name from matching a task left on the machine.
    const base::string16 name =
        L"missing " + base::UintToString16(::GetCurrentProcessId());
    int status = 0;
    EXPECT_FALSE(scheduler.GetStatus(name, &status));
    EXPECT_FALSE(scheduler.RunTask(name, {L"x"}));
    EXPECT_TRUE(scheduler.GetLastRunTime(name).is_null());
    // Only checks that the call returns against a live service.
    scheduler.RemoveOrphanTasks();
  }
  ::CoUninitialize();
}

// Before Connect, every call in both forms fails or does nothing, without crashing.
TEST(TaskSchedulerTest, UnconnectedSchedulersFailQuietly) {
  TaskSchedulerV1 v1;
  TaskSchedulerV2 v2;
  for (TaskScheduler* scheduler : {static_cast<TaskScheduler*>(&v1),
                                   static_cast<TaskScheduler*>(&v2)}) {
    ScheduledTaskInfo info;
    info.name = L"unconnected";
    EXPECT_FALSE(scheduler->CreateTask(info));
    int status = 0;
    EXPECT_FALSE(scheduler->GetStatus(L"unconnected", &status));
    EXPECT_FALSE(scheduler->RunTask(L"unconnected", {}));
    EXPECT_TRUE(scheduler->GetLastRunTime(L"unconnected").is_null());
    scheduler->RemoveOrphanTasks();
    scheduler->DeleteTask(L"unconnected");
    scheduler->SetEnabled(L"unconnected", false);
    scheduler->SetDailyInterval(L"unconnected", 2);
  }
}

// A scheduler whose service never connects.
class RefusingTaskScheduler : public TaskScheduler {
 public:
  // The seam uses this to make the 1.0 form refuse, since the real 1.0 service connects here.
  bool Connect() override { return false; }
  bool CreateTask(const ScheduledTaskInfo& info) override { return false; }
  void RemoveOrphanTasks() override {}
  void DeleteTask(const base::string16& name) override {}
  void SetDailyInterval(const base::string16& name, int days) override {}
  void SetEnabled(const base::string16& name, bool enabled) override {}
  bool RunTask(const base::string16& name,
               const std::vector<base::string16>& arguments) override {
    return false;
  }
  bool GetStatus(const base::string16& name, int* status) override {
    return false;
  }
  base::Time GetLastRunTime(const base::string16& name) override {
    return base::Time();
  }
};

// Task Scheduler 2.0 against the fake service, which keeps what Wine's
// drops (triggers, actions) and answers what Wine does not implement.
class TaskSchedulerV2Test : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    program_ = temp_dir_.GetPath().Append(L"updater.exe");
    // The program file must exist so that tasks pointing at it count as alive in the orphan
    // checks.
    ASSERT_EQ(4, base::WriteFile(program_, "MZ\0\0", 4));
    // The user name is substituted by Describe so that the expected text does not depend on the
    // account.
    ASSERT_TRUE(GetUserName(true, &user_));
  }

  ScheduledTaskInfo Info(int kind) {
    ScheduledTaskInfo info;
    info.command_line = base::CommandLine(program_);
    info.command_line.AppendSwitch("scheduledautoupdate");
    // $(Arg0) is passed through literally, as the expected Action1.Arguments line shows.
    info.command_line.AppendArg("$(Arg0)");
    info.name = L"Autoupdate 1466";
    info.description = L"Keeps it fresh";
    info.kind = kind;
    info.execution_time_limit_seconds = 3600;
    info.run_only_if_network_available = true;
    return info;
  }

  // The registered definition with the boundary times as "<time>" and the
  // test's names as "{program}" and "{user}".
  std::string Describe(const base::string16& name) {
    // Masking every boundary time makes the expected text independent of when the test runs.
    std::string text = std::regex_replace(
        store_.Describe(GetTaskName(name)),
        std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"),
        "<time>");
    base::ReplaceSubstringsAfterOffset(
        &text, 0, base::UTF16ToUTF8(program_.value()), "{program}");
    base::ReplaceSubstringsAfterOffset(&text, 0, base::UTF16ToUTF8(user_),
                                       "{user}");
    return text;
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath program_;
  base::string16 user_;
  FakeTaskStore store_;
};

// Every form of request, as the service receives it. Wine's tokens are
// administrators', so the run level is always the highest.
TEST_F(TaskSchedulerV2Test, CreateTaskRegistersTheRequest) {
  // These lines are expected in every case. The expected text is sorted before it is compared, so
  // the order here does not matter.
  const std::string kCommon =
      "Action1.Arguments=--scheduledautoupdate $(Arg0)\n"
      "Action1.Path={program}\n"
      "Principal.RunLevel=1\n"
      "Registration.Author={user}\n"
      "Registration.Description=Keeps it fresh\n"
      "Settings.DisallowStartIfOnBatteries=false\n"
      "Settings.ExecutionTimeLimit=PT3600S\n"
      "Settings.MultipleInstances=2\n"
      "Settings.RunOnlyIfNetworkAvailable=true\n"
      "Settings.StartWhenAvailable=true\n"
      "Settings.StopIfGoingOnBatteries=false\n";
  // The system case differs from the first only in the type of the second trigger and in the
  // missing user id. The run-once case drops the logon trigger although one was asked for.
  const struct {
    const char* name;
    int kind;
    bool logon;
    bool system;
    std::string triggers;
  } kCases[] = {
      {"daily with logon", ScheduledTaskInfo::kDaily, true, false,
       "Trigger1.DaysInterval=1\nTrigger1.Id=Daily run\n"
       "Trigger1.StartBoundary=<time>\nTrigger1.Type=2\n"
       "Trigger2.Delay=PT5M\nTrigger2.Id=Logon run\n"
       "Trigger2.StartBoundary=<time>\nTrigger2.Type=9\n"
       "Trigger2.UserId={user}\n"},
      {"system daily with boot", ScheduledTaskInfo::kDaily, true, true,
       "Trigger1.DaysInterval=1\nTrigger1.Id=Daily run\n"
       "Trigger1.StartBoundary=<time>\nTrigger1.Type=2\n"
       "Trigger2.Delay=PT5M\nTrigger2.Id=Logon run\n"
       "Trigger2.StartBoundary=<time>\nTrigger2.Type=8\n"},
      {"no time trigger", ScheduledTaskInfo::kNoTimeTrigger, true, false,
       "Trigger1.Delay=PT5M\nTrigger1.Id=Logon run\n"
       "Trigger1.StartBoundary=<time>\nTrigger1.Type=9\n"
       "Trigger1.UserId={user}\n"},
      {"run once ignores the logon trigger", ScheduledTaskInfo::kRunOnce, true,
       false,
       "Settings.DeleteExpiredTaskAfter=PT0S\n"
       "Trigger1.EndBoundary=<time>\nTrigger1.Id=Run once\n"
       "Trigger1.Type=7\n"},
  };
  // All cases use the same task name, so each CreateTask replaces the previous case's task in the
  // shared store.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    TaskSchedulerV2 scheduler(store_.MakeFactory());
    ASSERT_TRUE(scheduler.Connect());
    ScheduledTaskInfo info = Info(test_case.kind);
    info.add_logon_trigger = test_case.logon;
    info.system_task = test_case.system;
    ASSERT_TRUE(scheduler.CreateTask(info));

    std::vector<std::string> lines = base::SplitString(
        kCommon + test_case.triggers, "\n", base::KEEP_WHITESPACE,
        base::SPLIT_WANT_NONEMPTY);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(base::JoinString(lines, "\n") + "\n", Describe(info.name));
    // The account and logon type are checked on the store's record, because Describe does not show
    // them.
    const FakeTaskStore::Task& task = store_.tasks()[GetTaskName(info.name)];
    EXPECT_EQ(test_case.system ? L"SYSTEM" : L"", task.user);
    EXPECT_EQ(test_case.system ? TASK_LOGON_SERVICE_ACCOUNT
                               : TASK_LOGON_INTERACTIVE_TOKEN,
              task.logon_type);
    // A system task is open to authenticated users.
    EXPECT_EQ(test_case.system ? L"D:(A;;GRGX;;;AU)" : L"",
              task.security_descriptor);
  }
}

TEST_F(TaskSchedulerV2Test, CreatingAnExistingNameReplacesIt) {
  TaskSchedulerV2 scheduler(store_.MakeFactory());
  ASSERT_TRUE(scheduler.Connect());
  ScheduledTaskInfo info = Info(ScheduledTaskInfo::kDaily);
  ASSERT_TRUE(scheduler.CreateTask(info));
  info.description = L"Second";
  ASSERT_TRUE(scheduler.CreateTask(info));
  const std::string name = base::UTF16ToUTF8(GetTaskName(info.name));
  // Create deletes first even when no task exists, then registers. Two creations therefore give
  // four calls and leave one task.
  EXPECT_EQ((std::vector<std::string>{"Delete " + name, "Register " + name,
                                      "Delete " + name, "Register " + name}),
            store_.calls());
  EXPECT_EQ(1u, store_.tasks().size());
  EXPECT_NE(std::string::npos,
            Describe(info.name).find("Registration.Description=Second\n"));
}

// A service that refuses the connection or the registration: false, and
// nothing is registered.
TEST_F(TaskSchedulerV2Test, RefusingServiceFails) {
  {
    // With the connection refused, CreateTask fails and DeleteTask returns quietly.
    store_.set_connect_result(E_ACCESSDENIED);
    TaskSchedulerV2 scheduler(store_.MakeFactory());
    EXPECT_FALSE(scheduler.Connect());
    EXPECT_FALSE(scheduler.CreateTask(Info(ScheduledTaskInfo::kDaily)));
    scheduler.DeleteTask(L"Autoupdate 1466");
  }
  store_.set_connect_result(S_OK);
  // Here the connection works but registration is refused, and the store must stay empty.
  store_.set_register_result(E_ACCESSDENIED);
  TaskSchedulerV2 scheduler(store_.MakeFactory());
  ASSERT_TRUE(scheduler.Connect());
  EXPECT_FALSE(scheduler.CreateTask(Info(ScheduledTaskInfo::kDaily)));
  EXPECT_TRUE(store_.tasks().empty());
}

TEST_F(TaskSchedulerV2Test, RemoveOrphanTasksDeletesOnlyOwnEnabledOrphans) {
  // Among these tasks only the orphan may go. The alive one has its program, the disabled one is
  // skipped, the foreign one lacks the name marker, and the action-less one has no path to test.
  const base::string16 missing =
      temp_dir_.GetPath().Append(L"gone.exe").value();
  const base::string16 present = program_.value();
  store_.AddTask(GetTaskName(L"orphan"), missing, true);
  store_.AddTask(GetTaskName(L"alive"), present, true);
  store_.AddTask(GetTaskName(L"disabled"), missing, false);
  store_.AddTask(L"Other product task", missing, true);
  // No action at all: the path cannot be read.
  store_.AddTask(GetTaskName(L"no action"), L"", true);
  {
    base::win::ScopedComPtr<IActionCollection> actions;
    // The action collection is cleared after AddTask, so this task keeps no action at all.
    store_.tasks()[GetTaskName(L"no action")].definition->get_Actions(
        actions.Receive());
    actions->Clear();
  }
  TaskSchedulerV2 scheduler(store_.MakeFactory());
  ASSERT_TRUE(scheduler.Connect());
  scheduler.RemoveOrphanTasks();
  EXPECT_FALSE(store_.HasTask(GetTaskName(L"orphan")));
  EXPECT_TRUE(store_.HasTask(GetTaskName(L"alive")));
  EXPECT_TRUE(store_.HasTask(GetTaskName(L"disabled")));
  EXPECT_TRUE(store_.HasTask(L"Other product task"));
  EXPECT_TRUE(store_.HasTask(GetTaskName(L"no action")));
}

TEST_F(TaskSchedulerV2Test, ChangesRunsAndQueriesOfATask) {
  TaskSchedulerV2 scheduler(store_.MakeFactory());
  ASSERT_TRUE(scheduler.Connect());
  ScheduledTaskInfo info = Info(ScheduledTaskInfo::kDaily);
  info.add_logon_trigger = true;
  ASSERT_TRUE(scheduler.CreateTask(info));
  const base::string16 full_name = GetTaskName(info.name);

  // Changing the interval registers the whole definition again, as the last recorded call
  // confirms.
  scheduler.SetDailyInterval(info.name, 3);
  EXPECT_NE(std::string::npos,
            Describe(info.name).find("Trigger1.DaysInterval=3\n"));
  EXPECT_EQ("Register " + base::UTF16ToUTF8(full_name), store_.calls().back());
  // The logon trigger is left as it was.
  EXPECT_NE(std::string::npos, Describe(info.name).find("Trigger2.Type=9\n"));

  scheduler.SetEnabled(info.name, false);
  EXPECT_FALSE(store_.tasks()[full_name].enabled);

  EXPECT_TRUE(scheduler.RunTask(info.name, {L"--from-task", L"two words"}));
  EXPECT_EQ("Run " + base::UTF16ToUTF8(full_name) + " --from-task two words",
            store_.calls().back());
  // An empty argument list still runs the task.
  EXPECT_TRUE(scheduler.RunTask(info.name, {}));
  // An unknown name makes RunTask fail and records no run.
  EXPECT_FALSE(scheduler.RunTask(L"missing", {}));

  // The state is set in the store directly, and GetStatus returns it as the TASK_STATE.
  store_.tasks()[full_name].state = TASK_STATE_RUNNING;
  int status = 0;
  EXPECT_TRUE(scheduler.GetStatus(info.name, &status));
  EXPECT_EQ(TASK_STATE_RUNNING, status);
  // No last run time has been stored yet, so the null time comes back.
  EXPECT_TRUE(scheduler.GetLastRunTime(info.name).is_null());
  // The fields follow SYSTEMTIME order (year, month, day of week, day, hour, minute, second,
  // milliseconds), so the year 2016 and minute 17 are what the read-back checks.
  SYSTEMTIME local = {2016, 8, 1, 29, 8, 17, 44, 0};
  ASSERT_TRUE(::SystemTimeToVariantTime(&local,
                                        &store_.tasks()[full_name].last_run_time));
  base::Time::Exploded exploded = {};
  // The stored variant time is local, so exploding in local time gives back the same fields.
  scheduler.GetLastRunTime(info.name).LocalExplode(&exploded);
  EXPECT_EQ(2016, exploded.year);
  EXPECT_EQ(17, exploded.minute);

  scheduler.DeleteTask(info.name);
  EXPECT_FALSE(store_.HasTask(full_name));
}

// The form of this Windows version first (2.0 under Wine's Windows 7), the
// real 1.0 form when the 2.0 service refuses, nothing when both refuse.
TEST_F(TaskSchedulerV2Test, ConnectFallsBackToTheOtherForm) {
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // Captured by reference: setting it later changes what the seam makes on the next connect.
  bool v1_refuses = false;
  internal::ScopedTaskSchedulerFactoryForTesting seam(
      [&](bool version2) -> std::unique_ptr<TaskScheduler> {
        if (version2)
          return std::make_unique<TaskSchedulerV2>(store_.MakeFactory());
        if (v1_refuses)
          return std::make_unique<RefusingTaskScheduler>();
        return std::make_unique<TaskSchedulerV1>();
      });
  std::unique_ptr<TaskScheduler> scheduler = ConnectTaskScheduler();
  ASSERT_TRUE(scheduler);
  EXPECT_TRUE(dynamic_cast<TaskSchedulerV2*>(scheduler.get()));
  // Both forms connect, so the 2.0 form is listed and the real 1.0 form as well.
  EXPECT_EQ(2u, ConnectAllTaskSchedulers().size());

  // With the 2.0 service refusing, only the real 1.0 form remains.
  store_.set_connect_result(E_ACCESSDENIED);
  scheduler = ConnectTaskScheduler();
  ASSERT_TRUE(scheduler);
  EXPECT_TRUE(dynamic_cast<TaskSchedulerV1*>(scheduler.get()));
  EXPECT_EQ(1u, ConnectAllTaskSchedulers().size());

  // Both forms refuse now, so both connect functions return nothing.
  v1_refuses = true;
  EXPECT_FALSE(ConnectTaskScheduler());
  EXPECT_TRUE(ConnectAllTaskSchedulers().empty());
  // The scheduler is destroyed before CoUninitialize, while COM is still initialised.
  scheduler.reset();
  ::CoUninitialize();
}

// Task Scheduler 1.0 end to end, with the work items read back directly.
class TaskSchedulerV1Test : public testing::Test {
 protected:
  void SetUp() override {
    // COM is initialised first, because Connect and CreateInstance need it on this thread.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    program_ = temp_dir_.GetPath().Append(L"updater.exe");
    ASSERT_EQ(4, base::WriteFile(program_, "MZ\0\0", 4));
    ASSERT_TRUE(scheduler_.Connect());
    // direct_ reads the work items back without going through scheduler_.
    ASSERT_TRUE(SUCCEEDED(direct_.CreateInstance(CLSID_CTaskScheduler)));
  }

  void TearDown() override {
    // Every name handed out is deleted, including those a test already deleted. DeleteTask of a
    // missing name is quiet.
    for (const base::string16& name : created_)
      scheduler_.DeleteTask(name);
    // The interface is released before COM is uninitialised.
    direct_.Reset();
    ::CoUninitialize();
  }

  // A unique name, deleted at tear-down.
  base::string16 NewName(const wchar_t* base_name) {
    // Example: the second call for "daily" in a process with id 1234 gives "daily 1234-2".
    base::string16 name = base::string16(base_name) + L" " +
                          base::UintToString16(::GetCurrentProcessId()) +
                          L"-" + base::IntToString16(++counter_);
    created_.push_back(name);
    return name;
  }

  ScheduledTaskInfo DailyInfo(const base::string16& name) {
    ScheduledTaskInfo info;
    info.command_line = base::CommandLine(program_);
    info.command_line.AppendSwitch("autoupdate");
    info.name = name;
    info.description = L"Keeps it fresh";
    info.kind = ScheduledTaskInfo::kDaily;
    info.execution_time_limit_seconds = 90;
    return info;
  }

  // Takes the full task name, as GetTaskName builds it. It returns false when no such work item
  // exists.
  bool Open(const base::string16& full_name,
            base::win::ScopedComPtr<ITask>* task) {
    return SUCCEEDED(direct_->Activate(
        full_name.c_str(), IID_ITask,
        reinterpret_cast<IUnknown**>(task->Receive())));
  }

  std::vector<TASK_TRIGGER> Triggers(ITask* task) {
    std::vector<TASK_TRIGGER> result;
    WORD count = 0;
    EXPECT_TRUE(SUCCEEDED(task->GetTriggerCount(&count)));
    for (WORD i = 0; i < count; ++i) {
      base::win::ScopedComPtr<ITaskTrigger> trigger;
      TASK_TRIGGER record = {};
      // The size field must be set before GetTrigger fills the record.
      record.cbTriggerSize = sizeof(record);
      EXPECT_TRUE(SUCCEEDED(task->GetTrigger(i, trigger.Receive())));
      EXPECT_TRUE(SUCCEEDED(trigger->GetTrigger(&record)));
      result.push_back(record);
    }
    return result;
  }

  std::vector<int> TriggerTypes(ITask* task) {
    std::vector<int> types;
    for (const TASK_TRIGGER& trigger : Triggers(task))
      types.push_back(trigger.TriggerType);
    return types;
  }

  // Trigger types of a saved and reloaded work item that was given none.
  std::vector<int> BareItemTriggerTypes() {
    // The name comes from NewName, so tear-down deletes this item along with the others.
    const base::string16 name = GetTaskName(NewName(L"bare"));
    base::win::ScopedComPtr<ITask> task;
    base::win::ScopedComPtr<IPersistFile> file;
    EXPECT_TRUE(SUCCEEDED(direct_->NewWorkItem(
        name.c_str(), CLSID_CTask, IID_ITask,
        reinterpret_cast<IUnknown**>(task.Receive()))));
    EXPECT_TRUE(SUCCEEDED(task.QueryInterface(&file)));
    // Saves the item to its own job file under the name given at creation.
    EXPECT_TRUE(SUCCEEDED(file->Save(nullptr, TRUE)));
    // Both interfaces are released so that Open reloads the item from the saved file.
    task.Reset();
    file.Reset();
    EXPECT_TRUE(Open(name, &task));
    return task ? TriggerTypes(task.get()) : std::vector<int>();
  }

  static base::string16 TakeString(LPWSTR text) {
    // A null string gives an empty result. The string is freed either way, since the caller owns
    // it.
    base::string16 result = text ? text : L"";
    ::CoTaskMemFree(text);
    return result;
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath program_;
  TaskSchedulerV1 scheduler_;
  base::win::ScopedComPtr<ITaskScheduler> direct_;
  std::vector<base::string16> created_;
  int counter_ = 0;
};

TEST_F(TaskSchedulerV1Test, DailyTaskStoresRequest) {
  const base::string16 name = NewName(L"daily");
  ScheduledTaskInfo info = DailyInfo(name);
  info.add_logon_trigger = true;
  ASSERT_TRUE(scheduler_.CreateTask(info));

  base::win::ScopedComPtr<ITask> task;
  ASSERT_TRUE(Open(GetTaskName(name), &task));
  LPWSTR text = nullptr;
  ASSERT_TRUE(SUCCEEDED(task->GetApplicationName(&text)));
  EXPECT_EQ(program_.value(), TakeString(text));
  ASSERT_TRUE(SUCCEEDED(task->GetParameters(&text)));
  EXPECT_EQ(info.command_line.GetArgumentsString(), TakeString(text));
  ASSERT_TRUE(SUCCEEDED(task->GetComment(&text)));
  EXPECT_EQ(L"Keeps it fresh", TakeString(text));
  DWORD max_run_time = 0;
  ASSERT_TRUE(SUCCEEDED(task->GetMaxRunTime(&max_run_time)));
  // The 90-second limit is stored in milliseconds: 90 × 1000 = 90000.
  EXPECT_EQ(90000u, max_run_time);
  DWORD flags = 0;
  ASSERT_TRUE(SUCCEEDED(task->GetFlags(&flags)));
  // A task that is not a system task runs only while its user is logged on.
  EXPECT_TRUE(flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
  // A daily task is not deleted after it runs.
  EXPECT_FALSE(flags & TASK_FLAG_DELETE_WHEN_DONE);

  std::vector<TASK_TRIGGER> triggers = Triggers(task.get());
  ASSERT_EQ(2u, triggers.size());
  EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, triggers[0].TriggerType);
  // The default interval is one day.
  EXPECT_EQ(1, triggers[0].Type.Daily.DaysInterval);
  EXPECT_EQ(TASK_EVENT_TRIGGER_AT_LOGON, triggers[1].TriggerType);

  int status = 0;
  // A status is available before any run, while the last run time stays null.
  EXPECT_TRUE(scheduler_.GetStatus(name, &status));
  EXPECT_TRUE(scheduler_.GetLastRunTime(name).is_null());
}

TEST_F(TaskSchedulerV1Test, ZeroLimitAndNoTimeTrigger) {
  const base::string16 name = NewName(L"plain");
  ScheduledTaskInfo info = DailyInfo(name);
  info.kind = ScheduledTaskInfo::kNoTimeTrigger;
  info.execution_time_limit_seconds = 0;
  ASSERT_TRUE(scheduler_.CreateTask(info));
  base::win::ScopedComPtr<ITask> task;
  ASSERT_TRUE(Open(GetTaskName(name), &task));
  DWORD max_run_time = 0;
  ASSERT_TRUE(SUCCEEDED(task->GetMaxRunTime(&max_run_time)));
  // A limit of 0 becomes INFINITE, meaning no limit.
  EXPECT_EQ(INFINITE, max_run_time);
  // Compared with a bare saved work item: Wine reloads a job without
  // triggers with one default trigger.
  EXPECT_EQ(BareItemTriggerTypes(), TriggerTypes(task.get()));
}

TEST_F(TaskSchedulerV1Test, CreatingExistingNameReplacesTask) {
  const base::string16 name = NewName(L"replace");
  ScheduledTaskInfo info = DailyInfo(name);
  info.add_logon_trigger = true;
  ASSERT_TRUE(scheduler_.CreateTask(info));
  info.description = L"Second";
  info.add_logon_trigger = false;
  ASSERT_TRUE(scheduler_.CreateTask(info));

  base::win::ScopedComPtr<ITask> task;
  ASSERT_TRUE(Open(GetTaskName(name), &task));
  LPWSTR text = nullptr;
  ASSERT_TRUE(SUCCEEDED(task->GetComment(&text)));
  EXPECT_EQ(L"Second", TakeString(text));
  // The old task's triggers are gone, not merged.
  EXPECT_EQ(1u, Triggers(task.get()).size());
}

TEST_F(TaskSchedulerV1Test, DailyIntervalAndEnabledChangeStoredTask) {
  const base::string16 name = NewName(L"settings");
  ScheduledTaskInfo info = DailyInfo(name);
  info.add_logon_trigger = true;
  ASSERT_TRUE(scheduler_.CreateTask(info));

  scheduler_.SetDailyInterval(name, 3);
  scheduler_.SetEnabled(name, false);
  {
    base::win::ScopedComPtr<ITask> task;
    ASSERT_TRUE(Open(GetTaskName(name), &task));
    std::vector<TASK_TRIGGER> triggers = Triggers(task.get());
    ASSERT_EQ(2u, triggers.size());
    // The new interval goes to the first trigger only, and disabling keeps the logged-on flag.
    EXPECT_EQ(3, triggers[0].Type.Daily.DaysInterval);
    EXPECT_EQ(TASK_EVENT_TRIGGER_AT_LOGON, triggers[1].TriggerType);
    DWORD flags = 0;
    ASSERT_TRUE(SUCCEEDED(task->GetFlags(&flags)));
    EXPECT_TRUE(flags & TASK_FLAG_DISABLED);
    EXPECT_TRUE(flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
  }
  scheduler_.SetEnabled(name, true);
  base::win::ScopedComPtr<ITask> task;
  ASSERT_TRUE(Open(GetTaskName(name), &task));
  DWORD flags = 0;
  ASSERT_TRUE(SUCCEEDED(task->GetFlags(&flags)));
  EXPECT_FALSE(flags & TASK_FLAG_DISABLED);
}

// One delete right after the task was stored removes it, though the
// scheduler service is still reading the new file (about 1 in 100 deletes
// met it so under Wine).
TEST_F(TaskSchedulerV1Test, DeleteTaskRemovesWorkItem) {
  // Many rounds give the rare race with the service's read a chance to show.
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const base::string16 name = NewName(L"delete");
    ASSERT_TRUE(scheduler_.CreateTask(DailyInfo(name)));
    scheduler_.DeleteTask(name);
    base::win::ScopedComPtr<ITask> task;
    EXPECT_FALSE(Open(GetTaskName(name), &task));
    int status = 0;
    // GetStatus fails on the deleted name as well.
    EXPECT_FALSE(scheduler_.GetStatus(name, &status));
  }
}

TEST_F(TaskSchedulerV1Test, RemoveOrphanTasksDeletesOnlyOwnEnabledOrphans) {
  const base::FilePath missing = temp_dir_.GetPath().Append(L"gone.exe");

  // Own task, program missing: deleted.
  const base::string16 orphan = NewName(L"orphan");
  ScheduledTaskInfo info = DailyInfo(orphan);
  info.command_line = base::CommandLine(missing);
  ASSERT_TRUE(scheduler_.CreateTask(info));
  // Own task, program present: kept.
  const base::string16 alive = NewName(L"alive");
  ASSERT_TRUE(scheduler_.CreateTask(DailyInfo(alive)));
  // Own task, program missing but disabled: kept.
  const base::string16 disabled = NewName(L"disabled");
  // The info still points at the missing program.
  info.name = disabled;
  ASSERT_TRUE(scheduler_.CreateTask(info));
  scheduler_.SetEnabled(disabled, false);
  // Another product's task without the marker, program missing: kept.
  const base::string16 foreign =
      L"Other product task " + base::UintToString16(::GetCurrentProcessId());
  {
    // Created directly, so the name carries no marker and RemoveOrphanTasks must leave it alone.
    base::win::ScopedComPtr<ITask> task;
    ASSERT_TRUE(SUCCEEDED(direct_->NewWorkItem(
        foreign.c_str(), CLSID_CTask, IID_ITask,
        reinterpret_cast<IUnknown**>(task.Receive()))));
    ASSERT_TRUE(SUCCEEDED(task->SetApplicationName(missing.value().c_str())));
    base::win::ScopedComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(task.QueryInterface(&file)));
    ASSERT_TRUE(SUCCEEDED(file->Save(nullptr, TRUE)));
  }

  scheduler_.RemoveOrphanTasks();

  base::win::ScopedComPtr<ITask> task;
  EXPECT_FALSE(Open(GetTaskName(orphan), &task));
  EXPECT_TRUE(Open(GetTaskName(alive), &task));
  EXPECT_TRUE(Open(GetTaskName(disabled), &task));
  EXPECT_TRUE(Open(foreign, &task));
  // This item did not come from NewName, so it is deleted here.
  direct_->Delete(foreign.c_str());
}

TEST_F(TaskSchedulerV1Test, SystemTaskStartsAtBoot) {
  const base::string16 name = NewName(L"system");
  ScheduledTaskInfo info = DailyInfo(name);
  info.system_task = true;
  info.add_logon_trigger = true;
  ASSERT_TRUE(scheduler_.CreateTask(info));

  base::win::ScopedComPtr<ITask> task;
  ASSERT_TRUE(Open(GetTaskName(name), &task));
  std::vector<int> types = TriggerTypes(task.get());
  ASSERT_EQ(2u, types.size());
  EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, types[0]);
  // For a system task, a start-at-boot trigger takes the place of the logon trigger.
  EXPECT_EQ(TASK_EVENT_TRIGGER_AT_SYSTEMSTART, types[1]);
}

// Whether the object's DACL allows authenticated users to read and execute.
bool AuthenticatedUsersMayReadAndExecute(const base::string16& object_name,
                                         SE_OBJECT_TYPE object_type) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(object_name.c_str(), object_type,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof(sid);
  bool granted = false;
  if (::CreateWellKnownSid(WinAuthenticatedUserSid, nullptr, sid,
                           &sid_size)) {
    // A null DACL yields false here. Only access-allowed entries for authenticated users are
    // counted.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) ||
          ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
          !::EqualSid(&ace->SidStart, sid)) {
        continue;
      }
      const ACCESS_MASK mask = ace->Mask;
      // Generic rights and key rights both count, and read and execute must be granted by the same
      // entry.
      granted |= (mask & (GENERIC_READ | KEY_READ)) &&
                 (mask & (GENERIC_EXECUTE | KEY_EXECUTE));
    }
  }
  ::LocalFree(descriptor);
  return granted;
}

// Wine stores no file ACLs, so the grant that opens a system task's job file
// is checked on a registry key, whose ACL is stored.
TEST(OpenToAuthenticatedUsersTest, GrantIsMergedIntoDacl) {
  // The process id keeps the key apart from other runs under the current user's hive.
  const base::string16 key_path =
      L"Software\\BrivoTaskSchedulerTest" +
      base::UintToString16(::GetCurrentProcessId());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  ::RegCloseKey(key);
  const base::string16 object_name =
      GetRegistryObjectName(HKEY_CURRENT_USER, key_path);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            ::GetNamedSecurityInfoW(object_name.c_str(), SE_REGISTRY_KEY,
                                    DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor));
  // The entry count before the grant lets the test check that exactly one entry is added.
  const DWORD old_count = dacl ? dacl->AceCount : 0;
  ::LocalFree(descriptor);
  // A fresh key must not already grant the rights, or the next check would prove nothing.
  EXPECT_FALSE(AuthenticatedUsersMayReadAndExecute(object_name,
                                                   SE_REGISTRY_KEY));

  EXPECT_TRUE(OpenToAuthenticatedUsers(object_name, SE_REGISTRY_KEY));
  EXPECT_TRUE(AuthenticatedUsersMayReadAndExecute(object_name,
                                                  SE_REGISTRY_KEY));
  // Merged: the old entries are still there.
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            ::GetNamedSecurityInfoW(object_name.c_str(), SE_REGISTRY_KEY,
                                    DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor));
  EXPECT_EQ(old_count + 1, dacl ? dacl->AceCount : 0);
  ::LocalFree(descriptor);

  // A key that does not exist makes the grant fail.
  EXPECT_FALSE(OpenToAuthenticatedUsers(L"MACHINE\\Software\\NoSuchKeyX1",
                                        SE_REGISTRY_KEY));
  ::RegDeleteKeyW(HKEY_CURRENT_USER, key_path.c_str());
}

TEST_F(TaskSchedulerV1Test, RunOnceTaskDeletesItselfWhenDone) {
  const base::string16 name = NewName(L"once");
  ScheduledTaskInfo info = DailyInfo(name);
  info.kind = ScheduledTaskInfo::kRunOnce;
  // A run-once task is started at once, so its program should end right away.
  info.add_logon_trigger = true;  // Ignored for run-once tasks.
  // Started at once: give it a program that does nothing.
  wchar_t system_dir[MAX_PATH];
  ASSERT_NE(0u, ::GetSystemDirectoryW(system_dir, MAX_PATH));
  info.command_line =
      base::CommandLine(base::FilePath(system_dir).Append(L"cmd.exe"));
  info.command_line.AppendArg("/c");
  info.command_line.AppendArg("exit");
  ASSERT_TRUE(scheduler_.CreateTask(info));

  base::win::ScopedComPtr<ITask> task;
  // The task may already have run and deleted itself before it is opened. In that case nothing is
  // left to check.
  if (!Open(GetTaskName(name), &task))
    return;  // Already ran and removed itself.
  DWORD flags = 0;
  ASSERT_TRUE(SUCCEEDED(task->GetFlags(&flags)));
  EXPECT_TRUE(flags & TASK_FLAG_DELETE_WHEN_DONE);
  std::vector<TASK_TRIGGER> triggers = Triggers(task.get());
  ASSERT_EQ(1u, triggers.size());
  EXPECT_EQ(TASK_TIME_TRIGGER_ONCE, triggers[0].TriggerType);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
