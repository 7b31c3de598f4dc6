/*
 * Decodes an image resource with GDI+ into a 32-bit top-down DIB section with premultiplied alpha,
 * and draws it with per-pixel alpha blending. LoadFromResource copies the resource bytes into a
 * global-memory stream and has GDI+ decode it. It then copies the pixels row by row into the DIB.
 * The returned AlphaBitmap holds only the DIB and its size. Draw selects the DIB into a memory DC
 * compatible with the target and blends it into the given rectangle.
 */
#include "desktop/launcher/installer/ui/alpha_bitmap.h"

#include <objbase.h>
#include <gdiplus.h>

#include <string.h>

#include <utility>

#include "base/logging.h"
#include "base/win/scoped_comptr.h"
#include "base/win/scoped_gdiplus.h"

namespace brivo {
namespace installer {

namespace {

namespace gdip = Gdiplus::DllExports;

// A GDI+ bitmap, disposed of with the owner.
class ScopedGpBitmap {
 public:
  ScopedGpBitmap() = default;
  ScopedGpBitmap(const ScopedGpBitmap&) = delete;
  ScopedGpBitmap& operator=(const ScopedGpBitmap&) = delete;
  ~ScopedGpBitmap() {
    // A bitmap that was never received stays null and is not disposed.
    if (bitmap_)
      gdip::GdipDisposeImage(bitmap_);
  }

  Gdiplus::GpBitmap* get() const { return bitmap_; }
  Gdiplus::GpBitmap** Receive() { return &bitmap_; }

 private:
  Gdiplus::GpBitmap* bitmap_ = nullptr;
};

// A stream over a movable global copy of the resource's bytes; the stream
// frees the copy.
bool StreamOverCopy(const void* data,
                    DWORD size,
                    base::win::ScopedComPtr<IStream>* stream) {
  // The bytes are copied because a stream over an HGLOBAL needs movable memory from GlobalAlloc;
  // TRUE makes the stream free the copy when it is released.
  HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy)
    return false;
  void* bytes = ::GlobalLock(copy);
  if (!bytes) {
    ::GlobalFree(copy);
    return false;
  }
  memcpy(bytes, data, size);
  ::GlobalUnlock(copy);
  // A stream that was not created does not own the copy, so it is freed here.
  if (FAILED(::CreateStreamOnHGlobal(copy, TRUE, stream->Receive()))) {
    ::GlobalFree(copy);
    return false;
  }
  return true;
}

// A top-down 32-bit DIB section holding |bitmap| with premultiplied alpha.
base::win::ScopedBitmap ToPremultipliedDib(Gdiplus::GpBitmap* bitmap,
                                           UINT width,
                                           UINT height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  // A negative height makes the DIB top-down, so its row 0 is the top row, as in the locked GDI+
  // data.
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  base::win::ScopedBitmap dib(
      ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!dib.is_valid())
    return dib;

  Gdiplus::GpRect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  Gdiplus::BitmapData data = {};
  // Locking in PixelFormat32bppPARGB has GDI+ convert to premultiplied pixels, which GdiAlphaBlend
  // with AC_SRC_ALPHA expects.
  if (gdip::GdipBitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead,
                               PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    dib.reset(nullptr);
    return dib;
  }
  // Rows are copied one by one because the locked data's Stride need not equal width * 4; a
  // 10-pixel row is 40 bytes in the DIB.
  const UINT row_bytes = width * 4;
  for (UINT row = 0; row < height; ++row) {
    memcpy(static_cast<BYTE*>(pixels) + row * row_bytes,
           static_cast<const BYTE*>(data.Scan0) + row * data.Stride,
           row_bytes);
  }
  gdip::GdipBitmapUnlockBits(bitmap, &data);
  return dib;
}

}  // namespace

// static
std::unique_ptr<AlphaBitmap> AlphaBitmap::LoadFromResource(
    HMODULE module,
    int id,
    const wchar_t* type) {
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!resource) {
    LOG(ERROR) << "Image resource " << id << " not found";
    return nullptr;
  }
  HGLOBAL loaded = ::LoadResource(module, resource);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  const DWORD size = ::SizeofResource(module, resource);
  if (!data || size == 0) {
    LOG(ERROR) << "Image resource " << id << " could not be loaded";
    return nullptr;
  }

  // Declared before |stream| and |decoded|, so it is destroyed after them, while their GDI+
  // objects can still be released.
  base::win::ScopedGdiplus gdiplus;
  if (!gdiplus.started()) {
    LOG(ERROR) << "GDI+ could not be started";
    return nullptr;
  }
  base::win::ScopedComPtr<IStream> stream;
  if (!StreamOverCopy(data, size, &stream)) {
    LOG(ERROR) << "No stream for image resource " << id;
    return nullptr;
  }
  ScopedGpBitmap decoded;
  UINT width = 0;
  UINT height = 0;
  if (gdip::GdipCreateBitmapFromStream(stream.get(), decoded.Receive()) !=
          Gdiplus::Ok ||
      gdip::GdipGetImageWidth(decoded.get(), &width) != Gdiplus::Ok ||
      gdip::GdipGetImageHeight(decoded.get(), &height) != Gdiplus::Ok ||
      width == 0 || height == 0) {
    LOG(ERROR) << "Image resource " << id << " could not be decoded";
    return nullptr;
  }
  base::win::ScopedBitmap dib = ToPremultipliedDib(decoded.get(), width, height);
  if (!dib.is_valid()) {
    LOG(ERROR) << "Image resource " << id << " could not be converted";
    return nullptr;
  }
  return std::unique_ptr<AlphaBitmap>(new AlphaBitmap(
      std::move(dib), static_cast<int>(width), static_cast<int>(height)));
}

AlphaBitmap::AlphaBitmap(base::win::ScopedBitmap bitmap, int width, int height)
    : bitmap_(std::move(bitmap)), width_(width), height_(height) {}

AlphaBitmap::~AlphaBitmap() = default;

void AlphaBitmap::Draw(HDC dc, int x, int y) const {
  // Drawing at a point uses the bitmap's own size, so nothing is stretched.
  Draw(dc, RECT{x, y, x + width_, y + height_});
}

void AlphaBitmap::Draw(HDC dc, const RECT& target) const {
  HDC source = ::CreateCompatibleDC(dc);
  if (!source)
    return;
  HGDIOBJ previous = ::SelectObject(source, bitmap_.get());
  // A constant alpha of 255 with AC_SRC_ALPHA leaves the blending to the per-pixel alpha alone.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::GdiAlphaBlend(dc, target.left, target.top, target.right - target.left,
                  target.bottom - target.top, source, 0, 0, width_, height_,
                  blend);
  ::SelectObject(source, previous);
  ::DeleteDC(source);
}

}  // namespace installer
}  // namespace brivo
