/*
 * Starts a suspended cmd.exe from the system folder and keeps its process handle. End terminates
 * that process and waits for it to exit. The destructor calls End, and a second call does nothing
 * because the handle is already closed.
 */
#include "testing/stand_in_process.h"

#include <string>

namespace brivo {
namespace test {

StandInProcess::StandInProcess() {
  wchar_t system_folder[MAX_PATH];
  ::GetSystemDirectoryW(system_folder, MAX_PATH);
  // CreateProcessW may write into the command-line buffer, so it gets a modifiable copy.
  std::wstring command_line = L"cmd.exe";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  // Never resumed.
  if (::CreateProcessW((std::wstring(system_folder) + L"\\cmd.exe").c_str(),
                       &command_line[0], nullptr, nullptr, FALSE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr,
                       &startup, &info)) {
    ::CloseHandle(info.hThread);
    process_.Set(info.hProcess);
    pid_ = info.dwProcessId;
  }
}

StandInProcess::~StandInProcess() {
  End();
}

void StandInProcess::End() {
  if (process_.IsValid()) {
    ::TerminateProcess(process_.Get(), 0);
    ::WaitForSingleObject(process_.Get(), INFINITE);
    process_.Close();
  }
}

}  // namespace test
}  // namespace brivo
