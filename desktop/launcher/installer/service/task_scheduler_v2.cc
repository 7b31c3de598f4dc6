/*
 * Registers, inspects and edits the installer's scheduled tasks through the Task Scheduler 2.0 COM
 * API. Connect must run first: it builds the ITaskService through the injected factory, connects
 * it and caches the root task folder, and every other method returns early or fails while that
 * folder is null. CreateTask replaces a task by deleting any task of that name and registering a
 * fresh definition built by FillDefinition from a ScheduledTaskInfo. The other methods look a task
 * up by its full name through GetRegisteredTask and then read it, change it or run it.
 */
#include "desktop/launcher/installer/service/task_scheduler_v2.h"

#include <oleauto.h>

#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_bstr.h"
#include "base/win/scoped_variant.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

// Path of the root task folder. Connect opens it, and every task is created, found and deleted
// there.
const wchar_t kRootFolder[] = L"\\";

// The explicit length keeps embedded nulls, and an empty string still gives a non-null BSTR of
// length 0. The holder owns the result, so the returned BSTR stays valid only until that holder's
// next Reset or Bstr call.
BSTR Bstr(base::win::ScopedBstr* holder, const base::string16& text) {
  holder->Reset(::SysAllocStringLen(text.data(),
                                    static_cast<UINT>(text.size())));
  return holder->Get();
}

// Local time |seconds_from_now| seconds from now.
SYSTEMTIME LocalTimeFromNow(int seconds_from_now) {
  // FILETIME counts 100-nanosecond units, so one second is 10,000,000 units and 30 seconds adds
  // 300,000,000.
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER value;
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  value.QuadPart += static_cast<ULONGLONG>(seconds_from_now) * 10000000ULL;
  now.dwLowDateTime = value.LowPart;
  now.dwHighDateTime = value.HighPart;
  // The shifted UTC time is turned into the local time zone because FormatTaskBoundary writes a
  // boundary with no zone suffix.
  SYSTEMTIME utc;
  SYSTEMTIME local;
  ::FileTimeToSystemTime(&now, &utc);
  ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return local;
}

// Adds a trigger of |type| with |id| to |definition|.
bool AddTrigger(ITaskDefinition* definition,
                TASK_TRIGGER_TYPE2 type,
                const wchar_t* id,
                base::win::ScopedComPtr<ITrigger>* trigger) {
  // The three calls are chained with short-circuit evaluation, so a failed call leaves |trigger|
  // either unset or created without an id.
  base::win::ScopedComPtr<ITriggerCollection> triggers;
  base::win::ScopedBstr id_bstr(id);
  return SUCCEEDED(definition->get_Triggers(triggers.Receive())) &&
         SUCCEEDED(triggers->Create(type, trigger->Receive())) &&
         SUCCEEDED((*trigger)->put_Id(id_bstr.Get()));
}

}  // namespace

// Each field is zero-padded to two digits, but the year prints in full.
base::string16 FormatTaskBoundary(const SYSTEMTIME& t) {
  return base::UTF8ToUTF16(base::StringPrintf(
      "%02d-%02d-%02dT%02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
      t.wMinute, t.wSecond));
}

bool MakeTaskRunArguments(const std::vector<base::string16>& arguments,
                          base::win::ScopedVariant* variant) {
  // Reset first so that the empty-arguments case returns a VT_EMPTY variant rather than a stale
  // value.
  variant->Reset();
  if (arguments.empty())
    return true;
  SAFEARRAY* array = ::SafeArrayCreateVector(
      VT_BSTR, 0, static_cast<ULONG>(arguments.size()));
  if (!array)
    return false;
  // The array's lower bound is 0, so index i matches arguments[i].
  for (LONG i = 0; i < static_cast<LONG>(arguments.size()); ++i) {
    BSTR value = ::SysAllocStringLen(arguments[i].data(),
                                     static_cast<UINT>(arguments[i].size()));
    // SafeArrayPutElement copies the string.
    HRESULT hr = value ? ::SafeArrayPutElement(array, &i, value)
                       : E_OUTOFMEMORY;
    ::SysFreeString(value);
    if (FAILED(hr)) {
      ::SafeArrayDestroy(array);
      return false;
    }
  }
  variant->Set(array);
  // When Set does not take the array, the variant stays VT_EMPTY and the array is still owned
  // here, so it is destroyed to avoid a leak.
  if (variant->type() == VT_EMPTY) {
    ::SafeArrayDestroy(array);
    return false;
  }
  return true;
}

