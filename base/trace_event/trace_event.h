/*
 * Macros that expand at each call site into a function-local static cache of the category group's
 * enabled-byte pointer, a test of that byte, and then either a scoped complete event or a one-shot
 * event carrying an id. GetCategoryGroupEnabledCached asks TraceLog for the pointer once per site.
 * AddTraceEvent stamps the thread id and the time and forwards to TraceLog. ScopedTracer begins
 * its event in Initialize and closes it in its destructor by updating the duration. Argument names
 * and values are accepted but never appear in any expansion.
 */
#ifndef BASE_TRACE_EVENT_TRACE_EVENT_H_
#define BASE_TRACE_EVENT_TRACE_EVENT_H_

// Trace call sites. Each site looks its category group's enabled byte up
// once (cached in a static) and does nothing more while the byte is 0;
// arguments are not evaluated then.
//
//   TRACE_EVENT0("toplevel", "Name");
//   TRACE_EVENT2("toplevel", "Name", "arg1", value1, "arg2", value2);
//   TRACE_EVENT_FLOW_BEGIN0(category, name, id);
//   TRACE_EVENT_FLOW_END1(category, name, id, "arg", value);

#include <stdint.h>

#include <atomic>

#include "base/threading/platform_thread.h"
#include "base/time/time.h"
#include "base/trace_event/trace_log.h"

// The name of a category that is off unless asked for by name.
#define TRACE_DISABLED_BY_DEFAULT(name) "disabled-by-default-" name

// The phase character is passed unchanged to TraceLog as the event's phase.
#define TRACE_EVENT_PHASE_COMPLETE ('X')
#define TRACE_EVENT_PHASE_FLOW_BEGIN ('s')
#define TRACE_EVENT_PHASE_FLOW_END ('f')

// Flag bits are ORed into the flags argument; events with an id set HAS_ID, and scoped events pass
// NONE.
#define TRACE_EVENT_FLAG_NONE (0u)
#define TRACE_EVENT_FLAG_HAS_ID (1u << 1)
#define TRACE_EVENT_FLAG_FLOW_IN (1u << 8)
#define TRACE_EVENT_FLAG_FLOW_OUT (1u << 9)

#define TRACE_EVENT0(category_group, name) \
  INTERNAL_TRACE_EVENT_ADD_SCOPED(category_group, name)
// The argument expressions are dropped from the expansion, so they have no side effects even when
// the category is enabled.
#define TRACE_EVENT1(category_group, name, arg1_name, arg1_val) \
  INTERNAL_TRACE_EVENT_ADD_SCOPED(category_group, name)
#define TRACE_EVENT2(category_group, name, arg1_name, arg1_val, arg2_name, \
                     arg2_val)                                             \
  INTERNAL_TRACE_EVENT_ADD_SCOPED(category_group, name)

// The id is cast to unsigned long long and marked with TRACE_EVENT_FLAG_HAS_ID by the shared
// macro.
#define TRACE_EVENT_FLOW_BEGIN0(category_group, name, id)      \
  INTERNAL_TRACE_EVENT_ADD_WITH_ID(TRACE_EVENT_PHASE_FLOW_BEGIN, \
                                   category_group, name, id)
#define TRACE_EVENT_FLOW_BEGIN2(category_group, name, id, arg1_name,   \
                                arg1_val, arg2_name, arg2_val)         \
  INTERNAL_TRACE_EVENT_ADD_WITH_ID(TRACE_EVENT_PHASE_FLOW_BEGIN, \
                                   category_group, name, id)
#define TRACE_EVENT_FLOW_END0(category_group, name, id)      \
  INTERNAL_TRACE_EVENT_ADD_WITH_ID(TRACE_EVENT_PHASE_FLOW_END, \
                                   category_group, name, id)
#define TRACE_EVENT_FLOW_END2(category_group, name, id, arg1_name, arg1_val, \
                              arg2_name, arg2_val)                         \
  INTERNAL_TRACE_EVENT_ADD_WITH_ID(TRACE_EVENT_PHASE_FLOW_END,               \
                                   category_group, name, id)
#define TRACE_EVENT_FLOW_END1(category_group, name, id, arg1_name, arg1_val) \
  INTERNAL_TRACE_EVENT_ADD_WITH_ID(TRACE_EVENT_PHASE_FLOW_END,               \
                                   category_group, name, id)

// A trace id made of two halves (such as a sequence number and an object).
#define TRACE_ID_MANGLE_PAIR(high, low)                               \
  ((static_cast<unsigned long long>(static_cast<uint32_t>(high)) << 32) | \
   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low)))

// Resolves to TraceLog's static lookup, which creates the TraceLog the first time it is called.
#define TRACE_EVENT_API_GET_CATEGORY_GROUP_ENABLED \
  ::base::trace_event::TraceLog::GetCategoryGroupEnabled

// Whether |category_group| is enabled for recording, event callbacks or ETW.
#define TRACE_EVENT_CATEGORY_GROUP_ENABLED(category_group, ret)              \
  do {                                                                       \
    INTERNAL_TRACE_EVENT_GET_CATEGORY_INFO(category_group);                  \
    *(ret) = INTERNAL_TRACE_EVENT_CATEGORY_GROUP_ENABLED_FOR_RECORDING_MODE(); \
  } while (0)

#define INTERNAL_TRACE_EVENT_UID3(a, b) trace_event_unique_##a##b
// The extra level of indirection makes __LINE__ expand to its number before ## pastes it. Two uses
// on the same source line would therefore declare the same names.
#define INTERNAL_TRACE_EVENT_UID2(a, b) INTERNAL_TRACE_EVENT_UID3(a, b)
#define INTERNAL_TRACE_EVENT_UID(name_prefix) \
  INTERNAL_TRACE_EVENT_UID2(name_prefix, __LINE__)

