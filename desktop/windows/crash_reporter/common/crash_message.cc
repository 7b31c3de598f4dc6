#include "desktop/windows/crash_reporter/common/crash_message.h"

#include "base/strings/stringprintf.h"

namespace crash_reporter {

namespace {

// |prefix| and |pid| formatted with "%s%u" into kCrashPipeNameCapacity
// characters, the terminating zero included.
std::wstring NameWithPid(const wchar_t* prefix, DWORD pid) {
  std::wstring name =
      base::StringPrintf(L"%s%u", prefix, static_cast<unsigned>(pid));
  if (name.size() > kCrashPipeNameCapacity - 1)
    name.resize(kCrashPipeNameCapacity - 1);
  return name;
}

}  // namespace

std::wstring GetCrashPipeName(DWORD reporter_pid) {
  return NameWithPid(L"\\\\.\\pipe\\BrivoCrashReporter", reporter_pid);
}

std::wstring GetCrashReporterInitEventName(DWORD client_pid) {
  return NameWithPid(L"BrivoCrashReporterInitEvent", client_pid);
}

}  // namespace crash_reporter
