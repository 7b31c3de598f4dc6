#include "desktop/windows/crash_reporter/reporter/crash_server.h"

#include <string.h>
#include <wchar.h>

#include <new>
#include <utility>

#include "base/logging.h"
#include "base/strings/stringprintf.h"

namespace crash_reporter {

namespace {

constexpr DWORD kPipeBufferSize = 64;
constexpr wchar_t kUptimeKey[] = L"ptime";

uint64_t FileTimeToUint64(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) |
         time.dwLowDateTime;
}

// Unregisters |wait|; |wait_for_callbacks| waits for a running callback.
void UnregisterWait(HANDLE* wait, bool wait_for_callbacks) {
  if (!*wait)
    return;
  if (!::UnregisterWaitEx(*wait, wait_for_callbacks ? INVALID_HANDLE_VALUE
                                                     : nullptr) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    PLOG(ERROR) << "UnregisterWaitEx failed";
  }
  *wait = nullptr;
}

}  // namespace

// ClientRecord ---------------------------------------------------------------

ClientRecord::ClientRecord(CrashServer* server, const CrashMessage& request)
    : server_(server),
      process_id_(request.process_id),
      dump_type_(request.dump_type),
      thread_id_address_(request.thread_id_address),
      exception_pointers_address_(request.exception_pointers_address),
      assertion_address_(request.assertion_address),
      metadata_address_(request.metadata_address),
      metadata_count_(request.metadata_count) {
  ::GetSystemTimeAsFileTime(&creation_time_);
}

ClientRecord::~ClientRecord() = default;