TaskSchedulerV2::TaskSchedulerV2()
    : service_factory_([](ITaskService** service) {
        // Default factory: the in-process system Task Scheduler object. The other constructor lets
        // callers inject their own service.
        return ::CoCreateInstance(CLSID_TaskScheduler, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_ITaskService,
                                  reinterpret_cast<void**>(service));
      }) {}

TaskSchedulerV2::TaskSchedulerV2(ServiceFactory service_factory)
    : service_factory_(std::move(service_factory)) {}

TaskSchedulerV2::~TaskSchedulerV2() {}

bool TaskSchedulerV2::Connect() {
  // The null check also covers a factory that reports success without producing a service.
  if (FAILED(service_factory_(service_.Receive())) || !service_)
    return false;
  // VT_EMPTY for server, user, domain and password connects to the local machine as the current
  // user.
  VARIANT empty;
  ::VariantInit(&empty);
  if (FAILED(service_->Connect(empty, empty, empty, empty)))
    return false;
  base::win::ScopedBstr root(kRootFolder);
  return SUCCEEDED(service_->GetFolder(root.Get(), root_folder_.Receive()));
}

bool TaskSchedulerV2::GetRegisteredTask(
    const base::string16& name,
    base::win::ScopedComPtr<IRegisteredTask>* task) {
  // Null until Connect succeeds, so lookups fail before connecting.
  if (!root_folder_)
    return false;
  base::win::ScopedBstr holder;
  return SUCCEEDED(root_folder_->GetTask(Bstr(&holder, GetTaskName(name)),
                                         task->Receive()));
}

