// The reporter's end of the crash pipe. Clients register one at a time over
// a single pipe instance and receive three handles (dump request, dump done,
// server alive); a dump request then arrives through the client's event and
// is handled on a system pool thread.
//
//   CrashServer server(pipe_name, security_attributes, nullptr, nullptr,
//                      &HandleDump, context, nullptr, nullptr, nullptr,
//                      nullptr);
//   if (!server.Start()) ...
//
// The pipe's state machine runs in the system wait thread of the pipe's
// overlapped event, so its steps never overlap. A connected client gets a
// bounded time for each message; each process registers once, and a
// registration is live only once the client acknowledged it.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_SERVER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_SERVER_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <string>

#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"

namespace crash_reporter {

class ClientRecord;
class CrashServer;

// Callbacks of the server. The dump callback runs on a pool thread, in
// parallel for different clients; |dump_path| is always null.
using CrashServerConnectCallback = void (*)(void* context,
                                            const ClientRecord* client);
using CrashServerDumpCallback = void (*)(void* context,
                                         const ClientRecord* client,
                                         const std::wstring* dump_path);
using CrashServerExitCallback = void (*)(void* context,
                                         const ClientRecord* client);
using CrashServerUploadCallback = void (*)(void* context, DWORD process_id);

// Metadata entries beyond this count are not copied from a client.
constexpr uint32_t kMaxClientMetadataCount = 4096;

// How long a connected client may take for its handshake before the server
// disconnects it and serves the next one. Clients that find the pipe busy
// keep trying for up to twice 2000 ms.
constexpr DWORD kClientHandshakeTimeoutMs = 1000;

// A registered client, as the server knows it. Owned by the server.
class ClientRecord {
 public:
  ClientRecord(const ClientRecord&) = delete;
  ClientRecord& operator=(const ClientRecord&) = delete;
  ~ClientRecord();

  DWORD process_id() const { return process_id_; }
  uint32_t dump_type() const { return dump_type_; }
  uint32_t thread_id_address() const { return thread_id_address_; }
  uint32_t exception_pointers_address() const {
    return exception_pointers_address_;
  }
  uint32_t assertion_address() const { return assertion_address_; }
  // The client's process, opened with full access.
  HANDLE process_handle() const { return process_.Get(); }
  FILETIME creation_time() const { return creation_time_; }

  // The server's copy of the client's metadata, made at the latest dump
  // request: the client's entries plus a last "ptime" entry (the client's
  // uptime in milliseconds). Null and 0 before the first request, and when
  // the client announced more than kMaxClientMetadataCount entries.
  const CrashMetadataEntry* metadata() const { return metadata_.get(); }
  size_t metadata_count() const { return metadata_ ? metadata_count_ + 1 : 0; }

 private:
  friend class CrashServer;

  ClientRecord(CrashServer* server, const CrashMessage& request);

  // Opens the client and makes its events; false on any failure.
  bool Initialize();
  // Copies the client's metadata and its uptime into metadata_.
  void ReadMetadata();
  // Registers the waits on the dump-request event and on the process.
  bool RegisterWaits();
  // Waits once for the next dump request. Called under the server's lock.
  bool ArmDumpWait();
  // Waits once more for the next dump request, unless the client ends.
  // Called under the server's lock.
  void RearmDumpWait();
  // Stops the dump-request wait and waits for its running callback.
  void UnregisterDumpWait();
  // Stops the process wait; |wait| chooses whether a running callback is
  // waited for.
  void UnregisterProcessWait(bool wait);
  // Closes the handles that were duplicated into the client.
  void CloseHandlesInClient();

  CrashServer* const server_;
  const DWORD process_id_;
  const uint32_t dump_type_;
  const uint32_t thread_id_address_;
  const uint32_t exception_pointers_address_;
  const uint32_t assertion_address_;
  const uint32_t metadata_address_;
  const uint32_t metadata_count_;
  std::unique_ptr<CrashMetadataEntry[]> metadata_;
  base::win::ScopedHandle process_;
  base::win::ScopedHandle dump_requested_;
  base::win::ScopedHandle dump_done_;
  HANDLE dump_request_wait_ = nullptr;  // Guarded by the server's lock.
  bool ending_ = false;                 // Guarded by the server's lock.
  HANDLE process_wait_ = nullptr;
  FILETIME creation_time_;
  // The handles duplicated into the client, valid in the client.
  HANDLE handles_in_client_[3] = {};
};

class CrashServer {
 public:
  enum State {
    kStateUninitialized = 0,
    kStateError = 1,
    kStateInitial = 2,
    kStateConnecting = 3,
    kStateConnected = 4,
    kStateReading = 5,
    kStateReadDone = 6,
    kStateWriting = 7,
    kStateWriteDone = 8,
    kStateReadingAck = 9,
    kStateDisconnecting = 10,
  };

