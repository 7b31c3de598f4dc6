/*
 * Manages the installer's Windows work items through the version 1 Task Scheduler COM interface,
 * held in scheduler_. Connect must succeed first: every other method reaches the service through
 * Activate or scheduler_, and a disconnected instance returns false or does nothing. CreateTask
 * builds a work item from ScheduledTaskInfo, adds its triggers, saves it, and then either runs it
 * or widens access to its job file. The other methods reopen a saved item by its GetTaskName name
 * to change, run, query or delete it, and RemoveOrphanTasks deletes marked items whose program
 * file is gone.
 */
#include "desktop/launcher/installer/service/task_scheduler_v1.h"

#include <aclapi.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

// The scheduler service reads a work item's file for a moment after it was
// saved; a delete meanwhile fails with a sharing violation and is tried
// again, for at most about a second.
constexpr int kDeleteAttempts = 20;
constexpr DWORD kDeleteRetryMs = 50;

// A sharing violation is retried after each 50 ms sleep until the 20th attempt, so the wait is 19
// sleeps, about 950 ms. Any other result ends the loop at once. A missing item counts as done
// without a warning, so callers can delete names that may not exist.
void DeleteWorkItem(ITaskScheduler* scheduler, const base::string16& name) {
  for (int attempt = 1;; ++attempt) {
    const HRESULT result = scheduler->Delete(name.c_str());
    if (result != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) ||
        attempt == kDeleteAttempts) {
      if (FAILED(result) &&
          result != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        LOG(WARNING) << "Could not delete the scheduled task " << name
                     << ": 0x" << std::hex << result;
      }
      return;
    }
    ::Sleep(kDeleteRetryMs);
  }
}

// Fills the start date and time of |trigger| from the local |time|.
void SetTriggerStart(const SYSTEMTIME& time, TASK_TRIGGER* trigger) {
  trigger->wBeginYear = time.wYear;
  trigger->wBeginMonth = time.wMonth;
  trigger->wBeginDay = time.wDay;
  trigger->wStartHour = time.wHour;
  trigger->wStartMinute = time.wMinute;
}

// The trigger is copied because SetTrigger takes a non-const pointer. The new trigger's index is
// not used.
bool AddTrigger(ITask* task, const TASK_TRIGGER& trigger) {
  base::win::ScopedComPtr<ITaskTrigger> task_trigger;
  WORD index = 0;
  if (FAILED(task->CreateTrigger(&index, task_trigger.Receive())))
    return false;
  TASK_TRIGGER copy = trigger;
  return SUCCEEDED(task_trigger->SetTrigger(&copy));
}

// Local time |seconds_from_now| seconds from now.
SYSTEMTIME LocalTimeFromNow(int seconds_from_now) {
  SYSTEMTIME now_utc;
  ::GetSystemTime(&now_utc);
  FILETIME file_time;
  ::SystemTimeToFileTime(&now_utc, &file_time);
  ULARGE_INTEGER value;
  value.LowPart = file_time.dwLowDateTime;
  value.HighPart = file_time.dwHighDateTime;
  value.QuadPart += static_cast<ULONGLONG>(seconds_from_now) * 10000000ULL;
  file_time.dwLowDateTime = value.LowPart;
  file_time.dwHighDateTime = value.HighPart;
  SYSTEMTIME utc;
  ::FileTimeToSystemTime(&file_time, &utc);
  SYSTEMTIME local;
  ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return local;
}

}  // namespace

