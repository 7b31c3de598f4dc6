#ifndef BASE_WIN_SCOPED_HANDLE_H_
#define BASE_WIN_SCOPED_HANDLE_H_

#include <windows.h>

#include "base/location.h"

namespace base {
namespace win {

// Owns one handle of the kind that |Traits| describes and closes it when it is
// replaced or destroyed. Every owned handle is reported to |Verifier|, which
// checks that no two owners hold the same handle.
//
// Traits: Handle, CloseHandle(Handle) -> bool, IsHandleValid(Handle) -> bool,
//         NullHandle() -> Handle.
// Verifier: StartTracking / StopTracking(Handle, owner, pc1, pc2).
template <class Traits, class Verifier>
class GenericScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  GenericScopedHandle() : handle_(Traits::NullHandle()) {}
  explicit GenericScopedHandle(Handle handle) : handle_(Traits::NullHandle()) {
    Set(handle);
  }
  GenericScopedHandle(GenericScopedHandle&& other)
      : handle_(Traits::NullHandle()) {
    Set(other.Take());
  }
  GenericScopedHandle& operator=(GenericScopedHandle&& other) {
    if (this != &other)
      Set(other.Take());
    return *this;
  }
  GenericScopedHandle(const GenericScopedHandle&) = delete;
  GenericScopedHandle& operator=(const GenericScopedHandle&) = delete;

  ~GenericScopedHandle() { Close(); }

  bool IsValid() const { return Traits::IsHandleValid(handle_); }
  Handle Get() const { return handle_; }

  // Closes the held handle and takes ownership of |handle|. Setting the handle
  // already held does nothing. The thread's last-error value is kept, so a
  // caller may Set() the result of a failed call and then read the error.
  void Set(Handle handle) {
    if (handle_ == handle)
      return;
    const DWORD last_error = ::GetLastError();
    Close();
    if (Traits::IsHandleValid(handle)) {
      handle_ = handle;
      Verifier::StartTracking(handle, this, __builtin_return_address(0),
                              ::tracked_objects::GetProgramCounter());
    }
    ::SetLastError(last_error);
  }

  // Gives up ownership without closing; returns the null handle when none is
  // held.
  Handle Take() {
    Handle handle = handle_;
    handle_ = Traits::NullHandle();
    if (Traits::IsHandleValid(handle)) {
      Verifier::StopTracking(handle, this, __builtin_return_address(0),
                             ::tracked_objects::GetProgramCounter());
    }
    return handle;
  }

  // Closes the held handle, if any.
  void Close() {
    if (Traits::IsHandleValid(handle_)) {
      Verifier::StopTracking(handle_, this, __builtin_return_address(0),
                             ::tracked_objects::GetProgramCounter());
      Traits::CloseHandle(handle_);
      handle_ = Traits::NullHandle();
    }
  }

 private:
  Handle handle_;
};

// Kernel object handles. Null and INVALID_HANDLE_VALUE both mean "no handle".
class HandleTraits {
 public:
  using Handle = HANDLE;

  // Closes through the process's handle verifier. A failed close ends the
  // process, except for a process handle protected from close (false).
  static bool CloseHandle(HANDLE handle);

  static bool IsHandleValid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }

  static HANDLE NullHandle() { return nullptr; }
};

// Reports ownership changes to the process's handle verifier.
class VerifierTraits {
 public:
  using Handle = HANDLE;

  static void StartTracking(HANDLE handle, const void* owner, const void* pc1,
                            const void* pc2);
  static void StopTracking(HANDLE handle, const void* owner, const void* pc1,
                           const void* pc2);
};

using ScopedHandle = GenericScopedHandle<HandleTraits, VerifierTraits>;

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_HANDLE_H_
