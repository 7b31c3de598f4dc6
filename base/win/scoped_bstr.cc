/*
 * Owns one BSTR and frees it on Reset, Receive or destruction, unless Release has handed it out
 * first.
 */
#include "base/win/scoped_bstr.h"

namespace base {
namespace win {

ScopedBstr::ScopedBstr(const wchar_t* text)
    : bstr_(text ? ::SysAllocString(text) : nullptr) {}

ScopedBstr::~ScopedBstr() {
  Reset();
}

size_t ScopedBstr::Length() const {
  return ::SysStringLen(bstr_);
}

void ScopedBstr::Reset(BSTR bstr) {
  // Resetting to the string already held must not free it.
  if (bstr == bstr_)
    return;
  ::SysFreeString(bstr_);
  bstr_ = bstr;
}

BSTR ScopedBstr::Release() {
  BSTR bstr = bstr_;
  bstr_ = nullptr;
  return bstr;
}

BSTR* ScopedBstr::Receive() {
  Reset();
  return &bstr_;
}

}  // namespace win
}  // namespace base
