/*
 * Starts a command line with CreateProcessW, using a copy of the caller's STARTUPINFOW or a zeroed
 * one with only cb set. It closes the thread handle at once and returns the process handle in an
 * owner.
 */
#include "desktop/xp_installer/start_process.h"

namespace xp_installer {

ScopedKernelHandle StartProcess(std::wstring command_line,
                                bool inherit_handles,
                                const STARTUPINFOW* startup) {
  STARTUPINFOW info = {};
  info.cb = sizeof(info);
  // A caller's structure replaces the default whole, so its own cb is used.
  if (startup)
    info = *startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to the command line.
  if (!::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr,
                        inherit_handles ? TRUE : FALSE, 0, nullptr, nullptr,
                        &info, &process)) {
    return ScopedKernelHandle();
  }
  ::CloseHandle(process.hThread);
  return ScopedKernelHandle(process.hProcess);
}

}  // namespace xp_installer
