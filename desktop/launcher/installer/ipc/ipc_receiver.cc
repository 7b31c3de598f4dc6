#define _CRT_RAND_S
#include "desktop/launcher/installer/ipc/ipc_receiver.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/waitable_event.h"
#include "base/thread_task_runner_handle.h"
#include "base/threading/simple_thread.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/ipc/installer_message.h"

namespace brivo {
namespace installer {

namespace {

const wchar_t kMailslotPrefix[] = L"\\\\.\\mailslot\\";

// How often a blocked read looks at the stop flag when the wake-up write did
// not get through.
const DWORD kReadTimeoutMs = 250;

}  // namespace

// The server end of the mailslot. Created and destroyed on the IPC thread; a
// reading thread of its own waits in blocking reads (a mailslot server handle
// cannot be read through the I/O loop's completion port everywhere) and
// posts each message to the IPC thread, where it goes to the proxy.
class MailslotReader : public base::SimpleThread {
 public:
  // Null when the mailslot cannot be created or read.
  static std::unique_ptr<MailslotReader> Create(const base::string16& name,
                                                IPCReceiverProxy* delegate);

  // Stops and joins the reading thread, then closes the mailslot.
  ~MailslotReader() override;

  // Writes flush marker |id| into the mailslot, behind every message already
  // in it; the proxy hears of it when the reading thread reads it. False
  // when it cannot be written.
  bool WriteFlushMarker(int id);

 private:
  MailslotReader(const base::string16& full_name,
                 HANDLE handle,
                 HANDLE read_event,
                 IPCReceiverProxy* delegate);

  // base::SimpleThread, the reading thread:
  void Run() override;

  // Reads one message. Returns false when reading has to end.
  bool ReadOne(std::vector<char>* buffer);
  // Reads and drops a message that does not fit the buffer.
  void DiscardOversizedMessage();
  // Unblocks the reading thread with an empty message.
  void WakeReadingThread();
  // Writes one message into the mailslot as a client.
  bool WriteToMailslot(const std::string& bytes);
  // Whether |bytes| are one of this reader's flush markers; its id if so.
  bool IsFlushMarker(const std::string& bytes, int* id) const;

  // On the IPC thread.
  void Deliver(const std::string& bytes);
  void FlushReached(int id);
  void ReadingEnded();

