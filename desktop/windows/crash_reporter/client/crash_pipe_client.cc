/*
 * Carries out the client side of the crash pipe. Connect either takes a given pipe handle or opens
 * the pipe by name, retrying while it is busy, and switches it to message mode. Register sends a
 * request that carries the 32-bit addresses of this object's fields and of the metadata.
 * ExchangeRegistration checks the reply, acknowledges it and hands back three event handles, which
 * become members. RequestDump fills the fields the reporter reads, signals the request event and
 * waits until either the done event is set or the server-alive object fires.
 */
#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"

#include <string.h>

#include <algorithm>

namespace crash_reporter {

namespace {

// A busy pipe is waited for in waits of at most kBusyPipeWaitMs, and tried
// again after each until kBusyPipeWaitTotalMs have passed: every waiter wakes
// when the pipe frees and only one wins it, so a client of a burst may lose
// many times before its turn.
constexpr DWORD kBusyPipeWaitMs = 2000;
// Two waits of 2000 ms make a total of 4000 ms. A client that keeps losing the race for the freed
// pipe gives up after that total.
constexpr DWORD kBusyPipeWaitTotalMs = 2 * kBusyPipeWaitMs;

// Addresses and handles travel as 32-bit message fields; wider values are cut to their low 32
// bits.
uint32_t AddressOf(const volatile void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

HANDLE HandleOf(uint32_t value) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

HANDLE OpenPipe(const std::wstring& name) {
  // Share mode 0 asks for exclusive access. SECURITY_IDENTIFICATION lets the server identify this
  // client but not act as it.
  return ::CreateFileW(name.c_str(),
                       FILE_READ_DATA | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES,
                       0, nullptr, OPEN_EXISTING,
                       SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                       nullptr);
}

}  // namespace

bool ExchangeRegistration(HANDLE pipe,
                          const CrashMessage& request,
                          CrashMessage* response) {
  // TransactNamedPipe writes one message and reads one reply. It needs a message-mode handle,
  // which Connect provides. A short reply or a reply that lacks the tag, pid or any of the three
  // handles is rejected before anything is acknowledged.
  CrashMessage sent = request;
  DWORD read = 0;
  if (!::TransactNamedPipe(pipe, &sent, sizeof(sent), response,
                           sizeof(*response), &read, nullptr) ||
      read != sizeof(*response) ||
      response->tag != kCrashMessageRegistrationResponse ||
      !response->process_id || !response->dump_request_handle ||
      !response->dump_done_handle || !response->server_alive_handle) {
    return false;
  }

  // The acknowledgement is sent only after the reply has been checked. If it cannot be written,
  // the registration does not count.
  CrashMessage ack = {};
  ack.tag = kCrashMessageAcknowledgement;
  DWORD written = 0;
  if (::WriteFile(pipe, &ack, sizeof(ack), &written, nullptr) &&
      written == sizeof(ack)) {
    return true;
  }
  // Not registered (the server gave up on the handshake): the handles of
  // the response are this process's to close.
  for (uint32_t handle : {response->dump_request_handle,
                          response->dump_done_handle,
                          response->server_alive_handle}) {
    ::CloseHandle(HandleOf(handle));
  }
  return false;
}

CrashPipeClient::CrashPipeClient(const std::wstring& pipe_name,
                                 uint32_t dump_type,
                                 const CrashMetadataEntry* metadata,
                                 uint32_t metadata_count)
    : pipe_name_(pipe_name),
      metadata_(metadata),
      metadata_count_(metadata_count),
      dump_type_(dump_type) {}

CrashPipeClient::CrashPipeClient(HANDLE pipe,
                                 uint32_t dump_type,
                                 const CrashMetadataEntry* metadata,
                                 uint32_t metadata_count)
    : given_pipe_(pipe),
      metadata_(metadata),
      metadata_count_(metadata_count),
      dump_type_(dump_type) {}

CrashPipeClient::~CrashPipeClient() = default;

base::win::ScopedHandle CrashPipeClient::Connect() {
  base::win::ScopedHandle pipe;
  if (given_pipe_.IsValid()) {
    pipe.Set(given_pipe_.Take());
  } else {
    if (pipe_name_.empty())
      return pipe;
    // Elapsed time is computed by unsigned subtraction, so it stays correct across a GetTickCount
    // wraparound.
    const DWORD start = ::GetTickCount();
    pipe.Set(OpenPipe(pipe_name_));
    while (!pipe.IsValid() && ::GetLastError() == ERROR_PIPE_BUSY) {
      // For example, after 2500 ms have passed the next wait is min(2000, 1500) = 1500 ms, and the
      // loop stops once 4000 ms have passed.
      const DWORD waited = ::GetTickCount() - start;
      if (waited >= kBusyPipeWaitTotalMs)
        break;
      ::WaitNamedPipeW(pipe_name_.c_str(),
                       std::min(kBusyPipeWaitMs, kBusyPipeWaitTotalMs - waited));
      pipe.Set(OpenPipe(pipe_name_));
    }
    if (!pipe.IsValid())
      return pipe;
  }
  // Message read mode is set on a given handle too, because TransactNamedPipe in
  // ExchangeRegistration needs it.
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!::SetNamedPipeHandleState(pipe.Get(), &mode, nullptr, nullptr))
    pipe.Close();
  return pipe;
}

bool CrashPipeClient::Register() {
  if (IsRegistered())
    return true;
  // The pipe is needed only for the handshake; its ScopedHandle closes it on every return from
  // this method.
  base::win::ScopedHandle pipe = Connect();
  if (!pipe.IsValid())
    return false;

  CrashMessage request = {};
  request.tag = kCrashMessageRegistrationRequest;
  request.process_id = ::GetCurrentProcessId();
  request.dump_type = dump_type_;
  // These fields stay empty until RequestDump fills them; the reporter reads them through these
  // addresses only after a request is signalled.
  request.thread_id_address = AddressOf(&requesting_thread_id_);
  request.exception_pointers_address = AddressOf(&exception_pointers_);
  request.assertion_address = AddressOf(&assertion_);
  request.metadata_address = AddressOf(metadata_);
  request.metadata_count = metadata_count_;

  CrashMessage response = {};
  if (!ExchangeRegistration(pipe.Get(), request, &response))
    return false;
  // The handles become this object's to close. A valid |dump_request_| is what IsRegistered
  // checks.
  dump_request_.Set(HandleOf(response.dump_request_handle));
  dump_done_.Set(HandleOf(response.dump_done_handle));
  server_alive_.Set(HandleOf(response.server_alive_handle));
  server_process_id_ = response.process_id;
  return true;
}

bool CrashPipeClient::RequestDump(EXCEPTION_POINTERS* exception_pointers,
                                  const AssertionRecord* assertion) {
  if (!IsRegistered())
    return false;
  // The fields are written before the request event is set, so the reporter finds them filled when
  // it wakes.
  exception_pointers_ = exception_pointers;
  requesting_thread_id_ = ::GetCurrentThreadId();
  // A null |assertion| zeroes the record, so a record left from an earlier request is never read
  // again.
  if (assertion)
    memcpy(&assertion_, assertion, sizeof(assertion_));
  else
    memset(&assertion_, 0, sizeof(assertion_));

  // Resetting the done event first keeps a done signal from an earlier request from ending this
  // wait.
  if (!::ResetEvent(dump_done_.Get()) || !::SetEvent(dump_request_.Get()))
    return false;
  const HANDLE handles[] = {dump_done_.Get(), server_alive_.Get()};
  // Only the done event (index 0) counts as handled. The server-alive object firing (index 1,
  // including an abandoned mutex) or the 15 s time-out gives false.
  return ::WaitForMultipleObjects(2, handles, FALSE, kDumpRequestTimeoutMs) ==
         WAIT_OBJECT_0;
}

}  // namespace crash_reporter
