#ifndef BASE_THREADING_THREAD_ID_NAME_MANAGER_H_
#define BASE_THREADING_THREAD_ID_NAME_MANAGER_H_

#include <map>
#include <string>

#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"

namespace base {

// The process-wide registry of thread names. Names are interned: each
// distinct name is copied once to the heap and never freed, so the pointers
// handed out stay valid for the life of the process.
class ThreadIdNameManager {
 public:
  // Created on first use; never destroyed.
  static ThreadIdNameManager* GetInstance();

  // Called on a thread created by PlatformThread, with its own handle.
  void RegisterThread(PlatformThreadHandle handle, PlatformThreadId id);

  // Forgets a registered thread. The id entry goes only while it still maps to
  // |handle|: the system reuses thread ids.
  void RemoveName(PlatformThreadHandle handle, PlatformThreadId id);

  // Names the thread |id|. A thread that was not registered (such as the main
  // thread) is recorded as the main thread.
  void SetName(PlatformThreadId id, const std::string& name);

  // The name of thread |id|; "" when unknown.
  const char* GetName(PlatformThreadId id);

  ThreadIdNameManager();
  ThreadIdNameManager(const ThreadIdNameManager&) = delete;
  ThreadIdNameManager& operator=(const ThreadIdNameManager&) = delete;

 private:
  // Under |lock_|.
  std::string* InternLocked(const std::string& name);

  Lock lock_;
  std::map<std::string, std::string*> name_to_interned_name_;
  std::map<PlatformThreadId, PlatformThreadHandle> thread_id_to_handle_;
  std::map<PlatformThreadHandle, std::string*> thread_handle_to_interned_name_;
  std::string* main_process_name_;
  PlatformThreadId main_process_id_;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_ID_NAME_MANAGER_H_