  const base::string16 full_name_;
  base::win::ScopedHandle handle_;
  // Signalled when a read finishes.
  base::win::ScopedHandle read_event_;
  IPCReceiverProxy* const delegate_;
  const scoped_refptr<base::SingleThreadTaskRunner> ipc_task_runner_;
  // Random bytes that start every flush marker, so that no writer sends one
  // by chance.
  std::string marker_token_;
  std::atomic<bool> stop_;
  base::WeakPtr<MailslotReader> weak_this_;
  base::WeakPtrFactory<MailslotReader> weak_factory_;
};

// static
std::unique_ptr<MailslotReader> MailslotReader::Create(
    const base::string16& name,
    IPCReceiverProxy* delegate) {
  const base::string16 full_name = kMailslotPrefix + name;
  VLOG(1) << "Creating mailslot " << base::UTF16ToUTF8(full_name);
  base::win::ScopedHandle handle(
      ::CreateMailslotW(full_name.c_str(), kMaxInstallerMessageSize,
                        MAILSLOT_WAIT_FOREVER, nullptr));
  if (!handle.IsValid()) {
    PLOG(ERROR) << "Failed creating " << base::UTF16ToUTF8(full_name);
    return nullptr;
  }
  if (!::SetMailslotInfo(handle.Get(), kReadTimeoutMs))
    PLOG(WARNING) << "Cannot set the read time-out of the mailslot";
  base::win::ScopedHandle read_event(
      ::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!read_event.IsValid()) {
    PLOG(ERROR) << "Cannot read from mailslot";
    return nullptr;
  }
  std::unique_ptr<MailslotReader> reader(new MailslotReader(
      full_name, handle.Take(), read_event.Take(), delegate));
  if (!reader->Start()) {
    LOG(ERROR) << "Cannot read from mailslot: no reading thread";
    return nullptr;
  }
  return reader;
}

MailslotReader::MailslotReader(const base::string16& full_name,
                               HANDLE handle,
                               HANDLE read_event,
                               IPCReceiverProxy* delegate)
    : base::SimpleThread("Installer IPC mailslot reader"),
      full_name_(full_name),
      handle_(handle),
      read_event_(read_event),
      delegate_(delegate),
      ipc_task_runner_(base::ThreadTaskRunnerHandle::Get()),
      stop_(false),
      weak_factory_(this) {
  weak_this_ = weak_factory_.GetWeakPtr();
  for (int i = 0; i < 4; ++i) {
    unsigned int value = 0;
    if (rand_s(&value) != 0)
      value = ::GetTickCount() ^ (::GetCurrentThreadId() << i);
    marker_token_.append(reinterpret_cast<const char*>(&value), sizeof(value));
  }
}

MailslotReader::~MailslotReader() {
  VLOG(1) << "Closing mailslot";
  if (HasBeenStarted()) {
    stop_ = true;
    WakeReadingThread();
    Join();
  }
}

bool MailslotReader::WriteFlushMarker(int id) {
  std::string marker = marker_token_;
  marker.append(reinterpret_cast<const char*>(&id), sizeof(id));
  if (!WriteToMailslot(marker)) {
    PLOG(ERROR) << "Cannot write a flush marker into the mailslot";
    return false;
  }
  return true;
}

void MailslotReader::Run() {
  std::vector<char> buffer(kMaxInstallerMessageSize);
  while (!stop_) {
    if (!ReadOne(&buffer))
      break;
  }
  ipc_task_runner_->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("brivo::installer::MailslotReader::Run"),
      base::Bind(&MailslotReader::ReadingEnded, weak_this_));
}

bool MailslotReader::ReadOne(std::vector<char>* buffer) {
  OVERLAPPED overlapped = {};
  overlapped.hEvent = read_event_.Get();
  DWORD bytes_read = 0;
  DWORD error = ERROR_SUCCESS;
  if (!::ReadFile(handle_.Get(), buffer->data(),
                  static_cast<DWORD>(buffer->size()), nullptr, &overlapped)) {
    error = ::GetLastError();
  }
  if (error == ERROR_SUCCESS || error == ERROR_IO_PENDING) {
    error = ::GetOverlappedResult(handle_.Get(), &overlapped, &bytes_read, TRUE)
                ? ERROR_SUCCESS
                : ::GetLastError();
  }

  switch (error) {
    case ERROR_SUCCESS: {
      // An empty message (a wake-up, or anybody's) is ignored.
      if (bytes_read == 0)
        return true;
      std::string bytes(buffer->data(), bytes_read);
      int flush_id = 0;
      if (IsFlushMarker(bytes, &flush_id)) {
        ipc_task_runner_->PostTask(
            FROM_HERE_WITH_EXPLICIT_FUNCTION(
                "brivo::installer::MailslotReader::Run"),
            base::Bind(&MailslotReader::FlushReached, weak_this_, flush_id));
      } else {
        ipc_task_runner_->PostTask(
            FROM_HERE_WITH_EXPLICIT_FUNCTION(
                "brivo::installer::MailslotReader::Run"),
            base::Bind(&MailslotReader::Deliver, weak_this_,
                       std::move(bytes)));
      }
      return true;
    }
    case ERROR_SEM_TIMEOUT:
    // Where an empty message fails the read.
    case ERROR_BROKEN_PIPE:
      return true;
    case ERROR_INSUFFICIENT_BUFFER:
      DiscardOversizedMessage();
      return true;
    default:
      ::SetLastError(error);
      PLOG(ERROR) << "Cannot read from mailslot";
      return false;
  }
}

void MailslotReader::DiscardOversizedMessage() {
  DWORD next_size = MAILSLOT_NO_MESSAGE;
  if (!::GetMailslotInfo(handle_.Get(), nullptr, &next_size, nullptr,
                         nullptr) ||
      next_size == MAILSLOT_NO_MESSAGE) {
    return;
  }
  LOG(ERROR) << "Dropping a mailslot message of " << next_size
             << " bytes: larger than an installer message may be";
  std::vector<char> buffer(next_size);
  OVERLAPPED overlapped = {};
  overlapped.hEvent = read_event_.Get();
  DWORD bytes_read = 0;
  if (::ReadFile(handle_.Get(), buffer.data(), next_size, nullptr,
                 &overlapped) ||
      ::GetLastError() == ERROR_IO_PENDING) {
    ::GetOverlappedResult(handle_.Get(), &overlapped, &bytes_read, TRUE);
  }
}

void MailslotReader::WakeReadingThread() {
  // Without the wake-up the read time-out ends the wait.
  if (!WriteToMailslot(std::string()))
    VLOG(1) << "Cannot wake the mailslot reader: error " << ::GetLastError();
}

bool MailslotReader::WriteToMailslot(const std::string& bytes) {
  base::win::ScopedHandle client(
      ::CreateFileW(full_name_.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return client.IsValid() &&
         ::WriteFile(client.Get(), bytes.data(),
                     static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool MailslotReader::IsFlushMarker(const std::string& bytes, int* id) const {
  if (bytes.size() != marker_token_.size() + sizeof(*id) ||
      bytes.compare(0, marker_token_.size(), marker_token_) != 0) {
    return false;
  }
  memcpy(id, bytes.data() + marker_token_.size(), sizeof(*id));
  return true;
}

void MailslotReader::Deliver(const std::string& bytes) {
  const base::Pickle message(bytes.data(), bytes.size());
  delegate_->OnMessageReceived(message);
}

void MailslotReader::FlushReached(int id) {
  delegate_->OnFlushReached(id);
}

void MailslotReader::ReadingEnded() {
  delegate_->OnReadingEnded();
}

IPCReceiverProxy::IPCReceiverProxy(Delegate* delegate)
    : thread_("Installer IPC thread"),
      owner_task_runner_(base::ThreadTaskRunnerHandle::Get()),
      delegate_(delegate),
      weak_factory_(this) {
  weak_this_ = weak_factory_.GetWeakPtr();
}

IPCReceiverProxy::~IPCReceiverProxy() {
  Close();
}

bool IPCReceiverProxy::Connect(const base::string16& name) {
  VLOG(1) << "Preparing to receive IPC on " << base::UTF16ToUTF8(name);
  if (!thread_.StartWithOptions(
          base::Thread::Options(base::MessageLoop::TYPE_IO, 0))) {
    LOG(ERROR) << "Could not start IPC thread";
    return false;
  }
  // Waits for the mailslot, so that a sender started next finds it.
  bool created = false;
  base::WaitableEvent done(false, false);
  thread_.task_runner()->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION(
          "brivo::installer::IPCReceiverProxy::Connect"),
      base::Bind(&IPCReceiverProxy::CreateReader, this, name, &created,
                 &done));
  done.Wait();
  if (!created)
    thread_.Stop();
  return created;
}

void IPCReceiverProxy::Close() {
  VLOG(1) << "Stopping RPC receiver";
  scoped_refptr<base::SingleThreadTaskRunner> runner = thread_.task_runner();
  if (runner) {
    // Runs after the reader's creation, whenever that happens.
    runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION(
                         "brivo::installer::IPCReceiverProxy::Close"),
                     base::Bind(&IPCReceiverProxy::DeleteReader, this));
  }
  thread_.Stop();
}

void IPCReceiverProxy::Flush(const base::Closure& done) {
  scoped_refptr<base::SingleThreadTaskRunner> runner = thread_.task_runner();
  if (runner &&
      runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION(
                           "brivo::installer::IPCReceiverProxy::Flush"),
                       base::Bind(&IPCReceiverProxy::FlushOnIPCThread, this,
                                  done))) {
    return;
  }
  owner_task_runner_->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION(
          "brivo::installer::IPCReceiverProxy::Flush"),
      done);
}

void IPCReceiverProxy::OnMessageReceived(const base::Pickle& message) {
  owner_task_runner_->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION(
          "brivo::installer::IPCReceiverProxy::OnMessageReceived"),
      base::Bind(&IPCReceiverProxy::DeliverMessage, weak_this_,
                 base::Pickle(message)));
}