  // |security_attributes| may be null and must outlive Start(). Any callback
  // may be null.
  CrashServer(const std::wstring& pipe_name,
              SECURITY_ATTRIBUTES* security_attributes,
              CrashServerConnectCallback connect_callback,
              void* connect_context,
              CrashServerDumpCallback dump_callback,
              void* dump_context,
              CrashServerExitCallback exit_callback,
              void* exit_context,
              CrashServerUploadCallback upload_callback,
              void* upload_context);
  CrashServer(const CrashServer&) = delete;
  CrashServer& operator=(const CrashServer&) = delete;
  // Stops serving: waits for running callbacks, ends pending pipe I/O and
  // destroys every client record.
  ~CrashServer();

  // Creates the pipe (first instance only) and starts serving. Allowed once.
  // The calling thread owns the server-alive mutex until destruction, so the
  // server must be destroyed on that thread, and that thread must not end
  // first (clients would see the server gone).
  bool Start();

  // The number of registered clients.
  size_t ClientCountForTesting();

 private:
  friend class ClientRecord;

  static void CALLBACK OnPipeEvent(void* context, BOOLEAN timed_out);
  static void CALLBACK OnClientTimeout(void* context, BOOLEAN timed_out);
  static void CALLBACK OnDumpRequest(void* context, BOOLEAN timed_out);
  static void CALLBACK OnClientEnd(void* context, BOOLEAN timed_out);

  // One step of the pipe's state machine.
  void HandlePipeEvent();
  // A client connected: its handshake must end within
  // kClientHandshakeTimeoutMs. Then the timer ends the connection's I/O.
  void StartClientTimer();
  // Deletes the timer, waiting for a running callback.
  void StopClientTimer();
  // The timer's callback (a timer-queue thread).
  void HandleClientTimeout();
  // Starts an overlapped read or write of message_, unless the client's
  // time ran out.
  bool StartClientIo(bool write);
  void HandleInitialState();
  void HandleConnectingState();
  void HandleConnectedState();
  void HandleReadingState();
  void HandleReadDoneState();
  void HandleWritingState();
  void HandleWriteDoneState();
  void HandleReadingAckState();
  void HandleDisconnectingState();

  // Answers the registration request in message_ and keeps the client
  // pending; false when it must be disconnected.
  bool RegisterClient();
  // The pending client acknowledged: its record becomes live.
  bool CompleteRegistration();
  // Duplicates the three handles of |client| into it and fills the response.
  bool PrepareResponse(ClientRecord* client, CrashMessage* response);
  // Whether a live record of |process_id| is in the list.
  bool IsRegistered(DWORD process_id);
  // Moves |*client| into the list; false, leaving it with the caller, when
  // the server shuts down or memory runs out.
  bool AddClient(std::unique_ptr<ClientRecord>* client);
  // Stops the waits of an acknowledged record that is not in the list; the
  // client keeps its handles.
  void DiscardClient(ClientRecord* client);
  // Takes |client| out of the list; null when it is no longer there.
  std::unique_ptr<ClientRecord> RemoveClient(const ClientRecord* client);
  // Starts an overlapped read of one message into message_.
  bool StartRead();
  // Sets the pipe event so that the next step runs; the error state when
  // that fails.
  void Signal();
  // Moves to |state| and signals.
  void SignalState(State state);

  void HandleDumpRequest(ClientRecord* client);
  void HandleClientEnd(ClientRecord* client);

  base::Lock lock_;
  std::list<std::unique_ptr<ClientRecord>> clients_;  // Guarded by lock_.
  const std::wstring pipe_name_;
  SECURITY_ATTRIBUTES* const security_attributes_;
  base::win::ScopedHandle pipe_;
  HANDLE pipe_wait_ = nullptr;
  base::win::ScopedHandle server_alive_;
  const CrashServerConnectCallback connect_callback_;
  void* const connect_context_;
  const CrashServerDumpCallback dump_callback_;
  void* const dump_context_;
  const CrashServerExitCallback exit_callback_;
  void* const exit_context_;
  const CrashServerUploadCallback upload_callback_;
  void* const upload_context_;
  const bool read_metadata_before_dump_ = true;
  State state_ = kStateUninitialized;
  bool shutting_down_ = false;  // Guarded by lock_.
  OVERLAPPED overlapped_;
  base::win::ScopedHandle pipe_event_;
  CrashMessage message_;
  // Bounds the handshake of the connected client; wait thread only.
  HANDLE client_timer_ = nullptr;
  // The connected client's time ran out; guarded by lock_.
  bool client_timed_out_ = false;
  // The client of the current handshake, answered but not yet acknowledged;
  // wait thread only.
  std::unique_ptr<ClientRecord> pending_client_;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_SERVER_H_
