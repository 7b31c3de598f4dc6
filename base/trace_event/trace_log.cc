/*
 * Implements TraceLog's category registry and the lookups behind the trace macros. Names and their
 * enabled bytes sit in two fixed global arrays that share an index, and a count that only grows
 * marks how many slots are filled. Readers scan without the lock; appends take the lock, so a slot
 * is claimed by one thread only. GetInstance builds the TraceLog once and registers it as a
 * memory-dump provider. Adding an event and updating a duration accept their arguments and drop
 * them.
 */
#include "base/trace_event/trace_log.h"

#include <windows.h>
#include <string.h>

#include <atomic>

#include "base/trace_event/memory_dump_manager.h"
#include "base/trace_event/process_singleton.h"
#include "base/trace_event/trace_event_etw_export_win.h"

namespace base {
namespace trace_event {

namespace {

// The category-group registry: names published with release stores before
// the count, so a lock-free reader never sees a slot without its byte.
std::atomic<const char*> g_category_groups[TraceLog::kMaxCategoryGroups] = {
    {"toplevel"},
    {"tracing already shutdown"},
    {"tracing categories exhausted; must increase MAX_CATEGORY_GROUPS"},
    {"__metadata"},
};
// Zero-initialised static storage, so every category, built-in or new, starts with its enabled
// byte at 0.
std::atomic<unsigned char> g_category_group_enabled[TraceLog::kMaxCategoryGroups];
// Slots below kNumBuiltinCategories hold the names listed above, and new names are appended from
// there.
std::atomic<int> g_category_index{TraceLog::kNumBuiltinCategories};

std::atomic<uintptr_t> g_instance{0};

// Exposes an atomic byte as a plain byte address, which the static_assert below backs by requiring
// it to be one byte.
const unsigned char* EnabledByteAt(int index) {
  return reinterpret_cast<const unsigned char*>(
      &g_category_group_enabled[index]);
}

}  // namespace

static_assert(sizeof(std::atomic<unsigned char>) == 1,
              "enabled bytes are read as plain bytes by trace call sites");

// static
unsigned long long TraceLog::HashProcessId(unsigned long process_id) {
  // The FNV-1a offset basis and prime, applied once to the whole id rather than byte by byte; the
  // product wraps modulo 2^64.
  const unsigned long long kOffsetBasis = 14695981039346656037ull;
  const unsigned long long kFnvPrime = 1099511628211ull;
  return (kOffsetBasis ^ process_id) * kFnvPrime;
}

TraceLog::TraceLog() {
  thread_local_event_buffer_.Initialize(nullptr);
  thread_blocks_message_loop_.Initialize(nullptr);
  thread_is_in_trace_event_.Initialize(nullptr);
  process_id_ = static_cast<int>(::GetCurrentProcessId());
  process_id_hash_ = HashProcessId(::GetCurrentProcessId());
  // Reserves the chunk vector up front only in record-until-full mode.
  if (trace_options_ & kRecordUntilFull)
    trace_buffer_chunks_.reserve(kTraceBufferChunkCount);
}

TraceLog::~TraceLog() = default;

// static
TraceLog* TraceLog::GetInstance() {
  // The dump manager is called while this slot still reads as being created, so any trace lookup
  // on this thread during that call would spin forever in the singleton wait.
  return internal::GetOrCreateProcessSingleton<TraceLog>(&g_instance, [] {
    TraceLog* trace_log = new TraceLog();
    MemoryDumpManager::GetInstance()->RegisterDumpProvider(
        trace_log, "TraceLog", nullptr);
    return trace_log;
  });
}

// static
const unsigned char* TraceLog::GetCategoryGroupEnabled(
    const char* category_group) {
  TraceLog* trace_log = GetInstance();
  if (!trace_log)
    return EnabledByteAt(kCategoryTracingAlreadyShutdown);
  return trace_log->GetCategoryGroupEnabledInternal(category_group);
}

// static
const char* TraceLog::GetCategoryGroupName(
    const unsigned char* category_group_enabled) {
  // Maps a byte address back to its index by subtracting the array base, which works because each
  // element is one byte. For example, &g_category_group_enabled[5] gives slot 5, and an address
  // outside the array gives the exhausted-categories name.
  const uintptr_t base =
      reinterpret_cast<uintptr_t>(&g_category_group_enabled[0]);
  const uintptr_t address = reinterpret_cast<uintptr_t>(category_group_enabled);
  if (address < base || address >= base + kMaxCategoryGroups)
    return g_category_groups[kCategoryCategoriesExhausted].load();
  return g_category_groups[address - base].load(std::memory_order_acquire);
}

const unsigned char* TraceLog::GetCategoryGroupEnabledInternal(
    const char* name) {
  // The fast path takes no lock and scans only slots that the acquired count says are published.
  int count = g_category_index.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (strcmp(g_category_groups[i].load(std::memory_order_acquire), name) ==
        0)
      return EnabledByteAt(i);
  }

