// Linked into the test builds of the crash reporter's programs: minidumps go
// to the collector that BRIVO_CRASH_COLLECTOR_URL names (a local one) instead
// of the built-in collector.

#include <windows.h>

#include <string>

#include "desktop/windows/crash_reporter/reporter/upload/crash_upload.h"

namespace {

struct CollectorUrlFromEnvironment {
  CollectorUrlFromEnvironment() {
    wchar_t url[2048];
    const DWORD length = ::GetEnvironmentVariableW(
        L"BRIVO_CRASH_COLLECTOR_URL", url, static_cast<DWORD>(ARRAYSIZE(url)));
    if (length > 0 && length < ARRAYSIZE(url))
      crash_reporter::SetMinidumpCollectorUrl(std::wstring(url, length));
  }
};

const CollectorUrlFromEnvironment collector_url_from_environment;

}  // namespace
