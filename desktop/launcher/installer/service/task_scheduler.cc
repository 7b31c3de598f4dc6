/*
 * Builds and connects a scheduler in the form that suits the running Windows version: the 2.0 form
 * from Vista on, and the 1.0 form before it. Every form is made through CreateForm, so in test
 * builds a live ScopedTaskSchedulerFactoryForTesting, reached through g_seam, replaces each form
 * that the create and connect functions make. ConnectTaskScheduler returns the first form in
 * FormsOfThisVersion order that connects. ConnectAllTaskSchedulers keeps every form that connects.
 */
#include "desktop/launcher/installer/service/task_scheduler.h"

#include <utility>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/task_scheduler_v1.h"
#include "desktop/launcher/installer/service/task_scheduler_v2.h"
#include "desktop/product/branding_info.h"

namespace brivo {
namespace installer {

namespace {

#if defined(INSTALLER_TEST_SEAMS)
// The innermost live seam. Each seam restores the one it replaced when it is destroyed, so nested
// seams have to end in reverse order of creation.
const internal::ScopedTaskSchedulerFactoryForTesting* g_seam = nullptr;
#endif

std::unique_ptr<TaskScheduler> CreateForm(bool version2) {
#if defined(INSTALLER_TEST_SEAMS)
  if (g_seam)
    return g_seam->factory()(version2);
#endif
  if (version2)
    return std::unique_ptr<TaskScheduler>(new TaskSchedulerV2());
  return std::unique_ptr<TaskScheduler>(new TaskSchedulerV1());
}

}  // namespace

const wchar_t kScheduledTaskMarker[] = L" scheduled ";

ScheduledTaskInfo::ScheduledTaskInfo()
    : command_line(base::CommandLine::NO_PROGRAM) {}
ScheduledTaskInfo::~ScheduledTaskInfo() {}

std::unique_ptr<TaskScheduler> CreateTaskSchedulerForVersion(
    base::win::Version version) {
  return CreateForm(version >= base::win::VERSION_VISTA);
}

std::unique_ptr<TaskScheduler> CreateTaskScheduler() {
  return CreateTaskSchedulerForVersion(base::win::GetVersion());
}

namespace {

// The forms this Windows version offers, its own first.
std::vector<bool> FormsOfThisVersion() {
  // From Vista on, the 1.0 form is offered after the 2.0 form, so the connect functions can fall
  // back to it.
  if (base::win::GetVersion() >= base::win::VERSION_VISTA)
    return {true, false};
  return {false};
}

std::unique_ptr<TaskScheduler> ConnectForm(bool version2) {
  std::unique_ptr<TaskScheduler> scheduler = CreateForm(version2);
  // A form whose Connect fails is dropped here, so neither connect function hands out an
  // unconnected scheduler.
  if (scheduler->Connect())
    return scheduler;
  LOG(WARNING) << "Task Scheduler " << (version2 ? "2.0" : "1.0")
               << " does not connect";
  return nullptr;
}

}  // namespace

std::unique_ptr<TaskScheduler> ConnectTaskScheduler() {
  for (bool version2 : FormsOfThisVersion()) {
    std::unique_ptr<TaskScheduler> scheduler = ConnectForm(version2);
    if (scheduler)
      return scheduler;
  }
  return nullptr;
}

std::vector<std::unique_ptr<TaskScheduler>> ConnectAllTaskSchedulers() {
  std::vector<std::unique_ptr<TaskScheduler>> connected;
  for (bool version2 : FormsOfThisVersion()) {
    std::unique_ptr<TaskScheduler> scheduler = ConnectForm(version2);
    if (scheduler)
      connected.push_back(std::move(scheduler));
  }
  return connected;
}

base::string16 GetTaskName(const base::string16& name) {
  // Example: for "Autoupdate" the result is the product name followed by " scheduled Autoupdate",
  // which is what RemoveOrphanTasks relies on to tell its own tasks.
  return base::UTF8ToUTF16(brivo::branding::GetProductName()) +
         kScheduledTaskMarker + name;
}

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

ScopedTaskSchedulerFactoryForTesting::ScopedTaskSchedulerFactoryForTesting(
    Factory factory)
    : factory_(std::move(factory)), previous_(g_seam) {
  g_seam = this;
}

ScopedTaskSchedulerFactoryForTesting::~ScopedTaskSchedulerFactoryForTesting() {
  g_seam = previous_;
}

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
