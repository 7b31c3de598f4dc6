#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_PREF_STORE_FACTORY_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_PREF_STORE_FACTORY_H_

#include "base/memory/scoped_refptr.h"
#include "base/strings/string16.h"
#include "components/prefs/json_pref_store.h"

namespace base {
class SequencedWorkerPool;
}

namespace brivo {
namespace installer {

// Makes the installer's JSON preference stores. Their file work runs in
// order on one shared background thread, "PrefsTaskPool"; each file has its
// own sequence, whose tasks block the pool's shutdown.
//
// The process-wide instance is made on first use on a thread with a message
// loop and lives until the at-exit manager runs, which shuts the pool down
// (finishing the queued writes), releases it and deletes the factory.
class PrefStoreFactory {
 public:
  static PrefStoreFactory* GetInstance();

  PrefStoreFactory(const PrefStoreFactory&) = delete;
  PrefStoreFactory& operator=(const PrefStoreFactory&) = delete;

  // A new store for |path|, already read on the calling thread, so that its
  // values (or its read error) are available at once.
  scoped_refptr<JsonPrefStore> CreatePrefStore(const base::string16& path);

  // When set, the at-exit shutdown first waits, polling every 100 ms, until
  // the worker has run every task queued by then, including those that
  // would not block shutdown.
  void set_wait_at_exit(bool wait_at_exit) { wait_at_exit_ = wait_at_exit; }
  bool wait_at_exit() const { return wait_at_exit_; }

  // Returns once the worker has run every task queued now: the writes of
  // the stores released so far are on disk.
  void WaitForQueuedTasks();

  base::SequencedWorkerPool* pool_for_testing() { return pool_.get(); }

 private:
  PrefStoreFactory();
  ~PrefStoreFactory();

  // The at-exit callback.
  static void DestroyInstance(void* unused);

  scoped_refptr<base::SequencedWorkerPool> pool_;
  bool wait_at_exit_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_PREF_STORE_FACTORY_H_