// Adds one grant of read and execute for the Authenticated Users group to the object's DACL and
// keeps the existing entries.
bool OpenToAuthenticatedUsers(const base::string16& object_name,
                              SE_OBJECT_TYPE object_type) {
  BYTE sid_buffer[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof(sid_buffer);
  if (!::CreateWellKnownSid(WinAuthenticatedUserSid, nullptr, sid_buffer,
                            &sid_size)) {
    return false;
  }
  // old_dacl points into descriptor, so it stays valid only until descriptor is freed at the end.
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(object_name.c_str(), object_type,
                              DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &old_dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  EXPLICIT_ACCESSW access = {};
  access.grfAccessPermissions = GENERIC_READ | GENERIC_EXECUTE;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid_buffer);
  PACL new_dacl = nullptr;
  // SetEntriesInAclW merges the new entry with old_dacl into a fresh ACL, which must be freed with
  // LocalFree.
  bool ok = ::SetEntriesInAclW(1, &access, old_dacl, &new_dacl) ==
            ERROR_SUCCESS;
  if (ok) {
    ok = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(object_name.c_str()),
                                 object_type,
                                 DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 new_dacl, nullptr) == ERROR_SUCCESS;
    ::LocalFree(new_dacl);
  }
  ::LocalFree(descriptor);
  return ok;
}

TaskSchedulerV1::TaskSchedulerV1() {}
TaskSchedulerV1::~TaskSchedulerV1() {}

bool TaskSchedulerV1::Connect() {
  return SUCCEEDED(scheduler_.CreateInstance(CLSID_CTaskScheduler));
}

bool TaskSchedulerV1::Activate(const base::string16& task_name,
                               base::win::ScopedComPtr<ITask>* task) {
  if (!scheduler_)
    return false;
  return SUCCEEDED(scheduler_->Activate(
      task_name.c_str(), IID_ITask,
      reinterpret_cast<IUnknown**>(task->Receive())));
}

// static
bool TaskSchedulerV1::Save(ITask* task) {
  // Goes through a holder so the caller's pointer can be queried for IPersistFile without giving
  // up the caller's reference. Passing nullptr saves to the item's current file.
  base::win::ScopedComPtr<ITask> holder(task);
  base::win::ScopedComPtr<IPersistFile> file;
  if (FAILED(holder.QueryInterface(&file)))
    return false;
  return SUCCEEDED(file->Save(nullptr, TRUE));
}

