#ifndef BASE_TRACE_EVENT_PROCESS_SINGLETON_H_
#define BASE_TRACE_EVENT_PROCESS_SINGLETON_H_

#include <windows.h>

#include <atomic>
#include <stdint.h>

namespace base {
namespace trace_event {
namespace internal {

// Returns the object in |instance|, creating it with |create| on first use.
// The creator is chosen by a compare-and-swap on the pointer; a thread that
// loses the race waits until the winner has published its object.
template <typename T, typename Create>
T* GetOrCreateProcessSingleton(std::atomic<uintptr_t>* instance,
                               Create create) {
  constexpr uintptr_t kBeingCreated = 1;
  uintptr_t value = instance->load(std::memory_order_acquire);
  if (value > kBeingCreated)
    return reinterpret_cast<T*>(value);
  uintptr_t expected = 0;
  if (instance->compare_exchange_strong(expected, kBeingCreated,
                                        std::memory_order_acq_rel)) {
    T* created = create();
    instance->store(reinterpret_cast<uintptr_t>(created),
                    std::memory_order_release);
    return created;
  }
  while ((value = instance->load(std::memory_order_acquire)) == kBeingCreated)
    ::Sleep(0);
  return reinterpret_cast<T*>(value);
}

}  // namespace internal
}  // namespace trace_event
}  // namespace base

#endif  // BASE_TRACE_EVENT_PROCESS_SINGLETON_H_
