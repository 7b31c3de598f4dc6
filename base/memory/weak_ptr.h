#ifndef BASE_MEMORY_WEAK_PTR_H_
#define BASE_MEMORY_WEAK_PTR_H_

#include <stddef.h>

#include <type_traits>

#include "base/memory/ref_counted.h"

// Weak pointers: references to an object that read as null once the object's
// owner has invalidated them (usually by being destroyed).
//
//   class Controller {
//    public:
//     void Spawn() { worker_->Start(weak_factory_.GetWeakPtr()); }
//    private:
//     base::WeakPtrFactory<Controller> weak_factory_{this};  // Last member.
//   };
//
// The validity flag is reference counted and shared between the owner and
// every weak pointer; it outlives the object when weak pointers remain. A
// weak pointer is dereferenced only on the thread that owns the object.

namespace base {

namespace internal {

class WeakReference {
 public:
  // Shared validity flag of one owner and its weak references.
  class Flag : public RefCountedThreadSafe<Flag> {
   public:
    Flag();
    void Invalidate();
    bool IsValid() const;

   private:
    friend class RefCountedThreadSafe<Flag>;
    ~Flag();

    bool is_valid_;
  };

  WeakReference();
  explicit WeakReference(const Flag* flag);
  ~WeakReference();
  WeakReference(const WeakReference& other);
  WeakReference& operator=(const WeakReference& other);
  WeakReference(WeakReference&& other) noexcept;
  WeakReference& operator=(WeakReference&& other) noexcept;

  // A flag is held and it is still valid.
  bool is_valid() const;

 private:
  scoped_refptr<const Flag> flag_;
};

class WeakReferenceOwner {
 public:
  WeakReferenceOwner();
  ~WeakReferenceOwner();
  WeakReferenceOwner(const WeakReferenceOwner&) = delete;
  WeakReferenceOwner& operator=(const WeakReferenceOwner&) = delete;

  // A new reference to the owner's flag. When the owner has no flag, or no
  // weak reference to it is outstanding, a fresh valid flag is made first.
  WeakReference GetRef() const;

  // Whether weak references to the current flag are outstanding.
  bool HasRefs() const;

  // Existing weak references read as invalid from now on.
  void Invalidate();

 private:
  mutable scoped_refptr<WeakReference::Flag> flag_;
};

}  // namespace internal

template <typename T>
class WeakPtrFactory;

template <typename T>
class WeakPtr {
 public:
  WeakPtr() : ptr_(nullptr) {}
  WeakPtr(std::nullptr_t) : ptr_(nullptr) {}

  // Conversion from a weak pointer to a derived class.
  template <typename U,
            typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  WeakPtr(const WeakPtr<U>& other) : ref_(other.ref_), ptr_(other.ptr_) {}

  // The object, or null once the owner invalidated its weak pointers.
  T* get() const { return ref_.is_valid() ? ptr_ : nullptr; }

  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

  void reset() {
    ref_ = internal::WeakReference();
    ptr_ = nullptr;
  }

 private:
  template <typename U>
  friend class WeakPtr;
  friend class WeakPtrFactory<T>;

  WeakPtr(internal::WeakReference&& ref, T* ptr)
      : ref_(static_cast<internal::WeakReference&&>(ref)), ptr_(ptr) {}

  internal::WeakReference ref_;
  T* ptr_;
};

template <typename T>
bool operator==(const WeakPtr<T>& weak_ptr, std::nullptr_t) {
  return weak_ptr.get() == nullptr;
}
template <typename T>
bool operator!=(const WeakPtr<T>& weak_ptr, std::nullptr_t) {
  return weak_ptr.get() != nullptr;
}

// Hands out weak pointers to |ptr| and invalidates them all when destroyed.
// Declare it as the last member of the object it protects, so that the weak
// pointers are invalidated before the other members are destroyed.
template <class T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  ~WeakPtrFactory() { ptr_ = nullptr; }
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() { return WeakPtr<T>(weak_reference_owner_.GetRef(), ptr_); }

  // Makes every weak pointer handed out so far read as null. Later ones are
  // valid again.
  void InvalidateWeakPtrs() { weak_reference_owner_.Invalidate(); }

  bool HasWeakPtrs() const { return weak_reference_owner_.HasRefs(); }

 private:
  internal::WeakReferenceOwner weak_reference_owner_;
  T* ptr_;
};

}  // namespace base

#endif  // BASE_MEMORY_WEAK_PTR_H_
