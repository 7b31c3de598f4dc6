// base::win::ScopedComPtr: owner of one COM interface reference.

#ifndef BASE_WIN_SCOPED_COMPTR_H_
#define BASE_WIN_SCOPED_COMPTR_H_

#include <unknwn.h>

namespace base {
namespace win {

template <class Interface>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  // Takes a new reference on |ptr|.
  explicit ScopedComPtr(Interface* ptr) : ptr_(ptr) {
    if (ptr_)
      ptr_->AddRef();
  }
  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;
  ~ScopedComPtr() { Reset(); }

  Interface* get() const { return ptr_; }
  Interface* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // Releases the held reference.
  void Reset() {
    if (ptr_) {
      Interface* ptr = ptr_;
      ptr_ = nullptr;
      ptr->Release();
    }
  }
  // Releases the held reference and returns the slot for an output
  // parameter.
  Interface** Receive() {
    Reset();
    return &ptr_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

  // CoCreateInstance of |clsid| for this interface.
  HRESULT CreateInstance(REFCLSID clsid,
                         DWORD context = CLSCTX_INPROC_SERVER) {
    return ::CoCreateInstance(clsid, nullptr, context, __uuidof(Interface),
                              ReceiveVoid());
  }

  // Asks the held object for |Other|; |other| is reset first.
  template <class Other>
  HRESULT QueryInterface(ScopedComPtr<Other>* other) const {
    other->Reset();
    if (!ptr_)
      return E_POINTER;
    return ptr_->QueryInterface(__uuidof(Other), other->ReceiveVoid());
  }

 private:
  Interface* ptr_ = nullptr;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_COMPTR_H_
