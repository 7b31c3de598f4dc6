/*
 * Builds the downloaded installer's path from the temporary folder and the host executable's base
 * name plus " xp". It then probes the file system for the first name not yet taken.
 */
#include "desktop/xp_installer/target_file.h"

#include <windows.h>

namespace xp_installer {

namespace {

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::wstring ChooseTargetFile(const std::wstring& temp_folder,
                              const std::wstring& host_path) {
  size_t slash = host_path.rfind(L'\\');
  size_t begin = slash == std::wstring::npos ? 0 : slash + 1;
  size_t dot = host_path.rfind(L'.');
  // A dot before the last backslash belongs to a folder. Example: for "C:\dir.d\setup", begin is 9
  // and the dot is at 6, so the whole "setup" is kept.
  size_t end = (dot == std::wstring::npos || dot < begin) ? host_path.size()
                                                          : dot;
  std::wstring stem = temp_folder + host_path.substr(begin, end - begin) +
                      L" xp";
  std::wstring file = stem + L".exe";
  // Checks existence only and creates nothing. Example: with "setup xp.exe" and "setup xp (1).exe"
  // taken, the result is "setup xp (2).exe".
  for (unsigned n = 1; Exists(file); ++n)
    file = stem + L" (" + std::to_wstring(n) + L").exe";
  return file;
}

}  // namespace xp_installer
