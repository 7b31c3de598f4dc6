// The front end's end of the installation's mailslot: the "Installer IPC
// thread" owns the mailslot and hands every message it receives to the
// delegate on the thread that constructed the proxy.

#ifndef DESKTOP_LAUNCHER_INSTALLER_IPC_IPC_RECEIVER_H_
#define DESKTOP_LAUNCHER_INSTALLER_IPC_IPC_RECEIVER_H_

#include <deque>
#include <memory>

#include "base/callback.h"
#include "base/memory/scoped_refptr.h"
#include "base/memory/weak_ptr.h"
#include "base/pickle.h"
#include "base/single_thread_task_runner.h"
#include "base/strings/string16.h"
#include "base/threading/thread.h"

namespace base {
class WaitableEvent;
}

namespace brivo {
namespace installer {

class MailslotReader;

// Constructed, used and destroyed on the owner's thread, which runs a
// message loop.
class IPCReceiverProxy {
 public:
  class Delegate {
   public:
    // A received message, on the owner's thread. It may be anything that
    // arrived on the mailslot: the delegate checks it.
    virtual void OnMessageReceived(const base::Pickle& message) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // |delegate| must outlive the proxy.
  explicit IPCReceiverProxy(Delegate* delegate);
  // Closes.
  ~IPCReceiverProxy();
  IPCReceiverProxy(const IPCReceiverProxy&) = delete;
  IPCReceiverProxy& operator=(const IPCReceiverProxy&) = delete;

  // Starts the IPC thread and lets it create the mailslot "\\.\mailslot\" +
  // |name| (backslashes in |name| stay: they are mailslot sub-paths); returns
  // once the mailslot exists. False, with the thread stopped again, when the
  // thread does not start or the mailslot cannot be created.
  bool Connect(const base::string16& name);

  // Runs |done| on the owner's thread once every message that is in the
  // mailslot now has been handed to the delegate (a writer that has ended
  // has nothing more in flight). When the proxy is not reading, or closes
  // first, |done| runs without waiting.
  void Flush(const base::Closure& done);

  // Closes the mailslot and stops the thread. Messages not yet handed to the
  // delegate are dropped; flushes still waiting are completed.
  void Close();

  // Called by the mailslot reader on the IPC thread: a message; flush
  // marker |id| was read; reading stopped for good (every pending flush is
  // done then).
  void OnMessageReceived(const base::Pickle& message);
  void OnFlushReached(int id);
  void OnReadingEnded();

 private:
  // On the IPC thread.
  void CreateReader(const base::string16& name,
                    bool* created,
                    base::WaitableEvent* done);
  void DeleteReader();
  void FlushOnIPCThread(const base::Closure& done);
  // Completes the pending flushes up to |up_to_id|.
  void CompleteFlushes(int up_to_id);
  // On the owner's thread.
  void DeliverMessage(const base::Pickle& message);

  base::Thread thread_;
  const scoped_refptr<base::SingleThreadTaskRunner> owner_task_runner_;
  // Touched only on the IPC thread.
  std::unique_ptr<MailslotReader> reader_;
  bool reader_ended_ = false;
  struct PendingFlush {
    int id;
    base::Closure done;
  };
  std::deque<PendingFlush> pending_flushes_;
  int next_flush_id_ = 0;
  Delegate* const delegate_;
  // Made on the owner's thread; copied on the IPC thread.
  base::WeakPtr<IPCReceiverProxy> weak_this_;
  base::WeakPtrFactory<IPCReceiverProxy> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_IPC_IPC_RECEIVER_H_
