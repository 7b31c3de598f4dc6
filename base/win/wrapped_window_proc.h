// Window procedures run under a process-wide exception filter, so that a
// crash in message handling reaches the crash client before the system (or
// a caller's own handler) sees it.

#ifndef BASE_WIN_WRAPPED_WINDOW_PROC_H_
#define BASE_WIN_WRAPPED_WINDOW_PROC_H_

#include <windows.h>

namespace base {
namespace win {

// Takes EXCEPTION_POINTERS*, returns EXCEPTION_EXECUTE_HANDLER,
// EXCEPTION_CONTINUE_SEARCH or EXCEPTION_CONTINUE_EXECUTION.
using WinProcExceptionFilter = int (*)(EXCEPTION_POINTERS* exception_pointers);

// Installs |filter| for every wrapped window procedure of the process and
// returns the filter installed before (null at start).
WinProcExceptionFilter SetWinProcExceptionFilter(
    WinProcExceptionFilter filter);

// The installed filter's verdict, or EXCEPTION_CONTINUE_SEARCH when none is
// installed.
int CallWinProcExceptionFilter(EXCEPTION_POINTERS* exception_pointers);

namespace internal {

// Calls |proc| under the guard of CallWinProcExceptionFilter; 0 when the
// filter takes an exception.
LRESULT CallWindowProcGuarded(WNDPROC proc,
                              HWND window,
                              UINT message,
                              WPARAM wparam,
                              LPARAM lparam);

}  // namespace internal

// Register WrappedWindowProc<MyWindowProc> as the class's window procedure:
// MyWindowProc then runs inside a structured exception guard whose filter is
// CallWinProcExceptionFilter. When the filter takes an exception
// (EXCEPTION_EXECUTE_HANDLER) the message's result is 0; frames between the
// guard and the fault are left without running their C++ destructors.
template <WNDPROC proc>
LRESULT CALLBACK WrappedWindowProc(HWND window,
                                   UINT message,
                                   WPARAM wparam,
                                   LPARAM lparam) {
  return internal::CallWindowProcGuarded(proc, window, message, wparam,
                                         lparam);
}

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_WRAPPED_WINDOW_PROC_H_
