#ifndef BASE_THREADING_THREAD_LOCAL_H_
#define BASE_THREADING_THREAD_LOCAL_H_

#include "base/threading/thread_local_storage.h"

namespace base {

// A pointer with one value per thread, on an OS thread-local index of its
// own; the value is not owned and nothing runs at thread exit.
//
//   base::LazyInstance<base::ThreadLocalPointer<Foo>>::Leaky g_current_foo =
//       LAZY_INSTANCE_INITIALIZER;
//
// Destroying the object frees the index, so a process-wide instance must not
// be destroyed while other threads may still use it: make it Leaky.
template <typename Type>
class ThreadLocalPointer {
 public:
  ThreadLocalPointer() : slot_() {
    internal::ThreadLocalPlatform::AllocateSlot(&slot_);
  }
  ~ThreadLocalPointer() { internal::ThreadLocalPlatform::FreeSlot(slot_); }
  ThreadLocalPointer(const ThreadLocalPointer&) = delete;
  ThreadLocalPointer& operator=(const ThreadLocalPointer&) = delete;

  Type* Get() {
    return static_cast<Type*>(
        internal::ThreadLocalPlatform::GetValueFromSlot(slot_));
  }

  void Set(Type* ptr) {
    internal::ThreadLocalPlatform::SetValueInSlot(
        slot_, const_cast<void*>(static_cast<const void*>(ptr)));
  }

 private:
  internal::ThreadLocalPlatform::SlotType slot_;
};

// A flag with one value per thread; false until set.
class ThreadLocalBoolean {
 public:
  ThreadLocalBoolean() = default;
  ThreadLocalBoolean(const ThreadLocalBoolean&) = delete;
  ThreadLocalBoolean& operator=(const ThreadLocalBoolean&) = delete;

  bool Get() { return tlp_.Get() != nullptr; }
  void Set(bool val) { tlp_.Set(val ? this : nullptr); }

 private:
  ThreadLocalPointer<void> tlp_;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_LOCAL_H_
