/*
 * Carries installer messages from the owner's thread to a mailslot's server end. IPCSenderProxy
 * posts each operation as a task to its own I/O thread, where MailslotWriter owns the overlapped
 * client handle and a queue of pickles. Connect must come first: until then Send drops messages
 * and Flush returns at once. The writer keeps at most one write in flight and starts the next from
 * each completion, so messages leave in Send order. Close queues the writer's deletion, which
 * drains the queue, and then stops the thread.
 */
#include "desktop/launcher/installer/ipc/ipc_sender.h"

#include <windows.h>

#include <deque>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/waitable_event.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/ipc/installer_message.h"

namespace brivo {
namespace installer {

namespace {

const wchar_t kMailslotPrefix[] = L"\\\\.\\mailslot\\";

// Carries a message inside a posted task: the task takes it out; a task that
// never runs frees it.
class MessageHolder {
 public:
  explicit MessageHolder(std::unique_ptr<base::Pickle> message)
      : message_(std::move(message)) {}
  MessageHolder(MessageHolder&&) = default;
  // Take is const so that it can be called through the const reference a bound callback passes;
  // the mutable member still lets it move the pickle out, after which the holder frees nothing.
  std::unique_ptr<base::Pickle> Take() const { return std::move(message_); }

 private:
  mutable std::unique_ptr<base::Pickle> message_;
};

}  // namespace

// The client end of the mailslot, on the IPC thread's I/O loop. Writes the
// queued messages one overlapped write at a time, in order.
class MailslotWriter : public base::MessageLoopForIO::IOHandler {
 public:
  // Null when the mailslot cannot be opened.
  static std::unique_ptr<MailslotWriter> Open(const base::string16& name);

  ~MailslotWriter() override;
  MailslotWriter(const MailslotWriter&) = delete;
  MailslotWriter& operator=(const MailslotWriter&) = delete;

  void Send(std::unique_ptr<base::Pickle> message);

  // Lets the pending write complete; each completion starts the next write,
  // so the queue is written out until it is empty or a write fails.
  void WaitUntilWritten();

  // base::MessageLoopForIO::IOHandler:
  void OnIOCompleted(base::MessageLoopForIO::IOContext* context,
                     DWORD bytes_transfered,
                     DWORD error) override;

 private:
  explicit MailslotWriter(HANDLE handle);

  // Starts the write of the first queued message unless one is pending.
  void StartNextWrite();

