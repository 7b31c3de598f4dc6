// The client half of the crash pipe: registers once with the reporter's
// crash server and then hands crashes over through the events it received.
//
//   CrashPipeClient client(GetCrashPipeName(reporter_pid), 0,
//                          metadata, metadata_count);
//   if (client.Register())
//     ...
//   client.RequestDump(exception_pointers, nullptr);
//
// The server reads the requesting thread id, the exception pointers and the
// assertion record out of this object's memory at the addresses sent at
// registration, so the object must not move while registered.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_CRASH_PIPE_CLIENT_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_CRASH_PIPE_CLIENT_H_

#include <windows.h>

#include <stdint.h>

#include <string>

#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"

namespace crash_reporter {

// How long a dump request waits for the reporter at most.
constexpr DWORD kDumpRequestTimeoutMs = 15000;

// The registration exchange on a connected message-mode |pipe|: sends
// |request|, checks that |response| names the server process and carries all
// three event handles, and acknowledges it. False on any failure.
bool ExchangeRegistration(HANDLE pipe,
                          const CrashMessage& request,
                          CrashMessage* response);

class CrashPipeClient {
 public:
  // Connects by |pipe_name|.
  CrashPipeClient(const std::wstring& pipe_name,
                  uint32_t dump_type,
                  const CrashMetadataEntry* metadata,
                  uint32_t metadata_count);
  // Uses the connected |pipe| (taken over) once instead of opening a name.
  CrashPipeClient(HANDLE pipe,
                  uint32_t dump_type,
                  const CrashMetadataEntry* metadata,
                  uint32_t metadata_count);
  CrashPipeClient(const CrashPipeClient&) = delete;
  CrashPipeClient& operator=(const CrashPipeClient&) = delete;
  ~CrashPipeClient();

  // The registration handshake; true when registered (at once when it was
  // before). The pipe is closed afterwards in every case.
  bool Register();

  bool IsRegistered() const { return dump_request_.IsValid(); }

  // Hands a crash of the calling thread to the reporter and waits for it.
  // True only when the reporter reported the dump handled; false when not
  // registered, on a time-out, or when the reporter went away.
  bool RequestDump(EXCEPTION_POINTERS* exception_pointers,
                   const AssertionRecord* assertion);

  DWORD server_process_id() const { return server_process_id_; }

 private:
  // Opens the pipe in message mode; invalid on failure.
  base::win::ScopedHandle Connect();

  const std::wstring pipe_name_;
  base::win::ScopedHandle given_pipe_;
  const CrashMetadataEntry* const metadata_;
  const uint32_t metadata_count_;
  const uint32_t dump_type_;
  base::win::ScopedHandle dump_request_;
  base::win::ScopedHandle dump_done_;
  base::win::ScopedHandle server_alive_;
  DWORD server_process_id_ = 0;
  // Read by the reporter from outside; volatile so that the stores before a
  // dump request are not dropped.
  volatile DWORD requesting_thread_id_ = 0;
  EXCEPTION_POINTERS* volatile exception_pointers_ = nullptr;
  AssertionRecord assertion_ = {};
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_CRASH_PIPE_CLIENT_H_
