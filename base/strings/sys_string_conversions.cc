/*
 * Converts between wide strings and byte strings through the Windows code page functions. The four
 * named conversions only fix the code page, CP_UTF8 or CP_ACP, and hand the work to
 * SysMultiByteToWide or SysWideToMultiByte, so any change in behaviour belongs in those two.
 */
#include "base/strings/sys_string_conversions.h"

#include <windows.h>

namespace base {

std::string SysWideToUTF8(const std::wstring& wide) {
  return SysWideToMultiByte(wide, CP_UTF8);
}

std::wstring SysUTF8ToWide(StringPiece utf8) {
  return SysMultiByteToWide(utf8, CP_UTF8);
}

std::string SysWideToNativeMB(const std::wstring& wide) {
  return SysWideToMultiByte(wide, CP_ACP);
}

std::wstring SysNativeMBToWide(StringPiece native_mb) {
  return SysMultiByteToWide(native_mb, CP_ACP);
}

std::wstring SysMultiByteToWide(StringPiece mb, uint32_t code_page) {
  if (mb.empty())
    return std::wstring();

  // Passing the explicit length instead of -1 makes both passes cover exactly mb's bytes, so
  // embedded NULs are converted and no terminator is counted or written.
  const int mb_length = static_cast<int>(mb.length());
  // First pass: the needed size.
  const int charcount =
      MultiByteToWideChar(code_page, 0, mb.data(), mb_length, nullptr, 0);
  if (charcount == 0)
    return std::wstring();

  // Second pass: the conversion (its result is not checked).
  std::wstring wide;
  wide.resize(charcount);
  MultiByteToWideChar(code_page, 0, mb.data(), mb_length, &wide[0], charcount);
  return wide;
}

std::string SysWideToMultiByte(const std::wstring& wide, uint32_t code_page) {
  const int wide_length = static_cast<int>(wide.length());
  // Empty input returns before the size pass, because that pass's zero result is treated as
  // failure.
  if (wide_length == 0)
    return std::string();

  // First pass: the needed size.
  const int charcount = WideCharToMultiByte(code_page, 0, wide.data(),
                                            wide_length, nullptr, 0, nullptr,
                                            nullptr);
  if (charcount == 0)
    return std::string();

  // Second pass: the conversion (its result is not checked).
  std::string mb;
  mb.resize(charcount);
  WideCharToMultiByte(code_page, 0, wide.data(), wide_length, &mb[0],
                      charcount, nullptr, nullptr);
  return mb;
}

}  // namespace base
