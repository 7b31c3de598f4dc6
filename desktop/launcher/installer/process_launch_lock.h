// The process-wide lock held by every part of the installer that makes a
// handle inheritable and starts a child process, from making the handle
// inheritable until the child has started, so that no other child inherits
// it.
//
//   base::AutoLock hold(brivo::installer::GetProcessLaunchLock());

#ifndef DESKTOP_LAUNCHER_INSTALLER_PROCESS_LAUNCH_LOCK_H_
#define DESKTOP_LAUNCHER_INSTALLER_PROCESS_LAUNCH_LOCK_H_

#include "base/synchronization/lock.h"

namespace brivo {
namespace installer {

// Made on first use (safe from any thread), destroyed by the at-exit
// manager.
base::Lock& GetProcessLaunchLock();

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PROCESS_LAUNCH_LOCK_H_
