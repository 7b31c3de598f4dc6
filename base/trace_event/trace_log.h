#ifndef BASE_TRACE_EVENT_TRACE_LOG_H_
#define BASE_TRACE_EVENT_TRACE_LOG_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "base/synchronization/lock.h"
#include "base/threading/thread_local_storage.h"
#include "base/time/time.h"
#include "base/trace_event/memory_dump_provider.h"

namespace base {
namespace trace_event {

// Handle of a stored trace event; all zero when nothing was stored.
struct TraceEventHandle {
  uint32_t chunk_seq = 0;
  uint16_t chunk_index = 0;
  uint16_t event_index = 0;
};

// The trace log's configuration in its default form.
struct TraceConfig {
  int record_mode = 0;
  std::vector<std::string> included_categories;
  std::vector<std::string> disabled_categories;
  std::vector<std::string> excluded_categories{"*Debug", "*Test"};
};

// The process-wide trace log: the registry of category groups with their
// enabled bytes. Nothing switches recording on here, so every byte is 0.
class TraceLog : public MemoryDumpProvider {
 public:
  // Bits of a category group's enabled byte.
  enum CategoryGroupEnabledFlags {
    ENABLED_FOR_RECORDING = 1 << 0,
    ENABLED_FOR_EVENT_CALLBACK = 1 << 2,
    ENABLED_FOR_ETW_EXPORT = 1 << 3,
  };

  enum Mode { DISABLED = 0, RECORDING_MODE = 1 };

  // Trace options.
  static constexpr unsigned kRecordUntilFull = 0x1;

  static constexpr int kMaxCategoryGroups = 105;
  // Fixed groups at the start of the registry.
  static constexpr int kCategoryTracingAlreadyShutdown = 1;
  static constexpr int kCategoryCategoriesExhausted = 2;
  static constexpr int kCategoryMetadata = 3;
  static constexpr int kNumBuiltinCategories = 4;

  static constexpr size_t kTraceBufferChunkCount = 4000;
  static constexpr size_t kTraceEventsPerChunk = 64;

  // The process-wide trace log, created on first call and never destroyed.
  static TraceLog* GetInstance();

  // The address of |category_group|'s enabled byte; the address stays valid
  // for the life of the process.
  static const unsigned char* GetCategoryGroupEnabled(const char* category_group);

  // The group's name for an enabled-byte address from this registry.
  static const char* GetCategoryGroupName(
      const unsigned char* category_group_enabled);

  // Stores an event when the category is enabled (never here); returns the
  // null handle otherwise.
  TraceEventHandle AddTraceEventWithThreadIdAndTimestamp(
      char phase,
      const unsigned char* category_group_enabled,
      const char* name,
      unsigned long long id,
      int thread_id,
      TimeTicks timestamp,
      unsigned int flags);
  void UpdateTraceEventDuration(const unsigned char* category_group_enabled,
                                const char* name,
                                TraceEventHandle handle);

  int process_id() const { return process_id_; }
  unsigned long long process_id_hash() const { return process_id_hash_; }
  Mode mode() const { return mode_; }
  unsigned trace_options() const { return trace_options_; }
  size_t trace_buffer_chunk_capacity() const {
    return trace_buffer_chunks_.capacity();
  }

  // The hash of a process id kept in trace output.
  static unsigned long long HashProcessId(unsigned long process_id);

 private:
  TraceLog();
  ~TraceLog() override;

  const unsigned char* GetCategoryGroupEnabledInternal(const char* name);
  unsigned char ComputeCategoryGroupEnabled(const char* name) const;

  Lock lock_;
  Lock thread_info_lock_;
  Mode mode_ = DISABLED;
  unsigned trace_options_ = kRecordUntilFull;
  // Room for the chunks of the vector buffer; nothing is stored.
  std::vector<void*> trace_buffer_chunks_;
  ThreadLocalStorage::Slot thread_local_event_buffer_;
  ThreadLocalStorage::Slot thread_blocks_message_loop_;
  ThreadLocalStorage::Slot thread_is_in_trace_event_;
  int process_id_ = 0;
  unsigned long long process_id_hash_ = 0;
  TraceConfig trace_config_;
  void* event_callback_ = nullptr;
};

}  // namespace trace_event
}  // namespace base

#endif  // BASE_TRACE_EVENT_TRACE_LOG_H_
