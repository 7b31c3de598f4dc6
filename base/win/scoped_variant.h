// base::win::ScopedVariant: owner of one VARIANT.

#ifndef BASE_WIN_SCOPED_VARIANT_H_
#define BASE_WIN_SCOPED_VARIANT_H_

#include <windows.h>
#include <oleauto.h>

namespace base {
namespace win {

class ScopedVariant {
 public:
  // An empty (VT_EMPTY) variant.
  ScopedVariant();
  // A VT_BSTR variant holding a SysAllocString copy of |text|.
  explicit ScopedVariant(const wchar_t* text);
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant();

  VARTYPE type() const { return V_VT(&var_); }
  const VARIANT* get() const { return &var_; }
  // For passing as an input argument: COM takes VARIANT by value.
  const VARIANT& AsInput() const { return var_; }

  // Clears the held value and takes ownership of |var|.
  void Reset(const VARIANT& var);
  void Reset();
  // Gives up ownership: returns the value and leaves this variant empty.
  VARIANT Release();
  // Clears the held value and returns the variant for an output parameter.
  VARIANT* Receive();

  // Clears the held value and takes ownership of |array|: the type becomes
  // the array's element type | VT_ARRAY. When the element type cannot be
  // read the variant stays empty and the array is not kept (the caller
  // still owns it).
  void Set(SAFEARRAY* array);

 private:
  VARIANT var_;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_VARIANT_H_
