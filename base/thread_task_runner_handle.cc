#include "base/thread_task_runner_handle.h"

#include <utility>

#include "base/logging.h"

namespace base {

namespace {

// The calling thread's handle.
// TODO: move to base::ThreadLocalPointer (a lazily allocated TLS index) once
// the thread-local storage layer is in.
thread_local ThreadTaskRunnerHandle* g_current_handle = nullptr;

}  // namespace

// static
scoped_refptr<SingleThreadTaskRunner> ThreadTaskRunnerHandle::Get() {
  ThreadTaskRunnerHandle* handle = g_current_handle;
  return handle ? handle->task_runner_ : nullptr;
}

// static
bool ThreadTaskRunnerHandle::IsSet() {
  return g_current_handle != nullptr;
}

ThreadTaskRunnerHandle::ThreadTaskRunnerHandle(
    scoped_refptr<SingleThreadTaskRunner> task_runner)
    : task_runner_(std::move(task_runner)) {
  CHECK(task_runner_);
  CHECK(!g_current_handle) << "a thread has at most one task runner handle";
  g_current_handle = this;
}

ThreadTaskRunnerHandle::~ThreadTaskRunnerHandle() {
  if (g_current_handle == this)
    g_current_handle = nullptr;
}

}  // namespace base