bool TaskSchedulerV2::FillDefinition(const ScheduledTaskInfo& info,
                                     const base::string16& user_name,
                                     ITaskDefinition* definition) {
  // Two holders are used so that the two BSTR arguments of one chained condition do not free each
  // other. Reusing b1 in a later condition is fine because the earlier call has already consumed
  // its string.
  base::win::ScopedBstr b1, b2;

  base::win::ScopedComPtr<IRegistrationInfo> registration;
  if (FAILED(definition->get_RegistrationInfo(registration.Receive())) ||
      FAILED(registration->put_Author(Bstr(&b1, user_name))) ||
      FAILED(registration->put_Description(Bstr(&b2, info.description)))) {
    return false;
  }

  const bool run_once = info.kind == ScheduledTaskInfo::kRunOnce;
  base::win::ScopedComPtr<ITaskSettings> settings;
  // ISO 8601 duration in seconds. For example, 3600 gives "PT3600S".
  const base::string16 limit =
      L"PT" + base::IntToString16(info.execution_time_limit_seconds) + L"S";
  if (FAILED(definition->get_Settings(settings.Receive())) ||
      FAILED(settings->put_ExecutionTimeLimit(Bstr(&b1, limit))) ||
      FAILED(settings->put_MultipleInstances(TASK_INSTANCES_IGNORE_NEW)) ||
      FAILED(settings->put_RunOnlyIfNetworkAvailable(
          info.run_only_if_network_available ? VARIANT_TRUE
                                             : VARIANT_FALSE)) ||
      FAILED(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE)) ||
      FAILED(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE)) ||
      FAILED(settings->put_StartWhenAvailable(VARIANT_TRUE))) {
    return false;
  }
  // A run-once task is deleted as soon as it expires.
  if (run_once &&
      FAILED(settings->put_DeleteExpiredTaskAfter(Bstr(&b1, L"PT0S")))) {
    return false;
  }
  // A run-once task gets an end boundary 30 seconds ahead, and the other task kinds get a start
  // boundary of now.
  const base::string16 boundary =
      FormatTaskBoundary(LocalTimeFromNow(run_once ? 30 : 0));

  if (run_once) {
    base::win::ScopedComPtr<ITrigger> trigger;
    // The registration trigger fires when the task is registered. The end boundary 30 seconds
    // later makes it expire, which the PT0S setting above turns into deletion.
    if (!AddTrigger(definition, TASK_TRIGGER_REGISTRATION, L"Run once",
                    &trigger) ||
        FAILED(trigger->put_EndBoundary(Bstr(&b1, boundary)))) {
      return false;
    }
  } else if (info.kind == ScheduledTaskInfo::kDaily) {
    base::win::ScopedComPtr<ITrigger> trigger;
    base::win::ScopedComPtr<IDailyTrigger> daily;
    if (!AddTrigger(definition, TASK_TRIGGER_DAILY, L"Daily run", &trigger) ||
        FAILED(trigger->put_StartBoundary(Bstr(&b1, boundary))) ||
        FAILED(trigger.QueryInterface(&daily)) ||
        FAILED(daily->put_DaysInterval(1))) {
      return false;
    }
  }

  // A run-once task never gets this trigger. A system task uses a boot trigger and a user task
  // uses a logon trigger, each delayed five minutes.
  if (info.add_logon_trigger && !run_once) {
    base::win::ScopedComPtr<ITrigger> trigger;
    if (!AddTrigger(definition,
                    info.system_task ? TASK_TRIGGER_BOOT : TASK_TRIGGER_LOGON,
                    L"Logon run", &trigger) ||
        FAILED(trigger->put_StartBoundary(Bstr(&b1, boundary)))) {
      return false;
    }
    if (info.system_task) {
      base::win::ScopedComPtr<IBootTriggerDecl> boot;
      if (FAILED(trigger.QueryInterface(&boot)) ||
          FAILED(boot->put_Delay(Bstr(&b1, L"PT5M")))) {
        return false;
      }
    } else {
      base::win::ScopedComPtr<ILogonTriggerDecl> logon;
      if (FAILED(trigger.QueryInterface(&logon)) ||
          FAILED(logon->put_Delay(Bstr(&b1, L"PT5M"))) ||
          FAILED(logon->put_UserId(Bstr(&b2, user_name)))) {
        return false;
      }
    }
  }

  base::win::ScopedComPtr<IActionCollection> actions;
  base::win::ScopedComPtr<IAction> action;
  base::win::ScopedComPtr<IExecAction> exec;
  // The task runs the command line's program with its argument string.
  if (FAILED(definition->get_Actions(actions.Receive())) ||
      FAILED(actions->Create(TASK_ACTION_EXEC, action.Receive())) ||
      FAILED(action.QueryInterface(&exec)) ||
      FAILED(exec->put_Path(
          Bstr(&b1, info.command_line.GetProgram().value()))) ||
      FAILED(exec->put_Arguments(
          Bstr(&b2, info.command_line.GetArgumentsString())))) {
    return false;
  }

  // Only for administrators is the task set to run with the highest privileges.
  if (IsUserAdmin(false)) {
    base::win::ScopedComPtr<IPrincipal> principal;
    if (FAILED(definition->get_Principal(principal.Receive())) ||
        FAILED(principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST))) {
      return false;
    }
  }
  return true;
}

