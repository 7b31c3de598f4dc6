// An image from the host executable's resources, decoded with GDI+ into a
// 32-bit bitmap with premultiplied alpha and drawn with per-pixel alpha.
//
//   std::unique_ptr<AlphaBitmap> logo =
//       AlphaBitmap::LoadFromResource(module, 140, L"PNG");
//   if (logo)
//     logo->Draw(dc, x, y);

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_ALPHA_BITMAP_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_ALPHA_BITMAP_H_

#include <windows.h>

#include <memory>

#include "base/win/scoped_gdi_object.h"

namespace brivo {
namespace installer {

class AlphaBitmap {
 public:
  // Null, after logging why, when the resource is missing or is no image
  // that GDI+ decodes.
  static std::unique_ptr<AlphaBitmap> LoadFromResource(HMODULE module,
                                                       int id,
                                                       const wchar_t* type);

  AlphaBitmap(const AlphaBitmap&) = delete;
  AlphaBitmap& operator=(const AlphaBitmap&) = delete;
  ~AlphaBitmap();

  // Blends the image over |dc| at its own size, or stretched to |target|.
  void Draw(HDC dc, int x, int y) const;
  void Draw(HDC dc, const RECT& target) const;

  HBITMAP bitmap() const { return bitmap_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  AlphaBitmap(base::win::ScopedBitmap bitmap, int width, int height);

  base::win::ScopedBitmap bitmap_;
  const int width_;
  const int height_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_ALPHA_BITMAP_H_
