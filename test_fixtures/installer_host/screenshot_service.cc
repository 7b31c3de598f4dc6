/*
 * StartScreenshotService creates a message-only window on the calling thread, and ServiceProc
 * turns each well-formed WM_COPYDATA request into a PNG of the window in dwData, replying 1 or 0.
 */
#include "screenshot_service.h"

#include <windows.h>

#include "base/files/file_path.h"
#include "testing/window_screenshot.h"

namespace {

LRESULT CALLBACK ServiceProc(HWND window,
                             UINT message,
                             WPARAM wparam,
                             LPARAM lparam) {
  if (message != WM_COPYDATA)
    return ::DefWindowProcW(window, message, wparam, lparam);
  const COPYDATASTRUCT* request = reinterpret_cast<COPYDATASTRUCT*>(lparam);
  const wchar_t* path = static_cast<const wchar_t*>(request->lpData);
  const size_t length = request->cbData / sizeof(wchar_t);
  // The path must end in a NUL within cbData, so reading it never runs past the copied buffer; an
  // odd trailing byte is dropped by the division.
  if (!path || !length || path[length - 1] != L'\0')
    return 0;
  const HWND target = reinterpret_cast<HWND>(request->dwData);
  return brivo::test::SaveWindowPng(target, base::FilePath(path)) ? 1 : 0;
}

}  // namespace

void StartScreenshotService() {
  // With a zero-size buffer the call returns the size needed, so an empty but set variable still
  // counts.
  if (!::GetEnvironmentVariableW(L"BRIVO_TEST_HOST_SCREENSHOTS", nullptr, 0))
    return;
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = &ServiceProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = kScreenshotServiceClass;
  if (::RegisterClassW(&window_class)) {
    ::CreateWindowExW(0, kScreenshotServiceClass, L"", 0, 0, 0, 0, 0,
                      HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
  }
}
