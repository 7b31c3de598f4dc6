// Test-only client of the crash pipe: the registration handshake and dump
// requests, plus raw message exchange for malformed-input tests.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_PIPE_TEST_CLIENT_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_PIPE_TEST_CLIENT_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"

namespace crash_reporter {

// Opens |pipe_name| in message mode; invalid on failure.
base::win::ScopedHandle ConnectToCrashPipe(const std::wstring& pipe_name);

// Writes |size| bytes of |data| as one message and reads one reply of up to
// 44 bytes into |reply|. False when the server closed the connection.
bool ExchangeRawMessage(HANDLE pipe, const void* data, size_t size,
                        CrashMessage* reply);

class TestCrashClient {
 public:
  enum DumpResult { kDumpDone, kServerGone, kDumpFailed };

  TestCrashClient(const CrashMetadataEntry* metadata, uint32_t metadata_count);
  TestCrashClient(const TestCrashClient&) = delete;
  TestCrashClient& operator=(const TestCrashClient&) = delete;
  ~TestCrashClient();

  // The registration request that this client sends.
  CrashMessage MakeRequest() const;

  // Full handshake: request, response, acknowledgement.
  bool Register(const std::wstring& pipe_name);

  // Fires the dump request and waits for the answer or the server's end.
  DumpResult RequestDump();

  DWORD server_process_id() const { return server_process_id_; }
  const DWORD* thread_id_address() const { return &requesting_thread_id_; }

 private:
  const CrashMetadataEntry* const metadata_;
  const uint32_t metadata_count_;
  base::win::ScopedHandle dump_request_;
  base::win::ScopedHandle dump_done_;
  base::win::ScopedHandle server_alive_;
  DWORD server_process_id_ = 0;
  DWORD requesting_thread_id_ = 0;
  EXCEPTION_POINTERS* exception_pointers_ = nullptr;
  AssertionRecord assertion_ = {};
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_PIPE_TEST_CLIENT_H_
