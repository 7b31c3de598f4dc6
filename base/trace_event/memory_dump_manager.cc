/*
 * Provides a process-wide MemoryDumpManager singleton and a separate testing factory. Both enable
 * heap profiling when the given command line has the switch. Dump providers are kept in a set
 * guarded by lock_. Enabling profiling switches on allocation-context capture, sets
 * heap_profiling_enabled_ and notifies every provider registered so far, and a provider registered
 * later is notified as it is inserted. Each notification is made after lock_ is released.
 */
#include "base/trace_event/memory_dump_manager.h"

#include <stdint.h>

#include <atomic>
#include <vector>

#include "base/command_line.h"
#include "base/trace_event/heap_profiler_allocation_context_tracker.h"
#include "base/trace_event/process_singleton.h"

namespace base {
namespace trace_event {

namespace {
std::atomic<uintptr_t> g_instance{0};
}  // namespace

const char MemoryDumpManager::kEnableHeapProfilingSwitch[] =
    "enable-heap-profiling";

// static
MemoryDumpManager* MemoryDumpManager::GetInstance() {
  return internal::GetOrCreateProcessSingleton<MemoryDumpManager>(
      &g_instance, [] {
        MemoryDumpManager* manager = new MemoryDumpManager();
        // The command line may not exist yet; null then leaves profiling off.
        manager->EnableHeapProfilingIfNeeded(
            CommandLine::InitializedForCurrentProcess()
                ? CommandLine::ForCurrentProcess()
                : nullptr);
        return manager;
      });
}

// static
std::unique_ptr<MemoryDumpManager> MemoryDumpManager::CreateForTesting(
    const CommandLine* command_line) {
  std::unique_ptr<MemoryDumpManager> manager(new MemoryDumpManager());
  manager->EnableHeapProfilingIfNeeded(command_line);
  return manager;
}

MemoryDumpManager::MemoryDumpManager() = default;
MemoryDumpManager::~MemoryDumpManager() = default;

void MemoryDumpManager::EnableHeapProfilingIfNeeded(
    const CommandLine* command_line) {
  if (!command_line || !command_line->HasSwitch(kEnableHeapProfilingSwitch))
    return;
  AllocationContextTracker::SetCaptureEnabled(true);
  // Providers are copied under the lock and called after it is released, so a provider that calls
  // back into the manager does not block on lock_.
  std::vector<MemoryDumpProvider*> providers;
  {
    AutoLock lock(lock_);
    for (const ProviderInfo& info : dump_providers_)
      providers.push_back(info.provider);
    heap_profiling_enabled_ = true;
  }
  for (MemoryDumpProvider* provider : providers)
    provider->OnHeapProfilingEnabled(true);
}

void MemoryDumpManager::RegisterDumpProvider(
    MemoryDumpProvider* provider,
    const char* name,
    scoped_refptr<SingleThreadTaskRunner> task_runner) {
  RegisterDumpProvider(provider, name, std::move(task_runner),
                       MemoryDumpProvider::Options());
}

void MemoryDumpManager::RegisterDumpProvider(
    MemoryDumpProvider* provider,
    const char* name,
    scoped_refptr<SingleThreadTaskRunner> task_runner,
    const MemoryDumpProvider::Options& options) {
  // While this flag is set, registrations are dropped and no provider is notified.
  if (dumper_registrations_ignored_for_testing_)
    return;
  bool inserted;
  bool heap_profiling;
  {
    AutoLock lock(lock_);
    ProviderInfo info;
    info.provider = provider;
    // A null name is stored as an empty string.
    info.name = name ? name : "";
    info.task_runner = std::move(task_runner);
    info.options = options;
    // The set may reject an entry it judges equal to one already there. Such a provider is then
    // not notified a second time.
    inserted = dump_providers_.insert(std::move(info)).second;
    heap_profiling = heap_profiling_enabled_;
  }
  // Capture was switched on before heap_profiling_enabled_ was set, so a provider notified here
  // sees capture already on.
  if (heap_profiling && inserted)
    provider->OnHeapProfilingEnabled(true);
}

bool MemoryDumpManager::IsDumpProviderRegisteredForTesting(
    MemoryDumpProvider* provider) {
  AutoLock lock(lock_);
  for (const ProviderInfo& info : dump_providers_) {
    if (info.provider == provider)
      return true;
  }
  return false;
}

}  // namespace trace_event
}  // namespace base
