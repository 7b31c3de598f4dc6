/*
 * Runs the shared half of LazyInstance creation on one atomic state word. NeedsLazyInstance claims
 * creation by swapping 0 for the creating marker. CompleteLazyInstance publishes the address, and
 * WaitForInstance spins until the marker is gone.
 */
#include "base/lazy_instance.h"

#include <windows.h>

#include "base/at_exit.h"

namespace base {
namespace internal {

bool NeedsLazyInstance(std::atomic<intptr_t>* state) {
  intptr_t expected = 0;
  if (state->compare_exchange_strong(expected, kLazyInstanceStateCreating,
                                     std::memory_order_acquire)) {
    return true;
  }
  WaitForInstance(state);
  return false;
}

void CompleteLazyInstance(std::atomic<intptr_t>* state,
                          intptr_t new_instance,
                          void (*destructor)(void*),
                          void* destructor_arg) {
  // This release store pairs with the acquire loads in WaitForInstance and Pointer, so waiters see
  // a fully constructed object.
  state->store(new_instance, std::memory_order_release);
  if (destructor)
    AtExitManager::RegisterCallback(destructor, destructor_arg);
}

intptr_t WaitForInstance(std::atomic<intptr_t>* state) {
  intptr_t value;
  while ((value = state->load(std::memory_order_acquire)) ==
         kLazyInstanceStateCreating) {
    ::Sleep(0);
  }
  return value;
}

}  // namespace internal
}  // namespace base
