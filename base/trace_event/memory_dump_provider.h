#ifndef BASE_TRACE_EVENT_MEMORY_DUMP_PROVIDER_H_
#define BASE_TRACE_EVENT_MEMORY_DUMP_PROVIDER_H_

namespace base {
namespace trace_event {

// Something that can report its memory use to the memory-dump manager.
class MemoryDumpProvider {
 public:
  // Options of a registration.
  struct Options {
    bool dumps_on_single_thread_task_runner = false;
  };

  virtual ~MemoryDumpProvider() = default;

  // Heap profiling was switched on or off for the process.
  virtual void OnHeapProfilingEnabled(bool enabled) {}
};

}  // namespace trace_event
}  // namespace base

#endif  // BASE_TRACE_EVENT_MEMORY_DUMP_PROVIDER_H_