bool ClientRecord::Initialize() {
  process_.Set(::OpenProcess(GENERIC_ALL, FALSE, process_id_));
  if (!process_.IsValid()) {
    PLOG(ERROR) << "Cannot open crash client " << process_id_;
    return false;
  }
  FILETIME creation, exit, kernel, user;
  if (::GetProcessTimes(process_.Get(), &creation, &exit, &kernel, &user))
    creation_time_ = creation;
  dump_requested_.Set(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  dump_done_.Set(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!dump_requested_.IsValid() || !dump_done_.IsValid()) {
    PLOG(ERROR) << "Cannot create the events of crash client " << process_id_;
    return false;
  }
  return true;
}

bool ClientRecord::ArmDumpWait() {
  if (::RegisterWaitForSingleObject(
          &dump_request_wait_, dump_requested_.Get(),
          &CrashServer::OnDumpRequest, this, INFINITE,
          WT_EXECUTEONLYONCE | WT_EXECUTELONGFUNCTION)) {
    return true;
  }
  dump_request_wait_ = nullptr;
  PLOG(ERROR) << "Cannot wait for dump requests of " << process_id_;
  return false;
}

bool ClientRecord::RegisterWaits() {
  {
    // A registered client may ask at once: the callback rearms under the
    // lock, so it finds the wait stored.
    base::AutoLock lock(server_->lock_);
    if (!ArmDumpWait())
      return false;
  }
  if (!::RegisterWaitForSingleObject(&process_wait_, process_.Get(),
                                     &CrashServer::OnClientEnd, this,
                                     INFINITE, WT_EXECUTEONLYONCE)) {
    process_wait_ = nullptr;
    PLOG(ERROR) << "Cannot wait for the end of " << process_id_;
    return false;
  }
  return true;
}

void ClientRecord::RearmDumpWait() {
  if (ending_)
    return;
  // This runs inside the callback of the current wait, which therefore is
  // only released, not waited for.
  HANDLE finished = dump_request_wait_;
  dump_request_wait_ = nullptr;
  ArmDumpWait();
  UnregisterWait(&finished, false);
}

void ClientRecord::UnregisterDumpWait() {
  HANDLE wait;
  {
    base::AutoLock lock(server_->lock_);
    ending_ = true;
    wait = dump_request_wait_;
    dump_request_wait_ = nullptr;
  }
  // The callback of an earlier wait may still be returning from
  // RearmDumpWait(); it touches nothing of this record once it has left the
  // lock.
  UnregisterWait(&wait, true);
}

void ClientRecord::UnregisterProcessWait(bool wait) {
  UnregisterWait(&process_wait_, wait);
}

void ClientRecord::CloseHandlesInClient() {
  for (HANDLE& handle : handles_in_client_) {
    if (handle) {
      ::DuplicateHandle(process_.Get(), handle, nullptr, nullptr, 0, FALSE,
                        DUPLICATE_CLOSE_SOURCE);
      handle = nullptr;
    }
  }
}

void ClientRecord::ReadMetadata() {
  if (metadata_count_ > kMaxClientMetadataCount) {
    LOG(ERROR) << "Crash client " << process_id_ << " announced "
               << metadata_count_ << " metadata entries; not copied";
    return;
  }
  const size_t size = metadata_count_ * sizeof(CrashMetadataEntry);
  if (!metadata_) {
    metadata_.reset(new (std::nothrow) CrashMetadataEntry[metadata_count_ + 1]);
    if (!metadata_) {
      LOG(ERROR) << "No memory for the metadata of crash client "
                 << process_id_ << "; not copied";
      return;
    }
    memset(metadata_.get(), 0, size + sizeof(CrashMetadataEntry));
    wcscpy(metadata_[metadata_count_].key, kUptimeKey);
  }
  SIZE_T read = 0;
  if (size != 0 &&
      (!::ReadProcessMemory(process_.Get(),
                            reinterpret_cast<const void*>(
                                static_cast<uintptr_t>(metadata_address_)),
                            metadata_.get(), size, &read) ||
       read != size)) {
    PLOG(ERROR) << "Cannot read the metadata of crash client " << process_id_
                << " (" << read << " of " << size << " bytes)";
    // A partial or failed read leaves no half-copied entries behind.
    memset(metadata_.get(), 0, size);
  }
  // Entries of a lying client may lack their terminating zero.
  for (uint32_t i = 0; i < metadata_count_; ++i) {
    metadata_[i].key[kMetadataKeyLength - 1] = 0;
    metadata_[i].value[kMetadataValueLength - 1] = 0;
  }

  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t now_ticks = FileTimeToUint64(now);
  const uint64_t start_ticks = FileTimeToUint64(creation_time_);
  const uint64_t uptime_ms =
      now_ticks > start_ticks ? (now_ticks - start_ticks) / 10000 : 0;
  const std::wstring uptime = base::StringPrintf(L"%I64u", uptime_ms);
  CrashMetadataEntry& entry = metadata_[metadata_count_];
  wcsncpy(entry.value, uptime.c_str(), kMetadataValueLength - 1);
  entry.value[kMetadataValueLength - 1] = 0;
}

// CrashServer ----------------------------------------------------------------

CrashServer::CrashServer(const std::wstring& pipe_name,
                         SECURITY_ATTRIBUTES* security_attributes,
                         CrashServerConnectCallback connect_callback,
                         void* connect_context,
                         CrashServerDumpCallback dump_callback,
                         void* dump_context,
                         CrashServerExitCallback exit_callback,
                         void* exit_context,
                         CrashServerUploadCallback upload_callback,
                         void* upload_context)
    : pipe_name_(pipe_name),
      security_attributes_(security_attributes),
      connect_callback_(connect_callback),
      connect_context_(connect_context),
      dump_callback_(dump_callback),
      dump_context_(dump_context),
      exit_callback_(exit_callback),
      exit_context_(exit_context),
      upload_callback_(upload_callback),
      upload_context_(upload_context) {
  memset(&overlapped_, 0, sizeof(overlapped_));
  memset(&message_, 0, sizeof(message_));
}

CrashServer::~CrashServer() {
  {
    base::AutoLock lock(lock_);
    shutting_down_ = true;
  }
  // After this no step runs any more; a step that ran meanwhile saw the
  // shutting-down flag.
  UnregisterWait(&pipe_wait_, true);
  StopClientTimer();
  if (pipe_.IsValid()) {
    // The pipe's pending operation writes into overlapped_: end it and wait
    // for it before the structure goes away.
    ::CancelIoEx(pipe_.Get(), nullptr);
    DWORD bytes = 0;
    if (overlapped_.hEvent)
      ::GetOverlappedResult(pipe_.Get(), &overlapped_, &bytes, TRUE);
    ::DisconnectNamedPipe(pipe_.Get());
    pipe_.Close();
  }
  if (state_ != kStateUninitialized)
    state_ = kStateError;
  pending_client_.reset();

  // The list no longer changes: registrations are refused and ending clients
  // leave their records here.
  for (std::unique_ptr<ClientRecord>& client : clients_) {
    client->UnregisterProcessWait(true);
    client->UnregisterDumpWait();
  }
  clients_.clear();

  if (server_alive_.IsValid())
    ::ReleaseMutex(server_alive_.Get());
  server_alive_.Close();
  pipe_event_.Close();
}

bool CrashServer::Start() {
  if (state_ != kStateUninitialized)
    return false;
  state_ = kStateInitial;

  server_alive_.Set(::CreateMutexW(nullptr, TRUE, nullptr));
  if (!server_alive_.IsValid()) {
    PLOG(ERROR) << "Cannot create the server-alive mutex";
    return false;
  }
  pipe_event_.Set(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!pipe_event_.IsValid()) {
    PLOG(ERROR) << "Cannot create the pipe event";
    return false;
  }
  overlapped_.hEvent = pipe_event_.Get();
  pipe_.Set(::CreateNamedPipeW(
      pipe_name_.c_str(),
      PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, kPipeBufferSize,
      kPipeBufferSize, 0, security_attributes_));
  if (!pipe_.IsValid()) {
    PLOG(ERROR) << "Cannot create the crash pipe";
    return false;
  }
  // The pipe exists before the first step runs, which is registered last.
  if (!::RegisterWaitForSingleObject(&pipe_wait_, pipe_event_.Get(),
                                     &CrashServer::OnPipeEvent, this,
                                     INFINITE, WT_EXECUTEINWAITTHREAD)) {
    pipe_wait_ = nullptr;
    PLOG(ERROR) << "Cannot wait on the pipe event";
    return false;
  }
  if (!::SetEvent(pipe_event_.Get())) {
    PLOG(ERROR) << "Cannot start the crash pipe";
    state_ = kStateError;
    return false;
  }
  return true;
}

size_t CrashServer::ClientCountForTesting() {
  base::AutoLock lock(lock_);
  return clients_.size();
}

// static
void CALLBACK CrashServer::OnPipeEvent(void* context, BOOLEAN) {
  static_cast<CrashServer*>(context)->HandlePipeEvent();
}

// static
void CALLBACK CrashServer::OnClientTimeout(void* context, BOOLEAN) {
  static_cast<CrashServer*>(context)->HandleClientTimeout();
}

// static
void CALLBACK CrashServer::OnDumpRequest(void* context, BOOLEAN) {
  ClientRecord* client = static_cast<ClientRecord*>(context);
  client->server_->HandleDumpRequest(client);
}

// static
void CALLBACK CrashServer::OnClientEnd(void* context, BOOLEAN) {
  ClientRecord* client = static_cast<ClientRecord*>(context);
  client->server_->HandleClientEnd(client);
}

void CrashServer::Signal() {
  if (!::SetEvent(pipe_event_.Get())) {
    PLOG(ERROR) << "Cannot signal the pipe event";
    state_ = kStateError;
  }
}

void CrashServer::SignalState(State state) {
  state_ = state;
  Signal();
}

void CrashServer::HandlePipeEvent() {
  {
    base::AutoLock lock(lock_);
    if (shutting_down_) {
      state_ = kStateError;
      ::ResetEvent(pipe_event_.Get());
      return;
    }
  }
  switch (state_) {
    case kStateError:
      // Terminal: no further step runs; the destructor frees the rest.
      StopClientTimer();
      ::ResetEvent(pipe_event_.Get());
      pipe_.Close();
      break;
    case kStateInitial:
      HandleInitialState();
      break;
    case kStateConnecting:
      HandleConnectingState();
      break;
    case kStateConnected:
      HandleConnectedState();
      break;
    case kStateReading:
      HandleReadingState();
      break;
    case kStateReadDone:
      HandleReadDoneState();
      break;
    case kStateWriting:
      HandleWritingState();
      break;
    case kStateWriteDone:
      HandleWriteDoneState();
      break;
    case kStateReadingAck:
      HandleReadingAckState();
      break;
    case kStateDisconnecting:
      HandleDisconnectingState();
      break;
    case kStateUninitialized:
      break;
  }
}

void CrashServer::StartClientTimer() {
  {
    base::AutoLock lock(lock_);
    client_timed_out_ = false;
  }
  if (!::CreateTimerQueueTimer(&client_timer_, nullptr,
                               &CrashServer::OnClientTimeout, this,
                               kClientHandshakeTimeoutMs, 0,
                               WT_EXECUTEONLYONCE | WT_EXECUTEINTIMERTHREAD)) {
    // Served without a bound rather than not at all.
    PLOG(ERROR) << "Cannot time the crash client";
    client_timer_ = nullptr;
  }
}

void CrashServer::StopClientTimer() {
  if (!client_timer_)
    return;
  // Waits for a running callback: none runs once this returns.
  ::DeleteTimerQueueTimer(nullptr, client_timer_, INVALID_HANDLE_VALUE);
  client_timer_ = nullptr;
}

void CrashServer::HandleClientTimeout() {
  base::AutoLock lock(lock_);
  if (shutting_down_)
    return;
  LOG(ERROR) << "A crash client took more than " << kClientHandshakeTimeoutMs
             << " ms for its handshake; disconnected";
  // Disconnected here rather than by the next step: an acknowledgement
  // either completed the pending read already or fails in the client, and
  // never lands in a connection about to be dropped. The pending read or
  // write fails, and no further one starts; the next step disconnects.
  client_timed_out_ = true;
  ::DisconnectNamedPipe(pipe_.Get());
  ::CancelIoEx(pipe_.Get(), &overlapped_);
}

bool CrashServer::StartClientIo(bool write) {
  base::AutoLock lock(lock_);
  if (client_timed_out_) {
    ::SetLastError(ERROR_TIMEOUT);
    return false;
  }
  DWORD bytes = 0;
  const BOOL done =
      write ? ::WriteFile(pipe_.Get(), &message_, sizeof(message_), &bytes,
                          &overlapped_)
            : ::ReadFile(pipe_.Get(), &message_, sizeof(message_), &bytes,
                         &overlapped_);
  return done || ::GetLastError() == ERROR_IO_PENDING;
}

void CrashServer::HandleInitialState() {
  ::ResetEvent(pipe_event_.Get());
  if (::ConnectNamedPipe(pipe_.Get(), &overlapped_)) {
    StartClientTimer();
    SignalState(kStateConnected);
    return;
  }
  const DWORD error = ::GetLastError();
  switch (error) {
    case ERROR_IO_PENDING:
      state_ = kStateConnecting;
      break;
    case ERROR_PIPE_CONNECTED:
      StartClientTimer();
      SignalState(kStateConnected);
      break;
    case ERROR_NO_DATA:
      // A client connected and left before the connection was accepted.
      SignalState(kStateDisconnecting);
      break;
    default:
      LOG(ERROR) << "ConnectNamedPipe failed: " << error;
      SignalState(kStateError);
      break;
  }
}

void CrashServer::HandleConnectingState() {
  DWORD bytes = 0;
  if (::GetOverlappedResult(pipe_.Get(), &overlapped_, &bytes, FALSE)) {
    StartClientTimer();
    SignalState(kStateConnected);
    return;
  }
  if (::GetLastError() == ERROR_IO_INCOMPLETE)
    return;
  SignalState(kStateDisconnecting);
}

bool CrashServer::StartRead() {
  memset(&message_, 0, sizeof(message_));
  return StartClientIo(false);
}

void CrashServer::HandleConnectedState() {
  if (StartRead()) {
    state_ = kStateReading;
    return;
  }
  PLOG(ERROR) << "Cannot read from a crash client";
  SignalState(kStateDisconnecting);
}

void CrashServer::HandleReadingState() {
  DWORD bytes = 0;
  if (::GetOverlappedResult(pipe_.Get(), &overlapped_, &bytes, FALSE)) {
    if (bytes == sizeof(message_)) {
      SignalState(kStateReadDone);
      return;
    }
    LOG(ERROR) << "Refused a crash pipe message of " << bytes << " bytes";
  } else {
    const DWORD error = ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE)
      return;
    // ERROR_MORE_DATA: a message longer than the protocol's.
    LOG(ERROR) << "Cannot read a crash pipe message: error " << error;
  }
  SignalState(kStateDisconnecting);
}

