// Conversions through the Windows code page functions.
//
// Each runs MultiByteToWideChar / WideCharToMultiByte in two passes: first the
// needed size, then the conversion into a string of that size. An empty input
// or a failed size pass gives an empty string; the second pass's result is not
// checked. Invalid input is handled the way Windows (or Wine) handles it; use
// base/strings/utf_string_conversions.h where U+FFFD replacement matters.

#ifndef BASE_STRINGS_SYS_STRING_CONVERSIONS_H_
#define BASE_STRINGS_SYS_STRING_CONVERSIONS_H_

#include <stdint.h>

#include <string>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

// Code page CP_UTF8 (65001).
std::string SysWideToUTF8(const std::wstring& wide);
std::wstring SysUTF8ToWide(StringPiece utf8);

// Code page CP_ACP (the system's ANSI code page).
std::string SysWideToNativeMB(const std::wstring& wide);
std::wstring SysNativeMBToWide(StringPiece native_mb);

// Any code page.
std::wstring SysMultiByteToWide(StringPiece mb, uint32_t code_page);
std::string SysWideToMultiByte(const std::wstring& wide, uint32_t code_page);

}  // namespace base

#endif  // BASE_STRINGS_SYS_STRING_CONVERSIONS_H_
