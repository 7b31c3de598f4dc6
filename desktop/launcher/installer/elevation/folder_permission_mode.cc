/*
 * Runs the folder-permission mode from its command line. It checks the user and folder switches,
 * then takes one of two paths. One waits for an unpacked package and launches that package's
 * installer with the relevant switches. The other grants the user rights on the folder and signals
 * the asking installer through named events. Rights for a run are held while the asking process
 * lives and are restored after the undo event and a pause; permanent rights are granted without
 * keeping the old DACL.
 */
#include "desktop/launcher/installer/elevation/folder_permission_mode.h"

#include <windows.h>

#include <iterator>

#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_number_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/elevation/elevation.h"
#include "desktop/launcher/installer/installer_privileges.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"

namespace brivo {
namespace installer {

const int kUndoPauseMs = 10000;

namespace {

const wchar_t kPackageReadyEventName[] = L"BrivoInstaller/PackageReady";
const wchar_t kInterruptedEventName[] =
    L"BrivoInstaller/InstallationInterrupted";

// The process whose id |command_line| gives in |name|, opened for waiting;
// invalid when there is none.
base::win::ScopedHandle OpenProcessOfSwitch(
    const base::CommandLine& command_line,
    const char* name) {
  // A missing, non-numeric or zero id gives an invalid handle; SYNCHRONIZE is the only access
  // needed for waiting.
  unsigned pid = 0;
  if (!base::StringToUint(command_line.GetSwitchValueNative(name), &pid) ||
      pid == 0) {
    return base::win::ScopedHandle();
  }
  return base::win::ScopedHandle(::OpenProcess(SYNCHRONIZE, FALSE, pid));
}

base::win::ScopedHandle OpenNamedEvent(const base::FilePath& folder,
                                       const wchar_t* base_name,
                                       bool global,
                                       DWORD access) {
  // This only opens an existing event, so the handle is invalid when no other process has created
  // it under the name GetKernelObjectName builds.
  return base::win::ScopedHandle(::OpenEventW(
      access, FALSE,
      GetKernelObjectName(folder.value(), base_name, global).c_str()));
}

// Started before the package was unpacked: once it is, the package's own
// installer serves the request.
void HandOverToPackage(const base::CommandLine& command_line,
                       const base::FilePath& folder) {
  // The package events are opened with global true, unlike the grant events, which use false.
  base::win::ScopedHandle ready = OpenNamedEvent(
      folder, kPackageReadyEventName, true, SYNCHRONIZE);
  base::win::ScopedHandle interrupted = OpenNamedEvent(
      folder, kInterruptedEventName, true, SYNCHRONIZE);
  base::win::ScopedHandle initial =
      OpenProcessOfSwitch(command_line, switches::kInitialPid);
  // All three handles are needed before waiting, since any one of them can end the wait.
  if (!ready.IsValid() || !interrupted.IsValid() || !initial.IsValid()) {
    LOG(ERROR) << "Cannot wait for the package";
    return;
  }
  const HANDLE handles[] = {ready.Get(), interrupted.Get(), initial.Get()};
  // Only the ready event, index 0, leads on; an interruption, the initial process exiting or a
  // failed wait ends this path without a launch.
  if (::WaitForMultipleObjects(3, handles, FALSE, INFINITE) != WAIT_OBJECT_0)
    return;
  // kWaitForPackage is not among the copied switches, so if the package's installer runs this mode
  // it takes the grant path instead of waiting again.
  base::CommandLine package(
      command_line.GetSwitchValuePath(switches::kWaitForPackage)
          .Append(kPackageInstallerName));
  static const char* const kHandedOn[] = {
      crash_reporter::switches::kCrashReporterPid,
      switches::kSetFolderPermission,
      switches::kPermissionsForUser,
      switches::kPermanentPermissions,
      switches::kInitialPid,
      switches::kParentPid,
  };
  package.CopySwitchesFrom(command_line, kHandedOn, std::size(kHandedOn));
  base::LaunchOptions options;
  options.wait = true;
  // With wait set, this process stays until the package's installer exits.
  base::LaunchProcess(package, options);
}

void GrantForRequest(const base::CommandLine& command_line,
                     const base::FilePath& folder,
                     InstallerPrivileges* privileges,
                     base::TimeDelta undo_pause) {
  // Both events must already exist; without them no installer is waiting, and no rights are
  // granted.
  base::win::ScopedHandle give = OpenNamedEvent(
      folder, kGivePermissionEventName, false, EVENT_ALL_ACCESS);
  base::win::ScopedHandle undo = OpenNamedEvent(
      folder, kUndoPermissionEventName, false, EVENT_ALL_ACCESS);
  if (!give.IsValid() || !undo.IsValid()) {
    LOG(ERROR) << "No installer waits for rights on " << folder.value();
    return;
  }
  if (!base::DirectoryExists(folder) && !base::CreateDirectory(folder)) {
    LOG(ERROR) << "Cannot create " << folder.value();
    return;
  }
  const base::string16 user =
      command_line.GetSwitchValueNative(switches::kPermissionsForUser);
  // Permanent rights keep no old DACL, so nothing is restored later; give is set only if the grant
  // succeeded.
  if (command_line.HasSwitch(switches::kPermanentPermissions)) {
    if (privileges->GrantUserFolderAccess(folder, user, nullptr))
      ::SetEvent(give.Get());
    return;
  }
  // Rights granted for a run are taken back when the run ends or the
  // installer is gone: no grant without an installer to watch.
  base::win::ScopedHandle asker =
      OpenProcessOfSwitch(command_line, switches::kParentPid);
  if (!asker.IsValid()) {
    LOG(ERROR) << "No installer process to watch; no rights granted";
    return;
  }
  SavedPermissions saved;
  // saved holds the old DACL from here until RestoreFolderAccess puts it back.
  if (!privileges->GrantUserFolderAccess(folder, user, &saved))
    return;
  // If give cannot be set, the rights are restored at once.
  if (::SetEvent(give.Get())) {
    const HANDLE handles[] = {undo.Get(), asker.Get()};
    // Undo is index 0; if the installer exits first, the rights are restored without a pause, and
    // after undo the wait on the installer ends the pause early when it exits.
    if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) ==
        WAIT_OBJECT_0) {
      // The run ended: the installer gets a while to finish with the folder.
      ::WaitForSingleObject(asker.Get(),
                            static_cast<DWORD>(undo_pause.InMilliseconds()));
    }
  }
  // This restore runs on every path after a successful temporary grant.
  if (!privileges->RestoreFolderAccess(&saved))
    LOG(ERROR) << "Could not restore the rights on " << folder.value();
}

}  // namespace

void RunFolderPermissionMode(const base::CommandLine& command_line,
                             InstallerPrivileges* privileges,
                             base::TimeDelta undo_pause) {
  // Without a user to grant rights to, the mode does nothing.
  if (!command_line.HasSwitch(switches::kPermissionsForUser))
    return;
  const base::FilePath folder =
      command_line.GetSwitchValuePath(switches::kSetFolderPermission);
  // An empty or relative folder path is refused before any event is opened.
  if (folder.empty() || !folder.IsAbsolute()) {
    LOG(ERROR) << "No folder to give rights on";
    return;
  }
  if (command_line.HasSwitch(switches::kWaitForPackage))
    HandOverToPackage(command_line, folder);
  else
    GrantForRequest(command_line, folder, privileges, undo_pause);
}

}  // namespace installer
}  // namespace brivo
