/*
 * Reads the headers and section table of a PE image already mapped in memory, starting from the
 * module base. The DOS header sits at the base and its e_lfanew gives the NT headers. The section
 * table follows those headers. Every lookup walks this chain again, so nothing is cached between
 * calls.
 */
#include "base/win/pe_image.h"

#include <string.h>

namespace base {
namespace win {

PEImage::~PEImage() = default;

PIMAGE_DOS_HEADER PEImage::GetDosHeader() const {
  return reinterpret_cast<PIMAGE_DOS_HEADER>(module_);
}

PIMAGE_NT_HEADERS PEImage::GetNTHeaders() const {
  PIMAGE_DOS_HEADER dos_header = GetDosHeader();
  return reinterpret_cast<PIMAGE_NT_HEADERS>(
      reinterpret_cast<char*>(dos_header) + dos_header->e_lfanew);
}

WORD PEImage::GetNumSections() const {
  return GetNTHeaders()->FileHeader.NumberOfSections;
}

PIMAGE_SECTION_HEADER PEImage::GetSectionHeader(UINT section) const {
  PIMAGE_NT_HEADERS nt_headers = GetNTHeaders();
  if (section >= nt_headers->FileHeader.NumberOfSections)
    return nullptr;
  // IMAGE_FIRST_SECTION skips the optional header by the size that the header itself declares, so
  // index 2 is the third section header after it.
  return IMAGE_FIRST_SECTION(nt_headers) + section;
}

PIMAGE_SECTION_HEADER PEImage::GetImageSectionHeaderByName(
    const char* section_name) const {
  if (!section_name)
    return nullptr;
  const WORD num_sections = GetNumSections();
  for (UINT i = 0; i < num_sections; ++i) {
    PIMAGE_SECTION_HEADER section = GetSectionHeader(i);
    // Compares at most 8 bytes because a full-length Name has no terminating null; ".TEXT" matches
    // ".text" since case is ignored.
    if (_strnicmp(reinterpret_cast<const char*>(section->Name), section_name,
                  IMAGE_SIZEOF_SHORT_NAME) == 0) {
      return section;
    }
  }
  return nullptr;
}

PVOID PEImage::RVAToAddr(DWORD rva) const {
  if (rva == 0)
    return nullptr;
  return reinterpret_cast<char*>(module_) + rva;
}

}  // namespace win
}  // namespace base
