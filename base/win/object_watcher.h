// base::win::ObjectWatcher: turns the signalling of a kernel object into a
// call on the thread that asked, through that thread's message loop.
//
//   class Waiter : public base::win::ObjectWatcher::Delegate {
//     void Start(HANDLE process) { watcher_.StartWatchingOnce(process, this); }
//     void OnObjectSignaled(HANDLE object) override { ... }
//     base::win::ObjectWatcher watcher_;
//   };
//
// The watcher is used on one thread only. Stopping (or destroying) it before
// the delegate was called guarantees that the delegate will not be called.

#ifndef BASE_WIN_OBJECT_WATCHER_H_
#define BASE_WIN_OBJECT_WATCHER_H_

#include <windows.h>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "base/message_loop/message_loop.h"

namespace base {
namespace win {

class ObjectWatcher : public MessageLoop::DestructionObserver {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Called on the watching thread once |object| was signalled. The
    // watcher is idle again by then and may be restarted or deleted.
    virtual void OnObjectSignaled(HANDLE object) = 0;
  };

  ObjectWatcher();
  ObjectWatcher(const ObjectWatcher&) = delete;
  ObjectWatcher& operator=(const ObjectWatcher&) = delete;
  // Stops watching.
  ~ObjectWatcher() override;

  // Calls |delegate| once, on this thread, when |object| is signalled. The
  // object is not owned and must stay open while watched. False when already
  // watching, when this thread has no message loop, or when the system
  // refuses the wait. A null |delegate| is a programming error.
  bool StartWatchingOnce(HANDLE object, Delegate* delegate);

  // False when not watching or when the system refuses to end the wait.
  bool StopWatching();

  bool IsWatching() const { return wait_object_ != nullptr; }
  // The watched object, or null.
  HANDLE GetWatchedObject() const { return object_; }

 private:
  // Runs on the system's wait thread.
  static void CALLBACK DoneWaiting(void* context, BOOLEAN timed_out);

  bool StartWatchingInternal(HANDLE object, Delegate* delegate, bool run_once);

  // Runs on the watching thread, through the posted callback.
  void Signal(Delegate* delegate);

  // MessageLoop::DestructionObserver:
  void WillDestroyCurrentMessageLoop() override;

  Closure callback_;
  HANDLE object_ = nullptr;
  HANDLE wait_object_ = nullptr;
  MessageLoop* origin_loop_ = nullptr;
  bool run_once_ = true;
  WeakPtrFactory<ObjectWatcher> weak_factory_;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_OBJECT_WATCHER_H_
