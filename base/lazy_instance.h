#ifndef BASE_LAZY_INSTANCE_H_
#define BASE_LAZY_INSTANCE_H_

#include <stdint.h>

#include <atomic>
#include <new>

// A process-wide instance created on first use, in static storage:
//
//   base::LazyInstance<Registry> g_registry = LAZY_INSTANCE_INITIALIZER;
//   g_registry.Get().Add(...);
//
//   base::LazyInstance<base::Lock>::Leaky g_lock = LAZY_INSTANCE_INITIALIZER;
//
// One state word decides creation: 0 = not created, 1 = being created, any
// other value = the instance's address. The first caller swaps 0 for 1 and
// constructs the instance; a thread that loses the race waits for it. The
// default kind is destroyed by the at-exit manager (newest first) and reads
// as not created afterwards, so a later use makes a fresh instance; a Leaky
// instance lives until the process ends.

namespace base {

namespace internal {

constexpr intptr_t kLazyInstanceStateCreating = 1;

// Swaps 0 for 1 in |state| and returns true: the caller must then create the
// instance and call CompleteLazyInstance. Otherwise waits while another
// thread creates it and returns false.
bool NeedsLazyInstance(std::atomic<intptr_t>* state);

// Publishes |new_instance| with a release store. A non-null |destructor| is
// registered to run |destructor|(|destructor_arg|) at exit.
void CompleteLazyInstance(std::atomic<intptr_t>* state,
                          intptr_t new_instance,
                          void (*destructor)(void*),
                          void* destructor_arg);

// Waits while |state| reads 1, then returns it.
intptr_t WaitForInstance(std::atomic<intptr_t>* state);

}  // namespace internal

// Destroyed at exit.
template <typename Type>
struct DefaultLazyInstanceTraits {
  static constexpr bool kRegisterOnExit = true;
  static Type* New(void* instance) { return new (instance) Type(); }
  static void Delete(Type* instance) { instance->~Type(); }
};

// Never destroyed.
template <typename Type>
struct LeakyLazyInstanceTraits {
  static constexpr bool kRegisterOnExit = false;
  static Type* New(void* instance) { return new (instance) Type(); }
  static void Delete(Type*) {}
};

// Constant-initialises a LazyInstance, so no constructor runs at start-up.
#define LAZY_INSTANCE_INITIALIZER \
  {}

template <typename Type, typename Traits = DefaultLazyInstanceTraits<Type>>
class LazyInstance {
 public:
  using Leaky = LazyInstance<Type, LeakyLazyInstanceTraits<Type>>;

  constexpr LazyInstance() : state_(0), storage_{} {}
  LazyInstance(const LazyInstance&) = delete;
  LazyInstance& operator=(const LazyInstance&) = delete;

  Type& Get() { return *Pointer(); }

  Type* Pointer() {
    intptr_t value = state_.load(std::memory_order_acquire);
    if (value == 0 || value == internal::kLazyInstanceStateCreating) {
      if (internal::NeedsLazyInstance(&state_)) {
        Type* instance = Traits::New(storage_);
        internal::CompleteLazyInstance(
            &state_, reinterpret_cast<intptr_t>(instance),
            Traits::kRegisterOnExit ? &LazyInstance::OnExit : nullptr, this);
      }
      value = state_.load(std::memory_order_acquire);
    }
    return reinterpret_cast<Type*>(value);
  }

  // Whether the instance exists now (may change at once on other threads).
  bool IsCreated() const {
    const intptr_t value = state_.load(std::memory_order_acquire);
    return value != 0 && value != internal::kLazyInstanceStateCreating;
  }

 private:
  // Destroys the instance at exit and marks it as not created, so that a
  // later use never reaches the destroyed object.
  static void OnExit(void* lazy_instance) {
    LazyInstance* me = static_cast<LazyInstance*>(lazy_instance);
    Traits::Delete(reinterpret_cast<Type*>(
        me->state_.load(std::memory_order_relaxed)));
    me->state_.store(0, std::memory_order_release);
  }

  std::atomic<intptr_t> state_;
  alignas(Type) unsigned char storage_[sizeof(Type)];
};

}  // namespace base

#endif  // BASE_LAZY_INSTANCE_H_
