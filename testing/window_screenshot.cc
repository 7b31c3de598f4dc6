/*
 * Copies a window's client area into a GDI bitmap with BitBlt and writes it as a PNG through GDI+.
 * CountPixelsOffBackground reloads such a file, reads each area's pixels in 32-bit ARGB form and
 * counts the ones that differ from the area's most common colour. Each public function starts GDI+
 * for the length of its own call.
 */
#include "testing/window_screenshot.h"

#include <objbase.h>
#include <gdiplus.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/win/scoped_gdi_object.h"
#include "base/win/scoped_gdiplus.h"

namespace brivo {
namespace test {

namespace {

// {557CF406-1A04-11D3-9A73-0000F81EF32E}: GDI+'s PNG encoder.
constexpr CLSID kPngEncoder = {
    0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

base::win::ScopedBitmap CaptureWindow(HWND window) {
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  // RDW_UPDATENOW makes the window paint before RedrawWindow returns, so the copy shows the fresh
  // painting.
  if (process_id == ::GetCurrentProcessId()) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  RECT rect = {};
  ::GetClientRect(window, &rect);
  // The client rectangle starts at 0,0, so right and bottom give its size.
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC window_dc = ::GetDC(window);
  if (!window_dc)
    return base::win::ScopedBitmap();
  HDC memory_dc = ::CreateCompatibleDC(window_dc);
  base::win::ScopedBitmap bitmap(
      ::CreateCompatibleBitmap(window_dc, width, height));
  // The bitmap must be selected into the memory DC to receive BitBlt's copy, and it is deselected
  // before DeleteDC so that it stays valid to be returned.
  HGDIOBJ previous = ::SelectObject(memory_dc, bitmap.get());
  ::BitBlt(memory_dc, 0, 0, width, height, window_dc, 0, 0, SRCCOPY);
  ::SelectObject(memory_dc, previous);
  ::DeleteDC(memory_dc);
  ::ReleaseDC(window, window_dc);
  return bitmap;
}

namespace gdip = Gdiplus::DllExports;

bool SavePng(HBITMAP bitmap, const base::FilePath& path) {
  base::win::ScopedGdiplus gdiplus;
  if (!gdiplus.started())
    return false;
  Gdiplus::GpBitmap* image = nullptr;
  bool saved = false;
  if (gdip::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) ==
      Gdiplus::Ok) {
    // The encoder CLSID, not the file's extension, decides the format of the file.
    saved = gdip::GdipSaveImageToFile(image, path.value().c_str(),
                                      &kPngEncoder, nullptr) == Gdiplus::Ok;
    gdip::GdipDisposeImage(image);
  }
  return saved;
}

// The colours of |area| of |image|, one per pixel, row by row; empty when
// they cannot be read or the area lies outside the image.
std::vector<UINT32> ReadPixels(Gdiplus::GpBitmap* image, RECT area) {
  UINT width = 0, height = 0;
  gdip::GdipGetImageWidth(image, &width);
  gdip::GdipGetImageHeight(image, &height);
  // The area is clipped to the image. For example, {-5, 0, 10, 10} on an 8x8 image becomes 0..8 by
  // 0..8, which is 64 pixels.
  const LONG left = std::max(0L, area.left);
  const LONG top = std::max(0L, area.top);
  const LONG right = std::min(static_cast<LONG>(width), area.right);
  const LONG bottom = std::min(static_cast<LONG>(height), area.bottom);
  std::vector<UINT32> pixels;
  if (left >= right || top >= bottom)
    return pixels;
  const Gdiplus::Rect rect(left, top, right - left, bottom - top);
  Gdiplus::BitmapData data = {};
  if (gdip::GdipBitmapLockBits(image, &rect, Gdiplus::ImageLockModeRead,
                               PixelFormat32bppARGB, &data) != Gdiplus::Ok) {
    return pixels;
  }
  for (UINT y = 0; y < data.Height; ++y) {
    // Rows are stepped by Stride, the length of a row in bytes, which may be longer than Width *
    // 4; only Width pixels are taken from each row.
    const UINT32* row = reinterpret_cast<const UINT32*>(
        static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    pixels.insert(pixels.end(), row, row + data.Width);
  }
  gdip::GdipBitmapUnlockBits(image, &data);
  return pixels;
}

}  // namespace

bool SaveWindowPng(HWND window, const base::FilePath& path) {
  base::win::ScopedBitmap bitmap = CaptureWindow(window);
  return bitmap.is_valid() && SavePng(bitmap.get(), path);
}

std::vector<int> CountPixelsOffBackground(const base::FilePath& path,
                                          const std::vector<RECT>& areas) {
  base::win::ScopedGdiplus gdiplus;
  Gdiplus::GpBitmap* image = nullptr;
  std::vector<int> result;
  if (!gdiplus.started() ||
      gdip::GdipCreateBitmapFromFile(path.value().c_str(), &image) !=
          Gdiplus::Ok) {
    return result;
  }
  for (const RECT& area : areas) {
    const std::vector<UINT32> pixels = ReadPixels(image, area);
    // Example: an area of 10 pixels with 7 white and 3 black gives a most common count of 7 and a
    // result of 3. An empty or clipped-out area gives 0.
    std::map<UINT32, int> counts;
    for (UINT32 pixel : pixels)
      ++counts[pixel];
    int most_common = 0;
    for (const auto& count : counts)
      most_common = std::max(most_common, count.second);
    // The results keep the order of |areas|, one entry for each area.
    result.push_back(static_cast<int>(pixels.size()) - most_common);
  }
  gdip::GdipDisposeImage(image);
  return result;
}

}  // namespace test
}  // namespace brivo
