#ifndef BASE_MEMORY_SCOPED_REFPTR_H_
#define BASE_MEMORY_SCOPED_REFPTR_H_

#include <stddef.h>

#include <utility>

// Holds one reference to a reference-counted object (one with AddRef() and
// Release()); releases it when reset or destroyed.
template <class T>
class scoped_refptr {
 public:
  typedef T element_type;

  scoped_refptr() : ptr_(nullptr) {}
  scoped_refptr(std::nullptr_t) : ptr_(nullptr) {}
  scoped_refptr(T* p) : ptr_(p) {
    if (ptr_)
      ptr_->AddRef();
  }
  scoped_refptr(const scoped_refptr& r) : scoped_refptr(r.ptr_) {}
  template <typename U>
  scoped_refptr(const scoped_refptr<U>& r) : scoped_refptr(r.get()) {}
  scoped_refptr(scoped_refptr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  template <typename U>
  scoped_refptr(scoped_refptr<U>&& r) noexcept : ptr_(r.release_unsafe()) {}

  ~scoped_refptr() {
    if (ptr_)
      ptr_->Release();
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  scoped_refptr& operator=(T* p) {
    // AddRef first so that assigning the held object is safe.
    if (p)
      p->AddRef();
    T* old = ptr_;
    ptr_ = p;
    if (old)
      old->Release();
    return *this;
  }
  scoped_refptr& operator=(const scoped_refptr& r) { return *this = r.ptr_; }
  template <typename U>
  scoped_refptr& operator=(const scoped_refptr<U>& r) {
    return *this = r.get();
  }
  scoped_refptr& operator=(scoped_refptr&& r) noexcept {
    scoped_refptr(std::move(r)).swap(*this);
    return *this;
  }
  template <typename U>
  scoped_refptr& operator=(scoped_refptr<U>&& r) {
    scoped_refptr(std::move(r)).swap(*this);
    return *this;
  }

  void swap(scoped_refptr& r) noexcept { std::swap(ptr_, r.ptr_); }

  // Drops the reference held, if any.
  void reset() { *this = nullptr; }

  // Gives up the reference without releasing it. For the converting move only.
  T* release_unsafe() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

 private:
  T* ptr_;
};

template <typename T, typename U>
bool operator==(const scoped_refptr<T>& a, const scoped_refptr<U>& b) {
  return a.get() == b.get();
}
template <typename T, typename U>
bool operator!=(const scoped_refptr<T>& a, const scoped_refptr<U>& b) {
  return a.get() != b.get();
}
template <typename T, typename U>
bool operator==(const scoped_refptr<T>& a, const U* b) {
  return a.get() == b;
}
template <typename T, typename U>
bool operator!=(const scoped_refptr<T>& a, const U* b) {
  return a.get() != b;
}
template <typename T>
bool operator==(const scoped_refptr<T>& a, std::nullptr_t) {
  return !a;
}
template <typename T>
bool operator!=(const scoped_refptr<T>& a, std::nullptr_t) {
  return static_cast<bool>(a);
}

// Wraps a raw pointer without spelling out its type.
template <typename T>
scoped_refptr<T> make_scoped_refptr(T* t) {
  return scoped_refptr<T>(t);
}

namespace base {

// Creates a reference-counted object and takes the first reference.
template <typename T, typename... Args>
scoped_refptr<T> MakeRefCounted(Args&&... args) {
  return scoped_refptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace base

#endif  // BASE_MEMORY_SCOPED_REFPTR_H_