  // The lock makes appends one at a time, so no two threads fill the same slot; the second scan
  // catches a name added while this thread waited.
  AutoLock lock(lock_);
  // Another thread may have added it meanwhile.
  count = g_category_index.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
    if (strcmp(g_category_groups[i].load(std::memory_order_acquire), name) ==
        0)
      return EnabledByteAt(i);
  }
  // Once the table is full, every new name shares the built-in exhausted slot, and since nothing
  // here sets its byte, such call sites stay disabled.
  if (count >= kMaxCategoryGroups)
    return EnabledByteAt(kCategoryCategoriesExhausted);

  // A private copy that lives as long as the process.
  const size_t length = strlen(name);
  // Copies the name because the caller's string need not outlive the registry; the copy is never
  // freed because readers may keep the pointer.
  char* copy = new char[length + 1];
  memcpy(copy, name, length + 1);
  g_category_groups[count].store(copy, std::memory_order_release);
  // The byte is stored before the count, so a reader that sees the new count also sees the byte.
  g_category_group_enabled[count].store(ComputeCategoryGroupEnabled(copy),
                                        std::memory_order_release);
  g_category_index.store(count + 1, std::memory_order_release);
  return EnabledByteAt(count);
}

// Each source ORs in its own bit, so a single byte answers for recording, event callbacks and ETW.
unsigned char TraceLog::ComputeCategoryGroupEnabled(const char* name) const {
  unsigned char enabled = 0;
  // Recording and event callbacks are never switched on; their
  // configurations would be consulted here.
  if (mode_ == RECORDING_MODE)
    enabled |= ENABLED_FOR_RECORDING;
  if (event_callback_)
    enabled |= ENABLED_FOR_EVENT_CALLBACK;
  // This can create the ETW exporter for the first time while lock_ is held.
  if (TraceEventETWExport::IsCategoryGroupEnabled(name))
    enabled |= ENABLED_FOR_ETW_EXPORT;
  return enabled;
}

TraceEventHandle TraceLog::AddTraceEventWithThreadIdAndTimestamp(
    char phase,
    const unsigned char* category_group_enabled,
    const char* name,
    unsigned long long id,
    int thread_id,
    TimeTicks timestamp,
    unsigned int flags) {
  // Event storage exists only behind the enabled bits, which nothing sets.
  (void)phase;
  (void)category_group_enabled;
  (void)name;
  (void)id;
  (void)thread_id;
  (void)timestamp;
  (void)flags;
  // Returns a default handle, which is what ScopedTracer passes back to UpdateTraceEventDuration.
  return TraceEventHandle();
}

void TraceLog::UpdateTraceEventDuration(
    const unsigned char* category_group_enabled,
    const char* name,
    TraceEventHandle handle) {
  (void)category_group_enabled;
  (void)name;
  (void)handle;
}

}  // namespace trace_event
}  // namespace base
