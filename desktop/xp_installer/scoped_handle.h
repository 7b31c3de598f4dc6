// Owners that close a WinINet, file, process, thread or pipe handle when
// they go.
#ifndef DESKTOP_XP_INSTALLER_SCOPED_HANDLE_H_
#define DESKTOP_XP_INSTALLER_SCOPED_HANDLE_H_

#include <windows.h>
#include <wininet.h>

#include <utility>

namespace xp_installer {

template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(handle) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::Invalid(); }

  // Closes the handle held, if any, and holds `handle`.
  void reset(Handle handle = Traits::Invalid()) {
    if (handle_ != Traits::Invalid())
      Traits::Close(handle_);
    handle_ = handle;
  }

  // Gives the handle up without closing it.
  Handle release() { return std::exchange(handle_, Traits::Invalid()); }

 private:
  Handle handle_ = Traits::Invalid();
};

struct InternetHandleTraits {
  using Handle = HINTERNET;
  static HINTERNET Invalid() { return nullptr; }
  static void Close(HINTERNET handle) { ::InternetCloseHandle(handle); }
};

struct FileHandleTraits {
  using Handle = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};

// Processes, threads and pipes, which are null when there is none.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};

using ScopedInternetHandle = ScopedHandle<InternetHandleTraits>;
using ScopedFileHandle = ScopedHandle<FileHandleTraits>;
using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_SCOPED_HANDLE_H_
