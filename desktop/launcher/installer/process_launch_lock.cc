/*
 * Keeps the installer's one launch lock in a lazy instance, so every GetProcessLaunchLock call
 * returns the same lock.
 */
#include "desktop/launcher/installer/process_launch_lock.h"

#include "base/lazy_instance.h"

namespace brivo {
namespace installer {

namespace {

base::LazyInstance<base::Lock> g_process_launch_lock =
    LAZY_INSTANCE_INITIALIZER;

}  // namespace

base::Lock& GetProcessLaunchLock() {
  return g_process_launch_lock.Get();
}

}  // namespace installer
}  // namespace brivo
