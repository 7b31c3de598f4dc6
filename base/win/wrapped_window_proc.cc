/*
 * Runs a window procedure under an SEH guard whose filter is the one stored in a process-wide
 * pointer. The arguments and the result are packed into a WindowProcCall, so that
 * CallWithExceptionFilter's void* callback can make the call and return the value. The filter
 * pointer is swapped atomically and read once for each exception.
 */
#include "base/win/wrapped_window_proc.h"

#include "base/win/seh_guard.h"

namespace base {
namespace win {

namespace {

// Replaced by an atomic exchange, read by a plain load.
WinProcExceptionFilter volatile g_exception_filter = nullptr;

// Holds the arguments for RunWindowProc, which gets only a void*, and carries proc's result back
// to the caller's frame.
struct WindowProcCall {
  WNDPROC proc;
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  LRESULT result;
};

void RunWindowProc(void* argument) {
  auto* call = static_cast<WindowProcCall*>(argument);
  call->result =
      call->proc(call->window, call->message, call->wparam, call->lparam);
}

}  // namespace

WinProcExceptionFilter SetWinProcExceptionFilter(
    WinProcExceptionFilter filter) {
  // One atomic exchange returns the old filter and stores the new one in a single step, so two
  // concurrent setters each get back a different previous filter.
  return reinterpret_cast<WinProcExceptionFilter>(::InterlockedExchangePointer(
      reinterpret_cast<void* volatile*>(
          const_cast<WinProcExceptionFilter*>(&g_exception_filter)),
      reinterpret_cast<void*>(filter)));
}

int CallWinProcExceptionFilter(EXCEPTION_POINTERS* exception_pointers) {
  // The filter is read once into a local, so a concurrent reset between the null check and the
  // call cannot lead to calling null.
  WinProcExceptionFilter filter = g_exception_filter;
  if (!filter)
    return EXCEPTION_CONTINUE_SEARCH;
  return filter(exception_pointers);
}

namespace internal {

LRESULT CallWindowProcGuarded(WNDPROC proc,
                              HWND window,
                              UINT message,
                              WPARAM wparam,
                              LPARAM lparam) {
  WindowProcCall call = {proc, window, message, wparam, lparam, 0};
  if (!CallWithExceptionFilter(&RunWindowProc, &call,
                               &CallWinProcExceptionFilter)) {
    // A false return is the case the header maps to 0, so call.result is not used.
    return 0;
  }
  return call.result;
}

}  // namespace internal

}  // namespace win
}  // namespace base
