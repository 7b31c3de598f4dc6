// The installation's scheduled autoupdate task, "Autoupdate " followed by
// the installation's application id: it runs the install folder's
// "launcher.exe" with --scheduledautoupdate. COM must be initialised on the
// calling thread.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_AUTOUPDATE_TASK_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_AUTOUPDATE_TASK_H_

#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/task_scheduler.h"

namespace brivo {
namespace installer {

// "Autoupdate " + |app_id|.
base::string16 GetAutoupdateTaskName(const std::string& app_id);

// Whether |app_id| may name a task: 1 to 64 ASCII letters, digits and "-",
// "_", ".", "{", "}", not starting with ".". An id from a hand-edited install
// log could otherwise name a task file outside the scheduler's folder.
bool IsValidAppId(const std::string& app_id);

// The request for the task: daily and at logon when the branding schedules
// the task, else without a time trigger.
ScheduledTaskInfo MakeAutoupdateTaskInfo(const base::FilePath& install_path,
                                         const std::string& app_id,
                                         bool all_users);

// Creates the task (replacing one of the same name) after removing the
// orphaned tasks of the product; when it was created, decreases the
// "au_task_error_count" of the install folder's "installer_prefs.json".
// Failures are logged; false when the task was not created.
bool CreateAutoupdateTask(const base::FilePath& install_path,
                          const std::string& app_id,
                          bool all_users);

// Deletes the task through every form of the task scheduler that connects.
void DeleteAutoupdateTask(const std::string& app_id);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_AUTOUPDATE_TASK_H_
