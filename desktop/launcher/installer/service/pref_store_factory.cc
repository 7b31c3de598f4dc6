#include "desktop/launcher/installer/service/pref_store_factory.h"

#include <stdint.h>

#include <atomic>
#include <memory>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/lazy_instance.h"
#include "base/location.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/sequenced_worker_pool.h"
#include "base/time/time.h"

namespace brivo {
namespace installer {

namespace {

// 0: no factory, 1: being made, else the factory's address.
std::atomic<intptr_t> g_instance_state(0);

const char kPoolThreadNamePrefix[] = "PrefsTaskPool";
const int kWaitAtExitPollMs = 100;

}  // namespace

// static
PrefStoreFactory* PrefStoreFactory::GetInstance() {
  intptr_t state = g_instance_state.load(std::memory_order_acquire);
  if (state == 0 || state == base::internal::kLazyInstanceStateCreating) {
    if (base::internal::NeedsLazyInstance(&g_instance_state)) {
      base::internal::CompleteLazyInstance(
          &g_instance_state,
          reinterpret_cast<intptr_t>(new PrefStoreFactory),
          &PrefStoreFactory::DestroyInstance, nullptr);
    }
    state = g_instance_state.load(std::memory_order_acquire);
  }
  return reinterpret_cast<PrefStoreFactory*>(state);
}

PrefStoreFactory::PrefStoreFactory()
    : pool_(new base::SequencedWorkerPool(1, kPoolThreadNamePrefix)),
      wait_at_exit_(false) {}

PrefStoreFactory::~PrefStoreFactory() {
  if (wait_at_exit_)
    WaitForQueuedTasks();
  // Queued writes block shutdown, so they are on disk when this returns.
  pool_->Shutdown(0);
  pool_ = nullptr;
}

// static
void PrefStoreFactory::DestroyInstance(void* unused) {
  PrefStoreFactory* factory = reinterpret_cast<PrefStoreFactory*>(
      g_instance_state.load(std::memory_order_acquire));
  delete factory;
  // A later GetInstance makes a new factory rather than reach this one.
  g_instance_state.store(0, std::memory_order_release);
}

scoped_refptr<JsonPrefStore> PrefStoreFactory::CreatePrefStore(
    const base::string16& path) {
  const base::FilePath file(path);
  scoped_refptr<JsonPrefStore> store = new JsonPrefStore(
      file, JsonPrefStore::GetTaskRunnerForFile(file, pool_.get()), nullptr);
  store->ReadPrefs();
  return store;
}

void PrefStoreFactory::WaitForQueuedTasks() {
  // The single worker runs tasks in posting order: once a marker posted now
  // has run, every task queued before it has run too.
  std::shared_ptr<base::WaitableEvent> marker_ran(
      new base::WaitableEvent(true, false));
  if (!pool_->PostWorkerTask(FROM_HERE,
                             base::Bind([marker_ran]() {
                               marker_ran->Signal();
                             }))) {
    return;  // Already shut down: nothing more will run.
  }
  while (!marker_ran->TimedWait(
      base::TimeDelta::FromMilliseconds(kWaitAtExitPollMs))) {
  }
}

}  // namespace installer
}  // namespace brivo
