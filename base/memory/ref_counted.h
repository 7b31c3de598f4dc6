#ifndef BASE_MEMORY_REF_COUNTED_H_
#define BASE_MEMORY_REF_COUNTED_H_

#include <atomic>

#include "base/memory/scoped_refptr.h"

namespace base {

// A reference count changed with interlocked operations; safe to copy and
// release from any thread. The count starts at 0; the first scoped_refptr
// takes it to 1.
class RefCountedThreadSafeBase {
 public:
  RefCountedThreadSafeBase(const RefCountedThreadSafeBase&) = delete;
  RefCountedThreadSafeBase& operator=(const RefCountedThreadSafeBase&) = delete;

  // Whether exactly one reference exists.
  bool HasOneRef() const;

 protected:
  RefCountedThreadSafeBase();
  ~RefCountedThreadSafeBase();

  void AddRef() const;
  // Returns true when the count reached 0: the caller destroys the object.
  bool Release() const;

 private:
  mutable std::atomic<int> ref_count_;
};

template <class T, typename Traits>
class RefCountedThreadSafe;

// Destroys the object when the last reference goes.
template <typename T>
struct DefaultRefCountedThreadSafeTraits {
  static void Destruct(const T* x) {
    RefCountedThreadSafe<T, DefaultRefCountedThreadSafeTraits>::DeleteInternal(
        x);
  }
};

// Base of reference-counted classes:
//   class Foo : public base::RefCountedThreadSafe<Foo> {
//    private:
//     friend class base::RefCountedThreadSafe<Foo>;
//     ~Foo();
//   };
// Traits::Destruct(const T*) decides what the last Release() does.
template <class T, typename Traits = DefaultRefCountedThreadSafeTraits<T>>
class RefCountedThreadSafe : public RefCountedThreadSafeBase {
 public:
  RefCountedThreadSafe() = default;

  void AddRef() const { RefCountedThreadSafeBase::AddRef(); }

  void Release() const {
    if (RefCountedThreadSafeBase::Release())
      Traits::Destruct(static_cast<const T*>(this));
  }

 protected:
  ~RefCountedThreadSafe() = default;

 private:
  friend struct DefaultRefCountedThreadSafeTraits<T>;
  static void DeleteInternal(const T* x) { delete x; }
};

}  // namespace base

#endif  // BASE_MEMORY_REF_COUNTED_H_
