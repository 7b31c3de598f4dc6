/*
 * Keeps a thread-local pointer to the ThreadTaskRunnerHandle alive on each thread. Constructing a
 * handle stores it in the calling thread's slot, destroying it clears the slot, and Get and IsSet
 * read the slot of whichever thread calls them. The handle holds a reference to its runner, so
 * that runner stays alive for the handle's lifetime.
 */
#include "base/thread_task_runner_handle.h"

#include <utility>

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/threading/thread_local.h"

namespace base {

namespace {

// The calling thread's handle. Leaky: threads may still run at exit.
LazyInstance<ThreadLocalPointer<ThreadTaskRunnerHandle>>::Leaky
    g_current_handle = LAZY_INSTANCE_INITIALIZER;

}  // namespace

// static
scoped_refptr<SingleThreadTaskRunner> ThreadTaskRunnerHandle::Get() {
  ThreadTaskRunnerHandle* handle = g_current_handle.Get().Get();
  return handle ? handle->task_runner_ : nullptr;
}

// static
bool ThreadTaskRunnerHandle::IsSet() {
  return g_current_handle.Get().Get() != nullptr;
}

ThreadTaskRunnerHandle::ThreadTaskRunnerHandle(
    scoped_refptr<SingleThreadTaskRunner> task_runner)
    : task_runner_(std::move(task_runner)) {
  CHECK(task_runner_);
  CHECK(!g_current_handle.Get().Get())
      << "a thread has at most one task runner handle";
  g_current_handle.Get().Set(this);
}

ThreadTaskRunnerHandle::~ThreadTaskRunnerHandle() {
  // The slot is cleared only when it holds this handle. A handle destroyed on a thread whose slot
  // holds another handle, or none, leaves that slot as it is.
  if (g_current_handle.Get().Get() == this)
    g_current_handle.Get().Set(nullptr);
}

}  // namespace base
