/*
 * Builds, checks, creates and deletes one scheduled task per application id, and that task runs
 * the install folder's launcher with the scheduled-autoupdate switch. CreateAutoupdateTask
 * validates the id and connects every available form of the task scheduler. The first form removes
 * orphaned tasks, then each form in turn is offered the same request until one accepts it. Only an
 * accepted task lowers the error counter kept in the installer's preference file.
 * DeleteAutoupdateTask asks every form to delete the task by the same name that creation uses.
 */
#include "desktop/launcher/installer/steps/autoupdate_task.h"

#include <memory>
#include <vector>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "components/prefs/json_pref_store.h"
#include "desktop/launcher/installer/service/pref_store_factory.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/product/branding_info.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace brivo {
namespace installer {

namespace {

// This counter in the installer's preference file is only lowered here, and never below zero.
const char kTaskErrorCountPref[] = "au_task_error_count";
const char kScheduledAutoupdateSwitch[] = "scheduledautoupdate";
const char kTaskArgument[] = "$(Arg0)";
// The localized description of the task.
const int kTaskDescriptionId = 37047;
const int kTaskTimeLimitSeconds = 3600;
const size_t kMaxAppIdLength = 64;

// Lowers the counter by one, so 3 becomes 2. A missing, non-integer, zero or negative value leaves
// the file untouched. The inner block ends this function's reference to the store before
// WaitForQueuedTasks waits for the queued write.
void DecreaseTaskErrorCount(const base::FilePath& install_path) {
  PrefStoreFactory* factory = PrefStoreFactory::GetInstance();
  {
    scoped_refptr<JsonPrefStore> prefs = factory->CreatePrefStore(
        install_path.Append(kInstallerPrefsFileName).value());
    const base::Value* value = nullptr;
    int count = 0;
    if (!prefs->GetValue(kTaskErrorCountPref, &value) ||
        !value->GetAsInteger(&count) || count <= 0) {
      return;
    }
    --count;
    VLOG(1) << "Setting autoupdate task error counter to : " << count;
    prefs->SetValue(kTaskErrorCountPref,
                    std::make_unique<base::FundamentalValue>(count),
                    WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  }
  factory->WaitForQueuedTasks();
}

}  // namespace

base::string16 GetAutoupdateTaskName(const std::string& app_id) {
  return L"Autoupdate " + base::UTF8ToUTF16(app_id);
}

// Example: "{a1-b_2}" and "app.x" pass, while ".hidden", "a/b", "" and any id longer than 64
// characters fail. Listing the allowed characters keeps path separators, spaces and non-ASCII
// bytes out of the task name.
bool IsValidAppId(const std::string& app_id) {
  if (app_id.empty() || app_id.size() > kMaxAppIdLength || app_id[0] == '.')
    return false;
  for (char c : app_id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                         c == '.' || c == '{' || c == '}';
    if (!allowed)
      return false;
  }
  return true;
}

ScheduledTaskInfo MakeAutoupdateTaskInfo(const base::FilePath& install_path,
                                         const std::string& app_id,
                                         bool all_users) {
  ScheduledTaskInfo info;
  info.command_line = base::CommandLine(install_path.Append(kLauncherFileName));
  info.command_line.AppendSwitch(kScheduledAutoupdateSwitch);
  info.command_line.AppendArg(kTaskArgument);
  info.name = GetAutoupdateTaskName(app_id);
  info.description = GetL10nHandler()->GetString(kTaskDescriptionId);
  info.system_task = all_users;
  info.execution_time_limit_seconds = kTaskTimeLimitSeconds;
  // When the branding does not schedule the task, it gets neither a daily nor a logon trigger.
  const bool scheduled = branding::ShouldScheduleAutoupdateTask();
  info.kind =
      scheduled ? ScheduledTaskInfo::kDaily : ScheduledTaskInfo::kNoTimeTrigger;
  info.add_logon_trigger = scheduled;
  info.run_only_if_network_available = true;
  return info;
}

bool CreateAutoupdateTask(const base::FilePath& install_path,
                          const std::string& app_id,
                          bool all_users) {
  LOG(INFO) << "Creating scheduled task";
  if (!IsValidAppId(app_id)) {
    LOG(ERROR) << "Could not create scheduled task: invalid application id "
               << app_id;
    return false;
  }
  // An empty list means no form of the scheduler connected. Then nothing is attempted, not even
  // orphan removal.
  std::vector<std::unique_ptr<TaskScheduler>> schedulers =
      ConnectAllTaskSchedulers();
  if (schedulers.empty()) {
    LOG(ERROR) << "Could not initialize task scheduler";
    return false;
  }
  // Orphan removal goes through the first connected form only, and happens before the new task is
  // created.
  schedulers.front()->RemoveOrphanTasks();
  // A form that connects may still refuse the task (Wine's 2.0 service has
  // no logon trigger): the next form keeps it then.
  const ScheduledTaskInfo info =
      MakeAutoupdateTaskInfo(install_path, app_id, all_users);
  for (const std::unique_ptr<TaskScheduler>& scheduler : schedulers) {
    // The first form that accepts stops the loop, so later forms never see the request. The error
    // counter drops only on this path.
    if (scheduler->CreateTask(info)) {
      DecreaseTaskErrorCount(install_path);
      return true;
    }
    LOG(WARNING) << "This form of the task scheduler refused the task";
  }
  LOG(ERROR) << "Could not create scheduled task";
  return false;
}

// An id that fails validation could not have named a created task, so nothing is deleted. Each
// connected form is asked to delete, whether or not an earlier one already removed the task, and
// the results are ignored.
void DeleteAutoupdateTask(const std::string& app_id) {
  VLOG(1) << "Removing scheduled task";
  if (!IsValidAppId(app_id)) {
    LOG(WARNING) << "No autoupdate task to remove for application id "
                 << app_id;
    return;
  }
  for (const std::unique_ptr<TaskScheduler>& scheduler :
       ConnectAllTaskSchedulers()) {
    scheduler->DeleteTask(GetAutoupdateTaskName(app_id));
  }
}

}  // namespace installer
}  // namespace brivo
