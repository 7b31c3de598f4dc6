// printf-style formatting into std::string / std::wstring.
//
// FORMAT SEMANTICS ARE MSVCRT'S (Windows), NOT C99, for both widths:
//  - wide formats: %s and %c take WIDE arguments (wchar_t* / wchar_t); use %hs
//    / %S for a narrow string argument. %ls is wide too.
//  - narrow formats: %s takes a narrow string; %S or %ls a wide one.
//  - no %zu / %zd: use %Iu / %Id for size_t / ptrdiff_t, %I64d / %I64u (or
//    %lld / %llu) for 64-bit integers. (gcc's ms_printf format checking warns
//    about %z on the narrow functions.)
//  - floating point output follows msvcrt (%g of 1e21 is "1e+021"); use
//    base/strings/string_number_conversions.h for exact number text.
//
// Output that would need more than 0x2000000 characters, and invalid formats,
// leave the destination unchanged (nothing appended).

#ifndef BASE_STRINGS_STRINGPRINTF_H_
#define BASE_STRINGS_STRINGPRINTF_H_

#include <stdarg.h>
#include <stddef.h>

#include <string>

// Format checking with the msvcrt conventions (narrow functions only: gcc has
// no wide-format checking).
#if defined(__GNUC__)
#define BASE_PRINTF_FORMAT(format_param, dots_param) \
  __attribute__((format(ms_printf, format_param, dots_param)))
#else
#define BASE_PRINTF_FORMAT(format_param, dots_param)
#endif

namespace base {

// Returns a new string formatted like printf.
std::string StringPrintf(const char* format, ...) BASE_PRINTF_FORMAT(1, 2);
std::wstring StringPrintf(const wchar_t* format, ...);

// va_list form of StringPrintf.
std::string StringPrintV(const char* format, va_list ap)
    BASE_PRINTF_FORMAT(1, 0);
std::wstring StringPrintV(const wchar_t* format, va_list ap);

// Clears *dst, formats into it and returns *dst.
const std::string& SStringPrintf(std::string* dst, const char* format, ...)
    BASE_PRINTF_FORMAT(2, 3);
const std::wstring& SStringPrintf(std::wstring* dst,
                                  const wchar_t* format,
                                  ...);

// Appends the formatted text to *dst.
void StringAppendF(std::string* dst, const char* format, ...)
    BASE_PRINTF_FORMAT(2, 3);
void StringAppendF(std::wstring* dst, const wchar_t* format, ...);

// va_list form of StringAppendF. ap is not consumed (it is copied for every
// formatting pass), so the caller still owns it.
void StringAppendV(std::string* dst, const char* format, va_list ap)
    BASE_PRINTF_FORMAT(2, 0);
void StringAppendV(std::wstring* dst, const wchar_t* format, va_list ap);

// Formats into buffer (size characters, truncating; the buffer is always
// NUL-terminated when size > 0) and returns the number of characters the
// complete output needs (not the number written), or -1 on a format error.
// ap is not consumed.
int vsnprintf(char* buffer, size_t size, const char* format, va_list ap)
    BASE_PRINTF_FORMAT(3, 0);
int vswprintf(wchar_t* buffer, size_t size, const wchar_t* format, va_list ap);

}  // namespace base

#endif  // BASE_STRINGS_STRINGPRINTF_H_
