// Test helpers: a window's client area as it is on screen, saved as a PNG
// through GDI+, and a measure of how much a saved page shows.
//
//   SaveWindowPng(window, base::FilePath(L"C:\\shots\\welcome.png"));
//   std::vector<int> drawn = CountPixelsOffBackground(path, {control_rect});

#ifndef TESTING_WINDOW_SCREENSHOT_H_
#define TESTING_WINDOW_SCREENSHOT_H_

#include <windows.h>

#include <vector>

#include "base/files/file_path.h"

namespace brivo {
namespace test {

// Redraws |window| (only when it is this process's), copies its client
// area and writes it to |path|. False when it could not. A window of
// another process is copied from the screen, where its latest painting may
// not have arrived yet.
bool SaveWindowPng(HWND window, const base::FilePath& path);

// For each of |areas| of the image at |path| (clipped to the image), the
// pixels whose colour differs from the area's most common colour: 0 for an
// area that shows one colour only, as an unpainted control does. Empty when
// the image cannot be read.
std::vector<int> CountPixelsOffBackground(const base::FilePath& path,
                                          const std::vector<RECT>& areas);

}  // namespace test
}  // namespace brivo

#endif  // TESTING_WINDOW_SCREENSHOT_H_