void CrashServer::HandleReadDoneState() {
  switch (message_.tag) {
    case kCrashMessageRegistrationRequest:
      if (RegisterClient()) {
        state_ = kStateWriting;
        return;
      }
      break;
    case kCrashMessageUploadRequest:
      if (upload_callback_)
        upload_callback_(upload_context_, message_.process_id);
      break;
    default:
      LOG(ERROR) << "Unexpected crash pipe message tag " << message_.tag;
      break;
  }
  SignalState(kStateDisconnecting);
}

bool CrashServer::RegisterClient() {
  if (!message_.process_id || !message_.thread_id_address ||
      !message_.exception_pointers_address || !message_.assertion_address) {
    LOG(ERROR) << "Incomplete crash client registration";
    return false;
  }
  // The process that is connected must be the one that registers: a client
  // that names another process would have the server open that process and
  // place handles in it.
  ULONG pipe_client_id = 0;
  if (!::GetNamedPipeClientProcessId(pipe_.Get(), &pipe_client_id) ||
      pipe_client_id != message_.process_id) {
    LOG(ERROR) << "Crash client " << pipe_client_id
               << " registered as process " << message_.process_id;
    return false;
  }

  if (IsRegistered(message_.process_id)) {
    // Each client registers once; a process that asks again (a runaway or
    // hostile one) would otherwise pile up records until it ends.
    LOG(ERROR) << "Crash client " << message_.process_id
               << " is registered already";
    return false;
  }

  std::unique_ptr<ClientRecord> client(new (std::nothrow)
                                           ClientRecord(this, message_));
  if (!client) {
    LOG(ERROR) << "No memory to register crash client " << message_.process_id;
    return false;
  }
  CrashMessage response;
  if (!client->Initialize() || !PrepareResponse(client.get(), &response)) {
    client->CloseHandlesInClient();
    return false;
  }
  const DWORD process_id = message_.process_id;
  message_ = response;
  if (!StartClientIo(true)) {
    PLOG(ERROR) << "Cannot answer crash client " << process_id;
    client->CloseHandlesInClient();
    return false;
  }
  // Live only once the acknowledgement arrives.
  pending_client_ = std::move(client);
  return true;
}

