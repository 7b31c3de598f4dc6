#include "base/win/object_watcher.h"

#include "base/bind.h"
#include "base/debug/debugger.h"
#include "base/location.h"

namespace base {
namespace win {

ObjectWatcher::ObjectWatcher() : weak_factory_(this) {}

ObjectWatcher::~ObjectWatcher() {
  StopWatching();
  weak_factory_.InvalidateWeakPtrs();
  callback_.Reset();
}

bool ObjectWatcher::StartWatchingOnce(HANDLE object, Delegate* delegate) {
  return StartWatchingInternal(object, delegate, true);
}

bool ObjectWatcher::StartWatchingInternal(HANDLE object,
                                          Delegate* delegate,
                                          bool run_once) {
  if (!delegate) {
    debug::BreakDebugger();
    return false;
  }
  if (wait_object_)
    return false;

  origin_loop_ = MessageLoop::current();
  if (!origin_loop_)
    return false;

  run_once_ = run_once;
  // Through a weak pointer: a callback posted before a stop does nothing.
  callback_ =
      Bind(&ObjectWatcher::Signal, weak_factory_.GetWeakPtr(), delegate);
  object_ = object;

  const ULONG flags = run_once ? WT_EXECUTEINWAITTHREAD | WT_EXECUTEONLYONCE
                               : WT_EXECUTEINWAITTHREAD;
  if (!::RegisterWaitForSingleObject(&wait_object_, object, &DoneWaiting,
                                     this, INFINITE, flags)) {
    wait_object_ = nullptr;
    object_ = nullptr;
    return false;
  }
  origin_loop_->AddDestructionObserver(this);
  return true;
}

bool ObjectWatcher::StopWatching() {
  if (!wait_object_)
    return false;
  // Waits until a wait routine that is already running has returned.
  if (!::UnregisterWaitEx(wait_object_, INVALID_HANDLE_VALUE))
    return false;
  weak_factory_.InvalidateWeakPtrs();
  object_ = nullptr;
  wait_object_ = nullptr;
  origin_loop_->RemoveDestructionObserver(this);
  return true;
}

// static
void CALLBACK ObjectWatcher::DoneWaiting(void* context, BOOLEAN timed_out) {
  auto* that = static_cast<ObjectWatcher*>(context);
  that->origin_loop_->task_runner()->PostTask(
      tracked_objects::Location("base::win::ObjectWatcher::DoneWaiting",
                                "base/win/object_watcher", 73,
                                tracked_objects::GetProgramCounter()),
      that->callback_);
  // The posted copy still runs.
  if (that->run_once_)
    that->callback_.Reset();
}

void ObjectWatcher::Signal(Delegate* delegate) {
  // The delegate may restart or delete this watcher: touch nothing after it.
  HANDLE object = object_;
  if (run_once_)
    StopWatching();
  delegate->OnObjectSignaled(object);
}

void ObjectWatcher::WillDestroyCurrentMessageLoop() {
  // The loop that would run the callback is going away.
  StopWatching();
}

}  // namespace win
}  // namespace base
