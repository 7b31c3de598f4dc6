// Starts a program as a new process.
#ifndef DESKTOP_XP_INSTALLER_START_PROCESS_H_
#define DESKTOP_XP_INSTALLER_START_PROCESS_H_

#include <windows.h>

#include <string>

#include "desktop/xp_installer/scoped_handle.h"

namespace xp_installer {

// Starts `command_line` with the given start-up information (a plain one
// when null), passing the inheritable handles on when `inherit_handles` is
// set. Returns the new process's handle, or an empty owner when it could
// not start.
ScopedKernelHandle StartProcess(std::wstring command_line,
                                bool inherit_handles,
                                const STARTUPINFOW* startup = nullptr);

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_START_PROCESS_H_