bool TaskSchedulerV2::CreateTask(const ScheduledTaskInfo& info) {
  if (!root_folder_)
    return false;
  base::string16 user_name;
  // The user name becomes the author and the logon trigger's user in FillDefinition.
  if (!GetUserName(true, &user_name))
    return false;
  const base::string16 task_name = GetTaskName(info.name);
  base::win::ScopedBstr name_bstr;
  Bstr(&name_bstr, task_name);
  // The result is ignored: a missing task is the normal case. Deleting first means no triggers or
  // settings from an earlier definition carry over.
  root_folder_->DeleteTask(name_bstr.Get(), 0);

  base::win::ScopedComPtr<ITaskDefinition> definition;
  if (FAILED(service_->NewTask(0, definition.Receive())) ||
      !FillDefinition(info, user_name, definition.get())) {
    return false;
  }

  VARIANT empty;
  ::VariantInit(&empty);
  base::win::ScopedComPtr<IRegisteredTask> registered;
  HRESULT hr;
  // A system task runs as SYSTEM under the service-account logon. Other tasks run with the
  // interactive token of whoever is logged on.
  if (info.system_task) {
    base::win::ScopedVariant system_user(L"SYSTEM");
    hr = root_folder_->RegisterTaskDefinition(
        name_bstr.Get(), definition.get(), TASK_CREATE_OR_UPDATE,
        system_user.AsInput(), empty, TASK_LOGON_SERVICE_ACCOUNT, empty,
        registered.Receive());
  } else {
    hr = root_folder_->RegisterTaskDefinition(
        name_bstr.Get(), definition.get(), TASK_CREATE_OR_UPDATE, empty,
        empty, TASK_LOGON_INTERACTIVE_TOKEN, empty, registered.Receive());
  }
  if (FAILED(hr)) {
    LOG(ERROR) << "Failed task registration: " << hr;
    return false;
  }
  // SDDL that replaces the task's DACL. A failure is only logged, and the task still counts as
  // created.
  if (info.system_task) {
    base::win::ScopedBstr sddl(L"D:(A;;GRGX;;;AU)");
    hr = registered->SetSecurityDescriptor(sddl.Get(), 0);
    if (FAILED(hr))
      LOG(ERROR) << "Failed setting SDDL: " << hr;
  }
  return true;
}

void TaskSchedulerV2::RemoveOrphanTasks() {
  if (!root_folder_)
    return;
  base::win::ScopedComPtr<IRegisteredTaskCollection> tasks;
  LONG count = 0;
  if (FAILED(root_folder_->GetTasks(0, tasks.Receive())) ||
      FAILED(tasks->get_Count(&count))) {
    return;
  }
  // Collect first: deleting while walking would shift the collection.
  std::vector<base::string16> orphans;
  // Task Scheduler collections are indexed from 1.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index;
    ::VariantInit(&index);
    V_VT(&index) = VT_I4;
    V_I4(&index) = i;
    base::win::ScopedComPtr<IRegisteredTask> task;
    base::win::ScopedBstr name;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    // Tasks that are disabled, unnamed or unreadable are never treated as orphans.
    if (FAILED(tasks->get_Item(index, task.Receive())) ||
        FAILED(task->get_Name(name.Receive())) || !name.Get() ||
        FAILED(task->get_Enabled(&enabled)) || enabled == VARIANT_FALSE) {
      continue;
    }
    const base::string16 task_name(name.Get(), name.Length());
    if (task_name.find(kScheduledTaskMarker) == base::string16::npos)
      continue;
    base::win::ScopedComPtr<ITaskDefinition> definition;
    base::win::ScopedComPtr<IActionCollection> actions;
    LONG action_count = 0;
    // Only tasks with exactly one action, and that action an exec action, are checked.
    if (FAILED(task->get_Definition(definition.Receive())) ||
        FAILED(definition->get_Actions(actions.Receive())) ||
        FAILED(actions->get_Count(&action_count)) || action_count != 1) {
      continue;
    }
    base::win::ScopedComPtr<IAction> action;
    TASK_ACTION_TYPE type;
    base::win::ScopedComPtr<IExecAction> exec;
    base::win::ScopedBstr path;
    if (FAILED(actions->get_Item(1, action.Receive())) ||
        FAILED(action->get_Type(&type)) || type != TASK_ACTION_EXEC ||
        FAILED(action.QueryInterface(&exec)) ||
        FAILED(exec->get_Path(path.Receive())) || !path.Get()) {
      continue;
    }
    // A task whose executable no longer exists on disk is an orphan.
    if (!base::PathExists(
            base::FilePath(base::string16(path.Get(), path.Length())))) {
      orphans.push_back(task_name);
    }
  }
  for (const base::string16& task_name : orphans) {
    base::win::ScopedBstr holder;
    root_folder_->DeleteTask(Bstr(&holder, task_name), 0);
  }
}

void TaskSchedulerV2::DeleteTask(const base::string16& name) {
  if (!root_folder_)
    return;
  base::win::ScopedBstr holder;
  root_folder_->DeleteTask(Bstr(&holder, GetTaskName(name)), 0);
}

