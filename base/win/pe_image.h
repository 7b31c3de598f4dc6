// A read-only view of a PE image mapped as a module (sections at their
// relative virtual addresses).

#ifndef BASE_WIN_PE_IMAGE_H_
#define BASE_WIN_PE_IMAGE_H_

#include <windows.h>

namespace base {
namespace win {

class PEImage {
 public:
  explicit PEImage(HMODULE module) : module_(module) {}
  explicit PEImage(const void* module)
      : module_(reinterpret_cast<HMODULE>(const_cast<void*>(module))) {}
  virtual ~PEImage();

  HMODULE module() const { return module_; }

  PIMAGE_DOS_HEADER GetDosHeader() const;
  PIMAGE_NT_HEADERS GetNTHeaders() const;
  WORD GetNumSections() const;
  // Null when |section| is out of range.
  PIMAGE_SECTION_HEADER GetSectionHeader(UINT section) const;

  // The first section whose 8-byte name matches |section_name| ignoring
  // ASCII case; null when none does or |section_name| is null.
  PIMAGE_SECTION_HEADER GetImageSectionHeaderByName(
      const char* section_name) const;

  // Null for 0, else the module base + |rva|.
  virtual PVOID RVAToAddr(DWORD rva) const;

 private:
  HMODULE module_;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_PE_IMAGE_H_
