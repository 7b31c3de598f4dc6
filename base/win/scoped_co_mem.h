// ScopedCoTaskMemPtr: owner of one block from the COM task allocator, such
// as a string that the shell returns.

#ifndef BASE_WIN_SCOPED_CO_MEM_H_
#define BASE_WIN_SCOPED_CO_MEM_H_

#include <objbase.h>

namespace base {
namespace win {

template <typename T>
class ScopedCoTaskMemPtr {
 public:
  ScopedCoTaskMemPtr() = default;
  explicit ScopedCoTaskMemPtr(T* ptr) : ptr_(ptr) {}
  ScopedCoTaskMemPtr(const ScopedCoTaskMemPtr&) = delete;
  ScopedCoTaskMemPtr& operator=(const ScopedCoTaskMemPtr&) = delete;
  ~ScopedCoTaskMemPtr() { Reset(nullptr); }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // Frees the held block and takes ownership of |ptr|.
  void Reset(T* ptr) {
    if (ptr_ && ptr_ != ptr)
      ::CoTaskMemFree(ptr_);
    ptr_ = ptr;
  }
  // Gives up ownership.
  T* Release() {
    T* ptr = ptr_;
    ptr_ = nullptr;
    return ptr;
  }
  // Frees the held block and returns the slot for an output parameter.
  T** Receive() {
    Reset(nullptr);
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_CO_MEM_H_
