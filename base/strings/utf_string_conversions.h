// Conversions between UTF-8, UTF-16 (= wide on Windows) and ASCII.
// These use the library's own decoder, never the Windows code
// page functions: every invalid sequence becomes one U+FFFD.
//
// The bool forms take pointer + length, write into *output (replacing its
// contents) and return false when any replacement was made. The value forms
// return the converted string and drop that information.

#ifndef BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSIONS_H_

#include <stddef.h>

#include <string>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

// UTF-8 to UTF-16. All-ASCII input is widened byte by byte.
bool UTF8ToUTF16(const char* src, size_t src_len, string16* output);
string16 UTF8ToUTF16(StringPiece utf8);

// Identical to UTF8ToUTF16 (wide strings are UTF-16 on Windows).
bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output);
std::wstring UTF8ToWide(StringPiece utf8);

// UTF-16 to UTF-8. All-ASCII input is narrowed unit by unit; unpaired
// surrogates become U+FFFD (EF BF BD).
bool UTF16ToUTF8(const char16* src, size_t src_len, std::string* output);
std::string UTF16ToUTF8(StringPiece16 utf16);

// Identical to UTF16ToUTF8.
bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output);
std::string WideToUTF8(StringPiece16 wide);

// Wide and UTF-16 are the same type on Windows: plain copies.
bool WideToUTF16(const wchar_t* src, size_t src_len, string16* output);
string16 WideToUTF16(StringPiece16 wide);
bool UTF16ToWide(const char16* src, size_t src_len, std::wstring* output);
std::wstring UTF16ToWide(StringPiece16 utf16);

// Widens each byte; no validation (meant for ASCII input).
string16 ASCIIToUTF16(StringPiece ascii);

// Keeps the low byte of each unit; no validation (meant for ASCII input).
std::string UTF16ToASCII(StringPiece16 utf16);

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
