#ifndef BASE_TRACE_EVENT_MEMORY_DUMP_MANAGER_H_
#define BASE_TRACE_EVENT_MEMORY_DUMP_MANAGER_H_

#include <memory>
#include <set>
#include <string>

#include "base/memory/scoped_refptr.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "base/trace_event/memory_dump_provider.h"

namespace base {

class CommandLine;

namespace trace_event {

// Registry of the process's memory-dump providers.
class MemoryDumpManager {
 public:
  static const char kEnableHeapProfilingSwitch[];  // "enable-heap-profiling"

  // The process-wide manager, created on first use; its creation switches on
  // heap profiling when the process command line asks for it.
  static MemoryDumpManager* GetInstance();

  // A manager of its own, set up from |command_line| (may be null).
  static std::unique_ptr<MemoryDumpManager> CreateForTesting(
      const CommandLine* command_line);

  MemoryDumpManager(const MemoryDumpManager&) = delete;
  MemoryDumpManager& operator=(const MemoryDumpManager&) = delete;
  ~MemoryDumpManager();

  void RegisterDumpProvider(MemoryDumpProvider* provider,
                            const char* name,
                            scoped_refptr<SingleThreadTaskRunner> task_runner);
  void RegisterDumpProvider(MemoryDumpProvider* provider,
                            const char* name,
                            scoped_refptr<SingleThreadTaskRunner> task_runner,
                            const MemoryDumpProvider::Options& options);

  bool IsDumpProviderRegisteredForTesting(MemoryDumpProvider* provider);
  bool heap_profiling_enabled() const { return heap_profiling_enabled_; }

 private:
  struct ProviderInfo {
    MemoryDumpProvider* provider;
    std::string name;
    scoped_refptr<SingleThreadTaskRunner> task_runner;
    MemoryDumpProvider::Options options;
    bool disabled = false;

    bool operator<(const ProviderInfo& other) const {
      return provider < other.provider;
    }
  };

  MemoryDumpManager();
  void EnableHeapProfilingIfNeeded(const CommandLine* command_line);

  Lock lock_;
  std::set<ProviderInfo> dump_providers_;
  bool heap_profiling_enabled_ = false;
  bool dumper_registrations_ignored_for_testing_ = false;
};

}  // namespace trace_event
}  // namespace base

#endif  // BASE_TRACE_EVENT_MEMORY_DUMP_MANAGER_H_
