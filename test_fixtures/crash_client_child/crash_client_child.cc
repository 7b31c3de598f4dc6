// Test child of crash_server_unittests: registers with the crash server named
// on its command line and then, by mode:
//   "exit": exits at once (exit code 0 when registered);
//   "dump": requests a dump and exits with 0 when the server answered it;
//   "flood <n>": a runaway client: registers <n> times, each time announcing
//       the largest metadata block (4096 entries), and asks for a dump after
//       the first registration that succeeds; the exit code is 100 + the
//       number of registrations the server accepted;
//   "burst <ready semaphore> <go event> <leave event>": one of many clients
//       started together: releases the ready semaphore, waits for the go
//       event, registers with the product's own pipe client, releases the
//       ready semaphore again and stays registered until the leave event
//       (exit code 0 when registered).
// Exit codes: 2 registration failed, 3 dump request failed, 4 bad usage.

#include <windows.h>
#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"
#include "desktop/windows/crash_reporter/reporter/crash_pipe_test_client.h"

namespace {

void SetEntry(crash_reporter::CrashMetadataEntry* entry, const wchar_t* key,
              const wchar_t* value) {
  wcsncpy(entry->key, key, crash_reporter::kMetadataKeyLength - 1);
  wcsncpy(entry->value, value, crash_reporter::kMetadataValueLength - 1);
}

// Registers |count| times with the largest metadata block; 100 + the number
// of accepted registrations.
int Flood(const wchar_t* pipe_name, int count) {
  static crash_reporter::CrashMetadataEntry metadata[4096] = {};
  int accepted = 0;
  bool dumped = false;
  for (int i = 0; i < count; ++i) {
    crash_reporter::TestCrashClient client(metadata, 4096);
    if (!client.Register(pipe_name))
      continue;
    ++accepted;
    if (!dumped) {
      // The reporter copies the whole block for this request.
      client.RequestDump();
      dumped = true;
    }
  }
  return 100 + accepted;
}

int Burst(const wchar_t* pipe_name, const wchar_t* ready_name,
          const wchar_t* go_name, const wchar_t* leave_name) {
  HANDLE ready = ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, ready_name);
  HANDLE go = ::OpenEventW(SYNCHRONIZE, FALSE, go_name);
  HANDLE leave = ::OpenEventW(SYNCHRONIZE, FALSE, leave_name);
  if (!ready || !go || !leave || !::ReleaseSemaphore(ready, 1, nullptr) ||
      ::WaitForSingleObject(go, 60000) != WAIT_OBJECT_0) {
    return 4;
  }
  crash_reporter::CrashPipeClient client(pipe_name, 0, nullptr, 0);
  const bool registered = client.Register();
  if (!::ReleaseSemaphore(ready, 1, nullptr) ||
      ::WaitForSingleObject(leave, 60000) != WAIT_OBJECT_0) {
    return 4;
  }
  return registered ? 0 : 2;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc < 3)
    return 4;
  if (wcscmp(argv[2], L"flood") == 0 && argc == 4)
    return Flood(argv[1], _wtoi(argv[3]));
  if (wcscmp(argv[2], L"burst") == 0 && argc == 6)
    return Burst(argv[1], argv[3], argv[4], argv[5]);
  if (argc != 3)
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
