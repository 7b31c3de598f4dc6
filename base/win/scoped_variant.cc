/*
 * Holds one VARIANT and frees its contents with VariantClear before each replacement and in the
 * destructor. Release and Receive hand the value out or in without freeing it twice.
 */
#include "base/win/scoped_variant.h"

namespace base {
namespace win {

ScopedVariant::ScopedVariant() {
  ::VariantInit(&var_);
}

ScopedVariant::ScopedVariant(const wchar_t* text) {
  ::VariantInit(&var_);
  V_VT(&var_) = VT_BSTR;
  V_BSTR(&var_) = ::SysAllocString(text);
}

ScopedVariant::~ScopedVariant() {
  ::VariantClear(&var_);
}

void ScopedVariant::Reset(const VARIANT& var) {
  // Resetting to itself would otherwise free the value that is about to be kept.
  if (&var == &var_)
    return;
  ::VariantClear(&var_);
  var_ = var;
}

void ScopedVariant::Reset() {
  ::VariantClear(&var_);
}

VARIANT ScopedVariant::Release() {
  // A bitwise copy goes to the caller; VariantInit then empties var_ without freeing, so the
  // caller now owns any BSTR or array.
  VARIANT var = var_;
  ::VariantInit(&var_);
  return var;
}

VARIANT* ScopedVariant::Receive() {
  ::VariantClear(&var_);
  return &var_;
}

void ScopedVariant::Set(SAFEARRAY* array) {
  ::VariantClear(&var_);
  VARTYPE element_type = VT_EMPTY;
  // Without a readable element type, the array is not stored and stays the caller's.
  if (array && SUCCEEDED(::SafeArrayGetVartype(array, &element_type))) {
    V_VT(&var_) = element_type | VT_ARRAY;
    V_ARRAY(&var_) = array;
  } else {
    V_VT(&var_) = VT_EMPTY;
  }
}

}  // namespace win
}  // namespace base
