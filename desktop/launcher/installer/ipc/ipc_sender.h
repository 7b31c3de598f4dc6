// The backend's end of the installation's mailslot: messages handed to the
// proxy are written to the mailslot, in order, one at a time, by the
// "Installer IPC thread".

#ifndef DESKTOP_LAUNCHER_INSTALLER_IPC_IPC_SENDER_H_
#define DESKTOP_LAUNCHER_INSTALLER_IPC_IPC_SENDER_H_

#include <memory>

#include "base/pickle.h"
#include "base/strings/string16.h"
#include "base/threading/thread.h"

namespace base {
class WaitableEvent;
}

namespace brivo {
namespace installer {

class MailslotWriter;

// Used on one thread (the owner's); the mailslot and the queue of messages
// live on the proxy's IPC thread.
class IPCSenderProxy {
 public:
  IPCSenderProxy();
  // Closes.
  ~IPCSenderProxy();
  IPCSenderProxy(const IPCSenderProxy&) = delete;
  IPCSenderProxy& operator=(const IPCSenderProxy&) = delete;

  // Starts the IPC thread and lets it open the mailslot "\\.\mailslot\" +
  // |name|; returns once that was tried. False when the thread does not
  // start or the mailslot cannot be opened: every message is dropped then.
  bool Connect(const base::string16& name);

  // Queues |message| for the mailslot. Dropped (with a log line) when the
  // proxy is not connected or the mailslot is not open, and when it is
  // larger than a mailslot message may be.
  void Send(std::unique_ptr<base::Pickle> message);

  // Returns once every message sent so far has been written to the mailslot
  // (or could not be). Mailslot writes finish at once, so this is short.
  void Flush();

  // Writes out what is queued, closes the mailslot and stops the thread.
  // Messages that cannot be written are dropped and counted in the log.
  void Close();

 private:
  // On the IPC thread.
  void OpenWriter(const base::string16& name,
                  bool* opened,
                  base::WaitableEvent* done);
  void SendOnIPCThread(std::unique_ptr<base::Pickle> message);
  void FlushOnIPCThread(base::WaitableEvent* done);
  void DeleteWriter();

  base::Thread thread_;
  // Touched only on the IPC thread.
  std::unique_ptr<MailslotWriter> writer_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_IPC_IPC_SENDER_H_