bool TaskSchedulerV1::CreateTask(const ScheduledTaskInfo& info) {
  if (!scheduler_)
    return false;
  const base::string16 task_name = GetTaskName(info.name);
  // Any item already under this name is removed first, so the new one is built from scratch rather
  // than merged with old settings.
  DeleteWorkItem(scheduler_.get(), task_name);

  base::win::ScopedComPtr<ITask> task;
  if (FAILED(scheduler_->NewWorkItem(
          task_name.c_str(), CLSID_CTask, IID_ITask,
          reinterpret_cast<IUnknown**>(task.Receive())))) {
    return false;
  }
  // Only system tasks set account information, and a failure there aborts creation.
  if (info.system_task && FAILED(task->SetAccountInformation(L"", nullptr)))
    return false;
  base::string16 user_name;
  GetUserName(true, &user_name);
  const base::string16 program = info.command_line.GetProgram().value();
  const base::string16 arguments = info.command_line.GetArgumentsString();
  // Every task runs only while a user is logged on. A run-once item also deletes itself after it
  // runs.
  DWORD flags = TASK_FLAG_RUN_ONLY_IF_LOGGED_ON;
  if (info.kind == ScheduledTaskInfo::kRunOnce)
    flags |= TASK_FLAG_DELETE_WHEN_DONE;
  // The limit is given in milliseconds. For example, 3600 seconds gives 3,600,000, and 0 or a
  // negative limit gives no limit.
  const DWORD max_run_time =
      info.execution_time_limit_seconds > 0
          ? static_cast<DWORD>(info.execution_time_limit_seconds) * 1000
          : INFINITE;
  if (FAILED(task->SetApplicationName(program.c_str())) ||
      FAILED(task->SetComment(info.description.c_str())) ||
      FAILED(task->SetCreator(user_name.c_str())) ||
      FAILED(task->SetFlags(flags)) ||
      FAILED(task->SetMaxRunTime(max_run_time)) ||
      FAILED(task->SetParameters(arguments.c_str()))) {
    return false;
  }

  if (info.kind == ScheduledTaskInfo::kRunOnce ||
      info.kind == ScheduledTaskInfo::kDaily) {
    TASK_TRIGGER trigger = {};
    trigger.cbTriggerSize = sizeof(trigger);
    // A run-once item starts 30 seconds from now and a daily item starts now. The daily interval
    // is 1 here and can be changed later by SetDailyInterval.
    SetTriggerStart(
        LocalTimeFromNow(info.kind == ScheduledTaskInfo::kRunOnce ? 30 : 0),
        &trigger);
    if (info.kind == ScheduledTaskInfo::kRunOnce) {
      trigger.TriggerType = TASK_TIME_TRIGGER_ONCE;
    } else {
      trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
      trigger.Type.Daily.DaysInterval = 1;
    }
    if (!AddTrigger(task.get(), trigger))
      return false;
  }
  // Run-once items get no startup or logon trigger. System tasks start when the system starts, and
  // user tasks start at logon.
  if (info.add_logon_trigger && info.kind != ScheduledTaskInfo::kRunOnce) {
    TASK_TRIGGER trigger = {};
    trigger.cbTriggerSize = sizeof(trigger);
    SetTriggerStart(LocalTimeFromNow(0), &trigger);
    trigger.TriggerType = info.system_task ? TASK_EVENT_TRIGGER_AT_SYSTEMSTART
                                           : TASK_EVENT_TRIGGER_AT_LOGON;
    if (!AddTrigger(task.get(), trigger))
      return false;
  }
  // The item must be saved before Run or GetCurFile, since both act on the stored job.
  if (!Save(task.get()))
    return false;

  if (info.kind == ScheduledTaskInfo::kRunOnce)
    return SUCCEEDED(task->Run());
  if (info.system_task) {
    base::win::ScopedComPtr<IPersistFile> file;
    LPOLESTR file_name = nullptr;
    // GetCurFile returns a COM-allocated path that is freed right after it is used. A null path
    // counts as failure.
    if (FAILED(task.QueryInterface(&file)) ||
        FAILED(file->GetCurFile(&file_name)) || !file_name) {
      return false;
    }
    const bool opened = OpenToAuthenticatedUsers(file_name, SE_FILE_OBJECT);
    ::CoTaskMemFree(file_name);
    return opened;
  }
  return true;
}

void TaskSchedulerV1::RemoveOrphanTasks() {
  if (!scheduler_)
    return;
  base::win::ScopedComPtr<IEnumWorkItems> items;
  if (FAILED(scheduler_->Enum(items.Receive())))
    return;
  LPWSTR* names = nullptr;
  ULONG fetched = 0;
  // Items are fetched one at a time. Both the name and the array holding it are COM allocations
  // and are freed at once.
  while (SUCCEEDED(items->Next(1, &names, &fetched)) && fetched == 1) {
    base::string16 task_name(names[0]);
    ::CoTaskMemFree(names[0]);
    ::CoTaskMemFree(names);
    names = nullptr;
    // Enumerated names carry the ".job" extension.
    const size_t job = task_name.rfind(L".job");
    // The extension is cut only when it is a true suffix. For example, "Foo.job" has size 7 and
    // the match is at index 3, and 3 + 4 = 7, so the name becomes "Foo". A name like "x.jobs" is
    // kept whole.
    if (job != base::string16::npos && job + 4 == task_name.size())
      task_name.resize(job);
    // Only names that contain kScheduledTaskMarker are considered, so work items from other
    // programs are never touched.
    if (task_name.find(kScheduledTaskMarker) == base::string16::npos)
      continue;
    base::win::ScopedComPtr<ITask> task;
    if (!Activate(task_name, &task))
      continue;
    // Disabled work items stay. The flag is checked too: not every
    // scheduler reports SCHED_S_TASK_DISABLED for a disabled item.
    HRESULT status = S_OK;
    DWORD flags = 0;
    if (FAILED(task->GetStatus(&status)) || status == SCHED_S_TASK_DISABLED ||
        FAILED(task->GetFlags(&flags)) || (flags & TASK_FLAG_DISABLED)) {
      continue;
    }
    LPWSTR application = nullptr;
    if (FAILED(task->GetApplicationName(&application)) || !application)
      continue;
    const base::FilePath program(application);
    ::CoTaskMemFree(application);
    // An item is deleted only when it names a program and that path no longer exists. An empty
    // application name leaves the item in place.
    if (!program.empty() && !base::PathExists(program))
      DeleteWorkItem(scheduler_.get(), task_name);
  }
}

