/*
 * Keeps the process-wide map from thread ids to interned names. RegisterThread ties an id to a
 * handle and gives it the default name. SetName finds the handle for the id and renames that
 * entry, or records the id as the main thread. GetName follows id to handle to name, and
 * RemoveName undoes a registration. Every method takes |lock_|, and interned strings are never
 * freed, so the pointers it returns outlive the lock.
 */
#include "base/threading/thread_id_name_manager.h"

#include "base/lazy_instance.h"
#include "base/trace_event/heap_profiler_allocation_context_tracker.h"

namespace base {

namespace {

LazyInstance<ThreadIdNameManager>::Leaky g_thread_id_name_manager =
    LAZY_INSTANCE_INITIALIZER;

const char kDefaultName[] = "";

}  // namespace

ThreadIdNameManager::ThreadIdNameManager()
    : main_process_name_(nullptr), main_process_id_(0) {
  AutoLock locked(lock_);
  main_process_name_ = InternLocked(kDefaultName);
}

// static
ThreadIdNameManager* ThreadIdNameManager::GetInstance() {
  return g_thread_id_name_manager.Pointer();
}

// Returns the single heap copy of |name|, creating it on first sight; callers hold |lock_|.
std::string* ThreadIdNameManager::InternLocked(const std::string& name) {
  auto it = name_to_interned_name_.find(name);
  if (it != name_to_interned_name_.end())
    return it->second;
  std::string* interned = new std::string(name);
  name_to_interned_name_[name] = interned;
  return interned;
}

void ThreadIdNameManager::RegisterThread(PlatformThreadHandle handle,
                                         PlatformThreadId id) {
  AutoLock locked(lock_);
  thread_id_to_handle_[id] = handle;
  thread_handle_to_interned_name_[handle] = InternLocked(kDefaultName);
}

void ThreadIdNameManager::RemoveName(PlatformThreadHandle handle,
                                     PlatformThreadId id) {
  AutoLock locked(lock_);
  thread_handle_to_interned_name_.erase(handle);
  auto id_it = thread_id_to_handle_.find(id);
  // Comparing the handle lets a newer thread that reused |id| keep its entry.
  if (id_it != thread_id_to_handle_.end() && id_it->second == handle)
    thread_id_to_handle_.erase(id_it);
}

void ThreadIdNameManager::SetName(PlatformThreadId id,
                                  const std::string& name) {
  std::string* interned;
  {
    AutoLock locked(lock_);
    interned = InternLocked(name);
    auto id_it = thread_id_to_handle_.find(id);
    // An id with no registered handle is taken as the main thread and replaces any earlier
    // main-thread id and name.
    if (id_it == thread_id_to_handle_.end()) {
      main_process_id_ = id;
      main_process_name_ = interned;
      return;
    }
    thread_handle_to_interned_name_[id_it->second] = interned;
  }
  // Interned names live as long as the process.
  trace_event::AllocationContextTracker::SetCurrentThreadName(
      interned->c_str());
}

const char* ThreadIdNameManager::GetName(PlatformThreadId id) {
  AutoLock locked(lock_);
  // Checked first, because the main thread has no handle entry.
  if (id == main_process_id_)
    return main_process_name_->c_str();
  auto id_it = thread_id_to_handle_.find(id);
  if (id_it == thread_id_to_handle_.end())
    return kDefaultName;
  auto name_it = thread_handle_to_interned_name_.find(id_it->second);
  if (name_it == thread_handle_to_interned_name_.end())
    return kDefaultName;
  return name_it->second->c_str();
}

}  // namespace base
