#include "desktop/launcher/installer/service/task_scheduler.h"

#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/task_scheduler_v1.h"
#include "desktop/launcher/installer/service/task_scheduler_v2.h"
#include "desktop/product/branding_info.h"

namespace brivo {
namespace installer {

const wchar_t kScheduledTaskMarker[] = L" scheduled ";

ScheduledTaskInfo::ScheduledTaskInfo()
    : command_line(base::CommandLine::NO_PROGRAM) {}
ScheduledTaskInfo::~ScheduledTaskInfo() {}

std::unique_ptr<TaskScheduler> CreateTaskSchedulerForVersion(
    base::win::Version version) {
  if (version < base::win::VERSION_VISTA)
    return std::unique_ptr<TaskScheduler>(new TaskSchedulerV1());
  return std::unique_ptr<TaskScheduler>(new TaskSchedulerV2());
}

std::unique_ptr<TaskScheduler> CreateTaskScheduler() {
  return CreateTaskSchedulerForVersion(base::win::GetVersion());
}

base::string16 GetTaskName(const base::string16& name) {
  return base::UTF8ToUTF16(brivo::branding::GetProductName()) +
         kScheduledTaskMarker + name;
}

}  // namespace installer
}  // namespace brivo