void TaskSchedulerV1::DeleteTask(const base::string16& name) {
  if (scheduler_)
    DeleteWorkItem(scheduler_.get(), GetTaskName(name));
}

// Only daily triggers are changed, and days is cast to WORD. Results of SetTrigger are not
// checked, and the item is saved whether or not any trigger changed.
void TaskSchedulerV1::SetDailyInterval(const base::string16& name, int days) {
  base::win::ScopedComPtr<ITask> task;
  if (!Activate(GetTaskName(name), &task))
    return;
  WORD count = 0;
  if (FAILED(task->GetTriggerCount(&count)))
    return;
  for (WORD i = 0; i < count; ++i) {
    base::win::ScopedComPtr<ITaskTrigger> trigger;
    TASK_TRIGGER record = {};
    record.cbTriggerSize = sizeof(record);
    if (FAILED(task->GetTrigger(i, trigger.Receive())) ||
        FAILED(trigger->GetTrigger(&record)) ||
        record.TriggerType != TASK_TIME_TRIGGER_DAILY) {
      continue;
    }
    record.Type.Daily.DaysInterval = static_cast<WORD>(days);
    trigger->SetTrigger(&record);
  }
  Save(task.get());
}

// Only the disabled bit changes, and the other flags are read and written back as they were.
// RemoveOrphanTasks skips any item disabled here.
void TaskSchedulerV1::SetEnabled(const base::string16& name, bool enabled) {
  base::win::ScopedComPtr<ITask> task;
  DWORD flags = 0;
  if (!Activate(GetTaskName(name), &task) || FAILED(task->GetFlags(&flags)))
    return;
  if (enabled)
    flags &= ~TASK_FLAG_DISABLED;
  else
    flags |= TASK_FLAG_DISABLED;
  if (SUCCEEDED(task->SetFlags(flags)))
    Save(task.get());
}

bool TaskSchedulerV1::RunTask(const base::string16& name,
                              const std::vector<base::string16>& arguments) {
  base::win::ScopedComPtr<ITask> task;
  return Activate(GetTaskName(name), &task) && SUCCEEDED(task->Run());
}

// The scheduler status HRESULT, for example SCHED_S_TASK_DISABLED, is passed back as an int.
bool TaskSchedulerV1::GetStatus(const base::string16& name, int* status) {
  base::win::ScopedComPtr<ITask> task;
  HRESULT result = S_OK;
  if (!Activate(GetTaskName(name), &task) ||
      FAILED(task->GetStatus(&result))) {
    return false;
  }
  *status = static_cast<int>(result);
  return true;
}

base::Time TaskSchedulerV1::GetLastRunTime(const base::string16& name) {
  base::win::ScopedComPtr<ITask> task;
  SYSTEMTIME local = {};
  // Any result other than S_OK, including success codes that report no run time, yields a null
  // base::Time.
  if (!Activate(GetTaskName(name), &task) ||
      task->GetMostRecentRunTime(&local) != S_OK) {
    return base::Time();
  }
  SYSTEMTIME utc;
  FILETIME file_time;
  // The scheduler reports local time, so it is converted to UTC and then to FILETIME for
  // base::Time.
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !::SystemTimeToFileTime(&utc, &file_time)) {
    return base::Time();
  }
  return base::Time::FromFileTime(file_time);
}

}  // namespace installer
}  // namespace brivo
