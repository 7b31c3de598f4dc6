// ScopedGdiplus: GDI+ started for the life of the object (GdiplusStartup,
// GdiplusShutdown). Users link gdiplus.
//
//   base::win::ScopedGdiplus gdiplus;
//   if (!gdiplus.started()) ...

#ifndef BASE_WIN_SCOPED_GDIPLUS_H_
#define BASE_WIN_SCOPED_GDIPLUS_H_

#include <windows.h>
#include <objbase.h>
#include <gdiplus.h>

namespace base {
namespace win {

class ScopedGdiplus {
 public:
  ScopedGdiplus() {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok)
      token_ = 0;
  }
  ScopedGdiplus(const ScopedGdiplus&) = delete;
  ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;
  ~ScopedGdiplus() {
    if (token_)
      Gdiplus::GdiplusShutdown(token_);
  }

  bool started() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_GDIPLUS_H_