  base::win::ScopedHandle handle_;
  std::deque<std::unique_ptr<base::Pickle>> queue_;
  bool write_pending_ = false;
};

// static
std::unique_ptr<MailslotWriter> MailslotWriter::Open(
    const base::string16& name) {
  const base::string16 full_name = kMailslotPrefix + name;
  VLOG(1) << "Opening mailslot " << base::UTF16ToUTF8(full_name);
  // FILE_FLAG_OVERLAPPED lets the handle be served by the I/O loop's completion port, which it is
  // registered with below.
  base::win::ScopedHandle handle(::CreateFileW(
      full_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL,
      nullptr));
  if (!handle.IsValid()) {
    PLOG(ERROR) << "Failed opening " << base::UTF16ToUTF8(full_name);
    return nullptr;
  }
  // Take hands ownership to the writer, so on the failure below destroying the writer closes the
  // handle; no write is pending then, so its destructor does not wait.
  std::unique_ptr<MailslotWriter> writer(new MailslotWriter(handle.Take()));
  if (!base::MessageLoopForIO::current()->RegisterIOHandler(
          writer->handle_.Get(), writer.get())) {
    PLOG(ERROR) << "Failed opening " << base::UTF16ToUTF8(full_name);
    return nullptr;
  }
  return writer;
}

MailslotWriter::MailslotWriter(HANDLE handle) : handle_(handle) {}

MailslotWriter::~MailslotWriter() {
  VLOG(1) << "Closing mailslot.";
  // Draining before the handle closes lets every queued message that can be written reach the
  // mailslot; anything left is what a failed write start held back.
  WaitUntilWritten();
  handle_.Close();
  VLOG(1) << "Messages unsent: " << queue_.size();
  if (!queue_.empty())
    LOG(ERROR) << "Dropping " << queue_.size() << " unsent installer messages";
}

// Each wait dispatches one completion to OnIOCompleted, which may start the next write and set the
// flag again, so the loop runs until the queue is empty or a write cannot start. It blocks and
// must run on the IPC thread.
void MailslotWriter::WaitUntilWritten() {
  // Mailslot writes finish at once.
  while (write_pending_)
    base::MessageLoopForIO::current()->WaitForIOCompletion(INFINITE, this);
}

void MailslotWriter::Send(std::unique_ptr<base::Pickle> message) {
  // A message of exactly kMaxInstallerMessageSize bytes is kept; only larger ones are dropped, and
  // before they reach the queue.
  if (message->size() > kMaxInstallerMessageSize) {
    LOG(ERROR) << "Dropping an installer message of " << message->size()
               << " bytes: larger than a mailslot message may be";
    return;
  }
  queue_.push_back(std::move(message));
  StartNextWrite();
}

void MailslotWriter::StartNextWrite() {
  // The first check keeps writes one at a time, which is what keeps them in order.
  if (write_pending_ || !handle_.IsValid() || queue_.empty())
    return;
  // One context per write: OnIOCompleted frees it, or the failure branch below does when no
  // completion will come.
  auto* context = new base::MessageLoopForIO::IOContext();
  context->handler = this;
  const base::Pickle& message = *queue_.front();
  if (!::WriteFile(handle_.Get(), message.data(),
                   static_cast<DWORD>(message.size()), nullptr,
                   &context->overlapped) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    // The message stays first in line; the next Send tries it again.
    PLOG(ERROR) << "Cannot write to mailslot";
    delete context;
    return;
  }
  // Also set when WriteFile succeeds at once, since a handle on a completion port still gets a
  // completion for that write, and OnIOCompleted clears the flag.
  write_pending_ = true;
}

void MailslotWriter::OnIOCompleted(base::MessageLoopForIO::IOContext* context,
                                   DWORD bytes_transfered,
                                   DWORD error) {
  delete context;
  write_pending_ = false;
  if (error != ERROR_SUCCESS)
    LOG(ERROR) << "Cannot write to mailslot: error " << error;
  // The front message is removed whether or not its write succeeded, so a failed write drops just
  // that message and writing goes on with the next.
  queue_.pop_front();
  StartNextWrite();
}

IPCSenderProxy::IPCSenderProxy()
    : thread_("Installer IPC thread") {}

IPCSenderProxy::~IPCSenderProxy() {
  Close();
}

bool IPCSenderProxy::Connect(const base::string16& name) {
  VLOG(1) << "Preparing to send IPC on " << base::UTF16ToUTF8(name);
  if (!thread_.StartWithOptions(
          base::Thread::Options(base::MessageLoop::TYPE_IO, 0))) {
    LOG(ERROR) << "Could not start IPC thread";
    return false;
  }
  bool opened = false;
  // Auto-reset and unsignalled; |opened| and |done| live on this stack, which stays valid because
  // Connect waits until OpenWriter signals.
  base::WaitableEvent done(false, false);
  thread_.task_runner()->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION(
          "brivo::installer::IPCSenderProxy::Connect"),
      base::Bind(&IPCSenderProxy::OpenWriter, this, name, &opened, &done));
  done.Wait();
  return opened;
}

void IPCSenderProxy::Send(std::unique_ptr<base::Pickle> message) {
  // Null before Connect and after Close, when the thread is not running.
  scoped_refptr<base::SingleThreadTaskRunner> runner = thread_.task_runner();
  if (!runner) {
    LOG(ERROR) << "Dropping an installer message: not connected";
    return;
  }
  // The pickle travels inside a MessageHolder, so if the task never runs because the thread stops
  // first, the holder's destructor frees it.
  runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION(
                       "brivo::installer::IPCSenderProxy::Send"),
                   base::Bind(
                       [](IPCSenderProxy* proxy, const MessageHolder& holder) {
                         proxy->SendOnIPCThread(holder.Take());
                       },
                       this, MessageHolder(std::move(message))));
}

void IPCSenderProxy::Flush() {
  scoped_refptr<base::SingleThreadTaskRunner> runner = thread_.task_runner();
  base::WaitableEvent done(false, false);
  // Without a thread, or when the post fails, there is nothing to wait for.
  if (runner &&
      runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION(
                           "brivo::installer::IPCSenderProxy::Flush"),
                       base::Bind(&IPCSenderProxy::FlushOnIPCThread, this,
                                  &done))) {
    done.Wait();
  }
}

void IPCSenderProxy::Close() {
  VLOG(1) << "Stopping RPC sender";
  scoped_refptr<base::SingleThreadTaskRunner> runner = thread_.task_runner();
  if (runner) {
    // Queued ahead of Stop so that the writer is deleted on the IPC thread it is registered with,
    // and its destructor drains the queue there.
    runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION(
                         "brivo::installer::IPCSenderProxy::Close"),
                     base::Bind(&IPCSenderProxy::DeleteWriter,
                                           this));
  }
  thread_.Stop();
}

void IPCSenderProxy::OpenWriter(const base::string16& name,
                                bool* opened,
                                base::WaitableEvent* done) {
  writer_ = MailslotWriter::Open(name);
  *opened = writer_ != nullptr;
  done->Signal();
}

void IPCSenderProxy::SendOnIPCThread(std::unique_ptr<base::Pickle> message) {
  if (!writer_) {
    LOG(ERROR) << "Dropping an installer message: the mailslot is not open";
    return;
  }
  writer_->Send(std::move(message));
}

void IPCSenderProxy::FlushOnIPCThread(base::WaitableEvent* done) {
  if (writer_)
    writer_->WaitUntilWritten();
  done->Signal();
}

void IPCSenderProxy::DeleteWriter() {
  writer_.reset();
}

}  // namespace installer
}  // namespace brivo
