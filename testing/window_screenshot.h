// Test helper: a window's client area as it is on screen, saved as a PNG
// through GDI+. The window may belong to another process (under Wine, as on
// Windows, its device context can be read from outside).
//
//   SaveWindowPng(window, base::FilePath(L"C:\\shots\\welcome.png"));

#ifndef TESTING_WINDOW_SCREENSHOT_H_
#define TESTING_WINDOW_SCREENSHOT_H_

#include <windows.h>

#include "base/files/file_path.h"

namespace brivo {
namespace test {

// Redraws |window| (only when it is this process's), copies its client
// area and writes it to |path|. False when it could not.
bool SaveWindowPng(HWND window, const base::FilePath& path);

}  // namespace test
}  // namespace brivo

#endif  // TESTING_WINDOW_SCREENSHOT_H_
