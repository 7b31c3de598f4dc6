// Test child of crash_server_unittests: registers with the crash server named
// on its command line and then, by mode:
//   "exit": exits at once (exit code 0 when registered);
//   "dump": requests a dump and exits with 0 when the server answered it.
// Exit codes: 2 registration failed, 3 dump request failed, 4 bad usage.

#include <windows.h>
#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include "desktop/windows/crash_reporter/reporter/crash_pipe_test_client.h"

namespace {

void SetEntry(crash_reporter::CrashMetadataEntry* entry, const wchar_t* key,
              const wchar_t* value) {
  wcsncpy(entry->key, key, crash_reporter::kMetadataKeyLength - 1);
  wcsncpy(entry->value, value, crash_reporter::kMetadataValueLength - 1);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 3)
    return 4;

  // Metadata as a client keeps it; the last value fills its whole slot
  // without a terminating zero.
  static crash_reporter::CrashMetadataEntry metadata[3] = {};
  SetEntry(&metadata[0], L"version", L"1.2.3");
  SetEntry(&metadata[1], L"process_type", L"crash_client_child");
  SetEntry(&metadata[2], L"origin", L"");
  wmemset(metadata[2].value, L'x', crash_reporter::kMetadataValueLength);

  crash_reporter::TestCrashClient client(metadata, 3);
  if (!client.Register(argv[1]))
    return 2;
  if (wcscmp(argv[2], L"exit") == 0)
    return 0;
  if (wcscmp(argv[2], L"dump") == 0) {
    return client.RequestDump() == crash_reporter::TestCrashClient::kDumpDone
               ? 0
               : 3;
  }
  return 4;
}
