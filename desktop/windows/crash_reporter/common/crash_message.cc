#include "desktop/windows/crash_reporter/common/crash_message.h"

#include "base/strings/stringprintf.h"

namespace crash_reporter {

std::wstring GetCrashPipeName(DWORD reporter_pid) {
  std::wstring name =
      base::StringPrintf(L"%s%u", L"\\\\.\\pipe\\BrivoCrashReporter",
                         static_cast<unsigned>(reporter_pid));
  if (name.size() > kCrashPipeNameCapacity - 1)
    name.resize(kCrashPipeNameCapacity - 1);
  return name;
}

}  // namespace crash_reporter