bool CrashServer::CompleteRegistration() {
  std::unique_ptr<ClientRecord> client = std::move(pending_client_);
  if (!client)
    return false;
  ClientRecord* const record = client.get();
  if (!AddClient(&client)) {
    DiscardClient(client.get());
    return false;
  }
  // In the list before its waits run: an end of the client that they see at
  // once finds the record there.
  if (!record->RegisterWaits()) {
    std::unique_ptr<ClientRecord> removed = RemoveClient(record);
    if (removed)
      DiscardClient(removed.get());
    return false;
  }
  if (connect_callback_) {
    base::AutoLock lock(lock_);
    for (const std::unique_ptr<ClientRecord>& listed : clients_) {
      if (listed.get() == record) {
        connect_callback_(connect_context_, record);
        break;
      }
    }
  }
  return true;
}

bool CrashServer::PrepareResponse(ClientRecord* client,
                                  CrashMessage* response) {
  memset(response, 0, sizeof(*response));
  response->tag = kCrashMessageRegistrationResponse;
  response->process_id = ::GetCurrentProcessId();
  const struct {
    HANDLE source;
    DWORD access;
  } handles[3] = {
      {client->dump_requested_.Get(), EVENT_MODIFY_STATE},
      {client->dump_done_.Get(), SYNCHRONIZE | EVENT_MODIFY_STATE},
      {server_alive_.Get(), SYNCHRONIZE},
  };
  for (int i = 0; i < 3; ++i) {
    if (!::DuplicateHandle(::GetCurrentProcess(), handles[i].source,
                           client->process_.Get(),
                           &client->handles_in_client_[i], handles[i].access,
                           FALSE, 0)) {
      client->handles_in_client_[i] = nullptr;
      PLOG(ERROR) << "Cannot give crash client " << client->process_id()
                  << " its handles";
      return false;
    }
  }
  response->dump_request_handle =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
          client->handles_in_client_[0]));
  response->dump_done_handle = static_cast<uint32_t>(
      reinterpret_cast<uintptr_t>(client->handles_in_client_[1]));
  response->server_alive_handle = static_cast<uint32_t>(
      reinterpret_cast<uintptr_t>(client->handles_in_client_[2]));
  return true;
}

