/*
 * Test helpers that act as a crash-pipe client. ConnectToCrashPipe opens the named pipe, retrying
 * while it is busy, and switches it to message mode; ExchangeRawMessage sends arbitrary bytes and
 * reads one fixed-size reply. TestCrashClient builds a registration request from the addresses of
 * its own fields, registers and keeps the handles from the response, and RequestDump then drives
 * one dump through those handles.
 */
#include "desktop/windows/crash_reporter/reporter/crash_pipe_test_client.h"

#include <string.h>

#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"

namespace crash_reporter {

namespace {

// Keeps only the low 32 bits of the pointer's value.
uint32_t AddressOf(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

HANDLE HandleOf(uint32_t value) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

}  // namespace

base::win::ScopedHandle ConnectToCrashPipe(const std::wstring& pipe_name) {
  base::win::ScopedHandle pipe(::CreateFileW(
      pipe_name.c_str(), FILE_READ_DATA | FILE_WRITE_DATA |
                             FILE_WRITE_ATTRIBUTES,
      0, nullptr, OPEN_EXISTING,
      SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  // Retries only while the error is ERROR_PIPE_BUSY, at most 10 times, each after waiting up to
  // 2000 ms for a free instance; any other failure returns the invalid handle at once.
  for (int i = 0; !pipe.IsValid() && i < 10 &&
                  ::GetLastError() == ERROR_PIPE_BUSY;
       ++i) {
    ::WaitNamedPipeW(pipe_name.c_str(), 2000);
    pipe.Set(::CreateFileW(
        pipe_name.c_str(), FILE_READ_DATA | FILE_WRITE_DATA |
                               FILE_WRITE_ATTRIBUTES,
        0, nullptr, OPEN_EXISTING,
        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  }
  // Each read must return one whole message; a handle that cannot be switched is closed and
  // returned invalid.
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (pipe.IsValid() &&
      !::SetNamedPipeHandleState(pipe.Get(), &mode, nullptr, nullptr)) {
    pipe.Close();
  }
  return pipe;
}

bool ExchangeRawMessage(HANDLE pipe, const void* data, size_t size,
                        CrashMessage* reply) {
  // Zeroed first, so a failed or short read leaves no stale bytes in the reply.
  memset(reply, 0, sizeof(*reply));
  DWORD written = 0;
  if (!::WriteFile(pipe, data, static_cast<DWORD>(size), &written, nullptr))
    return false;
  DWORD read = 0;
  // Succeeds only when the reply fills the whole CrashMessage.
  return ::ReadFile(pipe, reply, sizeof(*reply), &read, nullptr) &&
         read == sizeof(*reply);
}

TestCrashClient::TestCrashClient(const CrashMetadataEntry* metadata,
                                 uint32_t metadata_count)
    : metadata_(metadata), metadata_count_(metadata_count) {}

TestCrashClient::~TestCrashClient() = default;

CrashMessage TestCrashClient::MakeRequest() const {
  CrashMessage request = {};
  request.tag = kCrashMessageRegistrationRequest;
  request.process_id = ::GetCurrentProcessId();
  // The request carries addresses inside this object, so the object must stay alive and in place
  // for as long as the server may read through them.
  request.thread_id_address = AddressOf(&requesting_thread_id_);
  request.exception_pointers_address = AddressOf(&exception_pointers_);
  request.assertion_address = AddressOf(&assertion_);
  request.metadata_address = AddressOf(metadata_);
  request.metadata_count = metadata_count_;
  return request;
}

bool TestCrashClient::Register(const std::wstring& pipe_name) {
  base::win::ScopedHandle pipe = ConnectToCrashPipe(pipe_name);
  if (!pipe.IsValid())
    return false;
  CrashMessage request = MakeRequest();
  CrashMessage response = {};
  if (!ExchangeRegistration(pipe.Get(), request, &response))
    return false;
  dump_request_.Set(HandleOf(response.dump_request_handle));
  dump_done_.Set(HandleOf(response.dump_done_handle));
  server_alive_.Set(HandleOf(response.server_alive_handle));
  server_process_id_ = response.process_id;
  return true;
}

TestCrashClient::DumpResult TestCrashClient::RequestDump() {
  // Stored before the request is signalled, so the value at thread_id_address names the thread
  // that asked.
  requesting_thread_id_ = ::GetCurrentThreadId();
  // Resetting first keeps a signal left over from an earlier dump from being taken as this dump's
  // answer.
  if (!::ResetEvent(dump_done_.Get()) || !::SetEvent(dump_request_.Get()))
    return kDumpFailed;
  const HANDLE handles[] = {dump_done_.Get(), server_alive_.Get()};
  // Waits up to 15000 ms. The second handle counts even when its wait ends abandoned, and a
  // timeout or a failed wait gives kDumpFailed.
  switch (::WaitForMultipleObjects(2, handles, FALSE, 15000)) {
    case WAIT_OBJECT_0:
      return kDumpDone;
    case WAIT_OBJECT_0 + 1:
    case WAIT_ABANDONED_0 + 1:
      return kServerGone;
    default:
      return kDumpFailed;
  }
}

}  // namespace crash_reporter
