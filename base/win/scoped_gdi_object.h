// ScopedGdiObject: owner of one GDI object (bitmap, font, brush, ...),
// deleted with DeleteObject when replaced or destroyed.
//
//   base::win::ScopedBitmap bitmap(::CreateDIBSection(...));
//   if (!bitmap.is_valid()) ...

#ifndef BASE_WIN_SCOPED_GDI_OBJECT_H_
#define BASE_WIN_SCOPED_GDI_OBJECT_H_

#include <windows.h>

namespace base {
namespace win {

template <typename T>
class ScopedGdiObject {
 public:
  ScopedGdiObject() = default;
  explicit ScopedGdiObject(T object) : object_(object) {}
  ScopedGdiObject(ScopedGdiObject&& other) : object_(other.release()) {}
  ScopedGdiObject& operator=(ScopedGdiObject&& other) {
    reset(other.release());
    return *this;
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
  ~ScopedGdiObject() { reset(nullptr); }

  T get() const { return object_; }
  bool is_valid() const { return object_ != nullptr; }

  // Deletes the held object and takes ownership of |object|.
  void reset(T object) {
    if (object_ && object_ != object)
      ::DeleteObject(object_);
    object_ = object;
  }
  T release() {
    T object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T object_ = nullptr;
};

using ScopedBitmap = ScopedGdiObject<HBITMAP>;
using ScopedFont = ScopedGdiObject<HFONT>;

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_GDI_OBJECT_H_