bool CrashServer::IsRegistered(DWORD process_id) {
  base::AutoLock lock(lock_);
  for (const std::unique_ptr<ClientRecord>& client : clients_) {
    if (client->process_id() == process_id)
      return true;
  }
  return false;
}

bool CrashServer::AddClient(std::unique_ptr<ClientRecord>* client) {
  base::AutoLock lock(lock_);
  if (shutting_down_) {
    (*client)->ending_ = true;
    return false;
  }
  try {
    clients_.push_back(std::move(*client));
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to register crash client "
               << (*client)->process_id();
    (*client)->ending_ = true;
    return false;
  }
  return true;
}

void CrashServer::DiscardClient(ClientRecord* client) {
  client->UnregisterProcessWait(true);
  client->UnregisterDumpWait();
}

std::unique_ptr<ClientRecord> CrashServer::RemoveClient(
    const ClientRecord* client) {
  base::AutoLock lock(lock_);
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->get() == client) {
      std::unique_ptr<ClientRecord> removed = std::move(*it);
      clients_.erase(it);
      return removed;
    }
  }
  return nullptr;
}

void CrashServer::HandleWritingState() {
  DWORD bytes = 0;
  if (::GetOverlappedResult(pipe_.Get(), &overlapped_, &bytes, FALSE) &&
      bytes == sizeof(message_)) {
    SignalState(kStateWriteDone);
    return;
  }
  if (::GetLastError() == ERROR_IO_INCOMPLETE)
    return;
  PLOG(ERROR) << "Cannot answer a crash client";
  // The response never reached the client: its handles are taken back.
  // Once it may have, they are the client's, which closes them itself
  // when its acknowledgement fails.
  pending_client_->CloseHandlesInClient();
  SignalState(kStateDisconnecting);
}