void IPCReceiverProxy::CreateReader(const base::string16& name,
                                    bool* created,
                                    base::WaitableEvent* done) {
  reader_ = MailslotReader::Create(name, this);
  reader_ended_ = false;
  *created = reader_ != nullptr;
  done->Signal();
}

void IPCReceiverProxy::DeleteReader() {
  reader_.reset();
  CompleteFlushes(std::numeric_limits<int>::max());
}

void IPCReceiverProxy::FlushOnIPCThread(const base::Closure& done) {
  if (!reader_ || reader_ended_) {
    owner_task_runner_->PostTask(
        FROM_HERE_WITH_EXPLICIT_FUNCTION(
            "brivo::installer::IPCReceiverProxy::FlushOnIPCThread"),
        done);
    return;
  }
  const int id = next_flush_id_++;
  pending_flushes_.push_back({id, done});
  if (!reader_->WriteFlushMarker(id))
    CompleteFlushes(id);
}

void IPCReceiverProxy::OnFlushReached(int id) {
  CompleteFlushes(id);
}

void IPCReceiverProxy::OnReadingEnded() {
  reader_ended_ = true;
  CompleteFlushes(std::numeric_limits<int>::max());
}

void IPCReceiverProxy::CompleteFlushes(int up_to_id) {
  while (!pending_flushes_.empty() &&
         pending_flushes_.front().id <= up_to_id) {
    owner_task_runner_->PostTask(
        FROM_HERE_WITH_EXPLICIT_FUNCTION(
            "brivo::installer::IPCReceiverProxy::CompleteFlushes"),
        pending_flushes_.front().done);
    pending_flushes_.pop_front();
  }
}

void IPCReceiverProxy::DeliverMessage(const base::Pickle& message) {
  delegate_->OnMessageReceived(message);
}

}  // namespace installer
}  // namespace brivo