// Every daily trigger whose interval differs from |days| is set to |days|, and then the whole
// definition is registered again. Editing the definition object alone does not change the stored
// task.
void TaskSchedulerV2::SetDailyInterval(const base::string16& name, int days) {
  base::win::ScopedComPtr<IRegisteredTask> task;
  base::win::ScopedComPtr<ITaskDefinition> definition;
  base::win::ScopedComPtr<ITriggerCollection> triggers;
  LONG count = 0;
  if (!GetRegisteredTask(name, &task) ||
      FAILED(task->get_Definition(definition.Receive())) ||
      FAILED(definition->get_Triggers(triggers.Receive())) ||
      FAILED(triggers->get_Count(&count))) {
    return;
  }
  for (LONG i = 1; i <= count; ++i) {
    base::win::ScopedComPtr<ITrigger> trigger;
    base::win::ScopedComPtr<IDailyTrigger> daily;
    short interval = 0;
    if (FAILED(triggers->get_Item(i, trigger.Receive())) ||
        FAILED(trigger.QueryInterface(&daily)) ||
        FAILED(daily->get_DaysInterval(&interval)) || interval == days) {
      continue;
    }
    // |days| is cast to short, which is the type the daily trigger stores.
    daily->put_DaysInterval(static_cast<short>(days));
  }
  base::win::ScopedBstr holder;
  VARIANT empty;
  ::VariantInit(&empty);
  // The task keeps its own logon type on re-registration. Interactive token is the default when
  // the principal cannot be read.
  TASK_LOGON_TYPE logon_type = TASK_LOGON_INTERACTIVE_TOKEN;
  base::win::ScopedComPtr<IPrincipal> principal;
  if (SUCCEEDED(definition->get_Principal(principal.Receive())))
    principal->get_LogonType(&logon_type);
  base::win::ScopedComPtr<IRegisteredTask> updated;
  // This runs even when no trigger changed. Its result is ignored.
  root_folder_->RegisterTaskDefinition(
      Bstr(&holder, GetTaskName(name)), definition.get(), TASK_UPDATE, empty,
      empty, logon_type, empty, updated.Receive());
}

void TaskSchedulerV2::SetEnabled(const base::string16& name, bool enabled) {
  base::win::ScopedComPtr<IRegisteredTask> task;
  if (GetRegisteredTask(name, &task))
    task->put_Enabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
}

bool TaskSchedulerV2::RunTask(const base::string16& name,
                              const std::vector<base::string16>& arguments) {
  base::win::ScopedComPtr<IRegisteredTask> task;
  if (!GetRegisteredTask(name, &task))
    return false;
  base::win::ScopedVariant parameters;
  if (!MakeTaskRunArguments(arguments, &parameters))
    return false;
  base::win::ScopedComPtr<IRunningTask> running;
  // The IRunningTask is released at once. Success means only that the run was started.
  return SUCCEEDED(task->Run(parameters.AsInput(), running.Receive()));
}

bool TaskSchedulerV2::GetStatus(const base::string16& name, int* status) {
  base::win::ScopedComPtr<IRegisteredTask> task;
  TASK_STATE state;
  if (!GetRegisteredTask(name, &task) || FAILED(task->get_State(&state)))
    return false;
  *status = static_cast<int>(state);
  return true;
}

base::Time TaskSchedulerV2::GetLastRunTime(const base::string16& name) {
  base::win::ScopedComPtr<IRegisteredTask> task;
  DATE date = 0;
  SYSTEMTIME local;
  SYSTEMTIME utc;
  FILETIME file_time;
  // A task that never ran answers SCHED_S_TASK_HAS_NOT_RUN, a success code
  // with no time.
  if (!GetRegisteredTask(name, &task) ||
      task->get_LastRunTime(&date) != S_OK ||
      !::VariantTimeToSystemTime(date, &local) ||
      !::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !::SystemTimeToFileTime(&utc, &file_time)) {
    return base::Time();
  }
  return base::Time::FromFileTime(file_time);
}

}  // namespace installer
}  // namespace brivo