void CrashServer::HandleWriteDoneState() {
  if (StartRead()) {
    state_ = kStateReadingAck;
    return;
  }
  PLOG(ERROR) << "Cannot read the acknowledgement of a crash client";
  SignalState(kStateDisconnecting);
}

void CrashServer::HandleReadingAckState() {
  DWORD bytes = 0;
  if (::GetOverlappedResult(pipe_.Get(), &overlapped_, &bytes, FALSE)) {
    CompleteRegistration();
  } else if (::GetLastError() == ERROR_IO_INCOMPLETE) {
    return;
  } else {
    LOG(ERROR) << "No acknowledgement from crash client "
               << pending_client_->process_id() << "; not registered";
  }
  SignalState(kStateDisconnecting);
}

void CrashServer::HandleDisconnectingState() {
  StopClientTimer();
  // A handshake that did not end with an acknowledgement leaves no record.
  pending_client_.reset();
  HANDLE event = overlapped_.hEvent;
  memset(&overlapped_, 0, sizeof(overlapped_));
  overlapped_.hEvent = event;
  // The client's timer may have disconnected it already.
  if (!::ResetEvent(pipe_event_.Get()) ||
      (!::DisconnectNamedPipe(pipe_.Get()) &&
       ::GetLastError() != ERROR_PIPE_NOT_CONNECTED)) {
    PLOG(ERROR) << "Cannot disconnect the crash pipe";
    SignalState(kStateError);
    return;
  }
  {
    base::AutoLock lock(lock_);
    if (shutting_down_)
      return;
  }
  SignalState(kStateInitial);
}

void CrashServer::HandleDumpRequest(ClientRecord* client) {
  try {
    if (read_metadata_before_dump_)
      client->ReadMetadata();
    if (dump_callback_)
      dump_callback_(dump_context_, client, nullptr);
  } catch (const std::bad_alloc&) {
    // Out of memory (a client may have asked for the largest copy): this
    // request goes unreported, the reporter and its other clients go on.
    LOG(ERROR) << "No memory to handle the dump request of "
               << client->process_id();
  }
  // The request is cleared before it is answered, so that a request made
  // right after the answer is not lost.
  ::ResetEvent(client->dump_requested_.Get());
  if (!::SetEvent(client->dump_done_.Get()))
    PLOG(ERROR) << "Cannot answer the dump request of " << client->process_id();
  base::AutoLock lock(lock_);
  client->RearmDumpWait();
}

void CrashServer::HandleClientEnd(ClientRecord* client) {
  client->UnregisterDumpWait();
  if (exit_callback_)
    exit_callback_(exit_context_, client);
  std::unique_ptr<ClientRecord> removed;
  {
    base::AutoLock lock(lock_);
    if (shutting_down_)
      return;  // The destructor destroys the record.
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
      if (it->get() == client) {
        removed = std::move(*it);
        clients_.erase(it);
        break;
      }
    }
  }
  if (!removed)
    return;  // Whoever took it out destroys it.
  // This runs inside the process wait's callback: release it, don't wait.
  removed->UnregisterProcessWait(false);
}

}  // namespace crash_reporter
