#include "testing/window_screenshot.h"

#include <objbase.h>
#include <gdiplus.h>

#include "base/win/scoped_gdi_object.h"

namespace brivo {
namespace test {

namespace {

// {557CF406-1A04-11D3-9A73-0000F81EF32E}: GDI+'s PNG encoder.
constexpr CLSID kPngEncoder = {
    0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

base::win::ScopedBitmap CaptureWindow(HWND window) {
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  if (process_id == ::GetCurrentProcessId()) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  RECT rect = {};
  ::GetClientRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC window_dc = ::GetDC(window);
  if (!window_dc)
    return base::win::ScopedBitmap();
  HDC memory_dc = ::CreateCompatibleDC(window_dc);
  base::win::ScopedBitmap bitmap(
      ::CreateCompatibleBitmap(window_dc, width, height));
  HGDIOBJ previous = ::SelectObject(memory_dc, bitmap.get());
  ::BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY);
  ::SelectObject(memory_dc, previous);
  ::DeleteDC(memory_dc);
  ::ReleaseDC(window, window_dc);
  return bitmap;
}

bool SavePng(HBITMAP bitmap, const base::FilePath& path) {
  namespace gdip = Gdiplus::DllExports;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
    return false;
  Gdiplus::GpBitmap* image = nullptr;
  bool saved = false;
  if (gdip::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) ==
      Gdiplus::Ok) {
    saved = gdip::GdipSaveImageToFile(image, path.value().c_str(),
                                      &kPngEncoder, nullptr) == Gdiplus::Ok;
    gdip::GdipDisposeImage(image);
  }
  Gdiplus::GdiplusShutdown(token);
  return saved;
}

}  // namespace

bool SaveWindowPng(HWND window, const base::FilePath& path) {
  base::win::ScopedBitmap bitmap = CaptureWindow(window);
  return bitmap.is_valid() && SavePng(bitmap.get(), path);
}

}  // namespace test
}  // namespace brivo