// The static lives at each expansion site, so the lookup, which may take TraceLog's lock, runs
// only until the first result is cached. The pointer stays valid because enabled bytes live in a
// fixed global array.
#define INTERNAL_TRACE_EVENT_GET_CATEGORY_INFO(category_group)             \
  static std::atomic<const unsigned char*> INTERNAL_TRACE_EVENT_UID(       \
      atomic){nullptr};                                                    \
  const unsigned char* INTERNAL_TRACE_EVENT_UID(category_group_enabled) =  \
      ::base::trace_event::internal::GetCategoryGroupEnabledCached(        \
          &INTERNAL_TRACE_EVENT_UID(atomic), category_group)

// Nonzero if any enabled bit is set: recording, event callback or ETW export.
#define INTERNAL_TRACE_EVENT_CATEGORY_GROUP_ENABLED_FOR_RECORDING_MODE() \
  (*INTERNAL_TRACE_EVENT_UID(category_group_enabled) != 0)

// Not wrapped in do/while, because the tracer must live until the enclosing scope ends. When the
// category is disabled, Initialize is skipped and the destructor sees a null pointer and does
// nothing. For the same reason it cannot be the unbraced body of an if.
#define INTERNAL_TRACE_EVENT_ADD_SCOPED(category_group, name)             \
  INTERNAL_TRACE_EVENT_GET_CATEGORY_INFO(category_group);                 \
  ::base::trace_event::internal::ScopedTracer INTERNAL_TRACE_EVENT_UID(  \
      tracer);                                                            \
  if (INTERNAL_TRACE_EVENT_CATEGORY_GROUP_ENABLED_FOR_RECORDING_MODE()) { \
    INTERNAL_TRACE_EVENT_UID(tracer).Initialize(                          \
        INTERNAL_TRACE_EVENT_UID(category_group_enabled), name);          \
  }

// The do/while(0) wrapper makes this a single statement, and nothing here needs to outlive it
// because the event is one-shot.
#define INTERNAL_TRACE_EVENT_ADD_WITH_ID(phase, category_group, name, id)   \
  do {                                                                      \
    INTERNAL_TRACE_EVENT_GET_CATEGORY_INFO(category_group);                 \
    if (INTERNAL_TRACE_EVENT_CATEGORY_GROUP_ENABLED_FOR_RECORDING_MODE()) { \
      ::base::trace_event::internal::AddTraceEvent(                         \
          phase, INTERNAL_TRACE_EVENT_UID(category_group_enabled), name,    \
          static_cast<unsigned long long>(id), TRACE_EVENT_FLAG_HAS_ID);    \
    }                                                                       \
  } while (0)

namespace base {
namespace trace_event {
namespace internal {

// Relaxed ordering is enough here: the cached value is only a pointer into the enabled-byte array,
// and the byte itself is read through the pointer. Two threads may race to fill the cache, but the
// registry returns the same pointer for the same name, so both store the same value.
inline const unsigned char* GetCategoryGroupEnabledCached(
    std::atomic<const unsigned char*>* cache,
    const char* category_group) {
  const unsigned char* enabled = cache->load(std::memory_order_relaxed);
  // Null means not looked up yet. The lookup returns an address inside the enabled-byte array, so
  // a filled cache is never null again.
  if (!enabled) {
    enabled = TRACE_EVENT_API_GET_CATEGORY_GROUP_ENABLED(category_group);
    cache->store(enabled, std::memory_order_relaxed);
  }
  return enabled;
}

inline TraceEventHandle AddTraceEvent(char phase,
                                      const unsigned char* enabled,
                                      const char* name,
                                      unsigned long long id,
                                      unsigned int flags) {
  // Thread id and timestamp are taken at the call, so the event records when and where it was
  // added.
  return TraceLog::GetInstance()->AddTraceEventWithThreadIdAndTimestamp(
      phase, enabled, name, id,
      static_cast<int>(PlatformThread::CurrentId()), TimeTicks::Now(), flags);
}

// Ends a complete event when its scope ends, if one was begun.
class ScopedTracer {
 public:
  ScopedTracer() = default;
  ScopedTracer(const ScopedTracer&) = delete;
  ScopedTracer& operator=(const ScopedTracer&) = delete;
  ~ScopedTracer() {
    // Closes the event only if Initialize ran and the category is still enabled at scope exit. If
    // it was disabled in between, the duration is not updated.
    if (category_group_enabled_ && *category_group_enabled_) {
      TraceLog::GetInstance()->UpdateTraceEventDuration(
          category_group_enabled_, name_, handle_);
    }
  }

  void Initialize(const unsigned char* category_group_enabled,
                  const char* name) {
    category_group_enabled_ = category_group_enabled;
    name_ = name;
    // Id 0 with no flags, because complete events carry no id. The returned handle is kept for the
    // destructor.
    handle_ = AddTraceEvent(TRACE_EVENT_PHASE_COMPLETE, category_group_enabled,
                            name, 0, TRACE_EVENT_FLAG_NONE);
  }

 private:
  const unsigned char* category_group_enabled_ = nullptr;
  const char* name_ = nullptr;
  TraceEventHandle handle_;
};

}  // namespace internal
}  // namespace trace_event
}  // namespace base

#endif  // BASE_TRACE_EVENT_TRACE_EVENT_H_
