// A module that, like the installer library, exports GetHandleVerifier and
// owns handles through ScopedHandle. Its verifier follows the host's export.
#include <windows.h>

#include "base/win/scoped_handle.h"

// Gives one event to two owners; returns normally only when tracking is off.
extern "C" __declspec(dllexport) void __stdcall TrackHandleTwice() {
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  base::win::ScopedHandle first(event);
  base::win::ScopedHandle second(event);
  second.Take();
}

// Closes a handle value that names no object; never returns normally.
extern "C" __declspec(dllexport) void __stdcall CloseInvalidHandle() {
  base::win::HandleTraits::CloseHandle(reinterpret_cast<HANDLE>(0x0BADBAD0));
}
