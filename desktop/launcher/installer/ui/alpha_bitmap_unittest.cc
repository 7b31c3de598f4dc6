/*
 * Loads images from the test executable's own resources through AlphaBitmap and checks the result
 * in three ways: the decoded pixels, the look of a drawing over white, and the logged errors for
 * resources that cannot be used. Pixels reads the bitmap back through GetDIBits so that tests can
 * inspect alpha and colour channels directly.
 */
#include "desktop/launcher/installer/ui/alpha_bitmap.h"

#include <windows.h>

#include <vector>

#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// The pixels of a bitmap, 32 bits each, top row first.
std::vector<RGBQUAD> Pixels(HBITMAP bitmap, int width, int height) {
  std::vector<RGBQUAD> pixels(static_cast<size_t>(width) * height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height asks for a top-down layout, so pixel (x, y) sits at index y * width + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = ::GetDC(nullptr);
  // GetDIBits returns the number of scan lines copied, so anything short of |height| means the
  // read-back failed or was partial.
  EXPECT_EQ(height, ::GetDIBits(dc, bitmap, 0, height, pixels.data(), &info,
                                DIB_RGB_COLORS));
  ::ReleaseDC(nullptr, dc);
  return pixels;
}

TEST(AlphaBitmapTest, DecodesThePngWithPremultipliedAlpha) {
  std::unique_ptr<AlphaBitmap> logo = AlphaBitmap::LoadFromResource(
      ::GetModuleHandleW(nullptr), IDR_LOGO_PNG, L"PNG");
  ASSERT_TRUE(logo);
  EXPECT_EQ(64, logo->width());
  EXPECT_EQ(64, logo->height());
  std::vector<RGBQUAD> pixels = Pixels(logo->bitmap(), 64, 64);
  // The corner is clear, the middle opaque, the rim partly covered; no
  // colour exceeds its pixel's alpha.
  EXPECT_EQ(0, pixels[0].rgbReserved);
  // Index 32 * 64 + 32 is row 32, column 32: the centre of the 64 by 64 logo.
  EXPECT_EQ(255, pixels[32 * 64 + 32].rgbReserved);
  int partial = 0;
  for (const RGBQUAD& pixel : pixels) {
    // Counts pixels that are neither fully clear nor fully opaque; at least one is needed to show
    // that partial alpha survives decoding.
    partial += pixel.rgbReserved > 0 && pixel.rgbReserved < 255;
    // With premultiplied alpha, no colour channel can exceed its alpha; straight alpha would break
    // this wherever a coloured pixel is partly transparent.
    ASSERT_LE(pixel.rgbRed, pixel.rgbReserved);
    ASSERT_LE(pixel.rgbGreen, pixel.rgbReserved);
    ASSERT_LE(pixel.rgbBlue, pixel.rgbReserved);
  }
  EXPECT_GT(partial, 0);
}

TEST(AlphaBitmapTest, DrawsWithAlpha) {
  std::unique_ptr<AlphaBitmap> image = AlphaBitmap::LoadFromResource(
      ::GetModuleHandleW(nullptr), IDR_WELCOME_PNG, L"PNG");
  ASSERT_TRUE(image);
  std::unique_ptr<AlphaBitmap> banner = AlphaBitmap::LoadFromResource(
      ::GetModuleHandleW(nullptr), IDR_BANNER_JPG, L"JPG");
  ASSERT_TRUE(banner);
  EXPECT_EQ(480, banner->width());
  EXPECT_EQ(90, banner->height());

  // Over white: clear pixels stay white, half-covered ones are mixed.
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // A bitmap compatible with the screen rather than with the memory DC, so the target is not a
  // one-bit monochrome bitmap.
  HBITMAP target = ::CreateCompatibleBitmap(screen, 120, 120);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ previous = ::SelectObject(dc, target);
  RECT all = {0, 0, 120, 120};
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  image->Draw(dc, 0, 0);
  // The pixels are read while the target is still selected into the DC, before it is swapped back
  // and deleted.
  const COLORREF corner = ::GetPixel(dc, 0, 0);
  // Only the first (orange, 60% opaque) disc covers (20, 45).
  const COLORREF covered = ::GetPixel(dc, 20, 45);
  ::SelectObject(dc, previous);
  ::DeleteObject(target);
  ::DeleteDC(dc);
  EXPECT_EQ(RGB(255, 255, 255), corner);
  EXPECT_NE(RGB(255, 255, 255), covered);
  EXPECT_GT(GetBValue(covered), 0x41 + 40);  // Lighter than the disc itself.
}

TEST(AlphaBitmapTest, MissingOrUndecodableResources) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  const struct {
    int id;
    const wchar_t* type;
    const char* log;
  } kCases[] = {
      {IDR_LOGO_PNG, L"JPG", "Image resource 140 not found"},
      {4321, L"PNG", "Image resource 4321 not found"},
      // The branding record is a resource, but no image.
      {133, L"TXT", "Image resource 133 could not be decoded"},
  };
  for (const auto& test_case : kCases) {
    // A fresh capture for each case, so each expected message must come from that case's own call.
    ScopedLogCaptureForTesting log;
    EXPECT_FALSE(AlphaBitmap::LoadFromResource(module, test_case.id,
                                               test_case.type));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, test_case.log))
        << test_case.log;
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
