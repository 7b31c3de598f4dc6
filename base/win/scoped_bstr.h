// base::win::ScopedBstr: owner of one BSTR.

#ifndef BASE_WIN_SCOPED_BSTR_H_
#define BASE_WIN_SCOPED_BSTR_H_

#include <windows.h>
#include <oleauto.h>

#include <stddef.h>

namespace base {
namespace win {

class ScopedBstr {
 public:
  ScopedBstr() = default;
  // Holds a SysAllocString copy of |text| (null for a null |text|).
  explicit ScopedBstr(const wchar_t* text);
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  ~ScopedBstr();

  BSTR Get() const { return bstr_; }
  // Length in characters, without the terminating null.
  size_t Length() const;

  // Frees the held string and takes ownership of |bstr|.
  void Reset(BSTR bstr = nullptr);
  // Gives up ownership of the held string.
  BSTR Release();
  // Frees the held string and returns the slot for an output parameter.
  BSTR* Receive();

 private:
  BSTR bstr_ = nullptr;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_BSTR_H_
