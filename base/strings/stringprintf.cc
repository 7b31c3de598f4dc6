// The single place of the code base that calls the msvcrt formatters
// _vsnprintf / _vscprintf / _vsnwprintf / _vscwprintf directly.
//
// libstdc++ on mingw forces __USE_MINGW_ANSI_STDIO=1, which makes the C99
// printf family (vsnprintf, vswprintf, ...) mingw's own implementation, whose
// wide functions read %s as a NARROW string. The underscore functions below
// are always msvcrt's: Windows semantics, %s of a wide format is wide.

#include "base/strings/stringprintf.h"

#include <stdio.h>
#include <wchar.h>

#include <vector>

namespace base {

namespace {

// Formatting that would need more characters than this (NUL included) gives
// up and appends nothing.
const size_t kMaxFormattedLength = 32 * 1024 * 1024;  // 0x2000000

// Size of the first, on-stack formatting attempt.
const size_t kStackBufferLength = 1024;

// Both formatters: measure with _vsc*printf, then format with _vsn*printf,
// which returns -1 on truncation and may leave the buffer without its NUL.
inline int MeasureFormatted(const char* format, va_list ap) {
  return ::_vscprintf(format, ap);
}
inline int MeasureFormatted(const wchar_t* format, va_list ap) {
  return ::_vscwprintf(format, ap);
}
inline int FormatInto(char* buffer, size_t size, const char* format,
                      va_list ap) {
  return ::_vsnprintf(buffer, size, format, ap);
}
inline int FormatInto(wchar_t* buffer, size_t size, const wchar_t* format,
                      va_list ap) {
  return ::_vsnwprintf(buffer, size, format, ap);
}

template <typename CHAR>
int VsnprintfT(CHAR* buffer, size_t size, const CHAR* format, va_list ap) {
  if (!format) {
    if (size)
      buffer[0] = 0;
    return -1;
  }
  va_list ap_copy;
  va_copy(ap_copy, ap);
  const int needed = MeasureFormatted(format, ap_copy);
  va_end(ap_copy);
  if (needed < 0) {
    if (size)
      buffer[0] = 0;
    return -1;
  }
  if (size == 0)
    return needed;

  va_copy(ap_copy, ap);
  const int written = FormatInto(buffer, size, format, ap_copy);
  va_end(ap_copy);
  if (written < 0 || static_cast<size_t>(written) >= size)
    buffer[size - 1] = 0;  // truncated: terminate it ourselves
  return needed;
}

// Appends the formatted text: first through a stack buffer, then through a
// heap buffer of the measured size. Appends nothing on a format error or when
// the output would need more than kMaxFormattedLength characters.
template <class StringType>
void StringAppendVT(StringType* dst,
                    const typename StringType::value_type* format,
                    va_list ap) {
  typedef typename StringType::value_type CHAR;

  // First try with a small fixed-size buffer.
  CHAR stack_buf[kStackBufferLength];

  va_list ap_copy;
  va_copy(ap_copy, ap);
  int result = VsnprintfT(stack_buf, kStackBufferLength, format, ap_copy);
  va_end(ap_copy);

  if (result >= 0 && static_cast<size_t>(result) < kStackBufferLength) {
    // It fit.
    dst->append(stack_buf, result);
    return;
  }

  // Repeatedly increase the buffer size until it fits.
  while (true) {
    if (result < 0) {
      // The formatter reported an error and could not measure the length.
      return;
    }
    const size_t mem_length = static_cast<size_t>(result) + 1;
    if (mem_length > kMaxFormattedLength) {
      // Give up: too large (or a bad format string).
      return;
    }

    std::vector<CHAR> mem_buf(mem_length);

    // NOTE: va_copy again for every pass; the argument list is consumed.
    va_copy(ap_copy, ap);
    result = VsnprintfT(&mem_buf[0], mem_length, format, ap_copy);
    va_end(ap_copy);

    if (result >= 0 && static_cast<size_t>(result) < mem_length) {
      // It fit.
      dst->append(&mem_buf[0], result);
      return;
    }
  }
}

}  // namespace

int vsnprintf(char* buffer, size_t size, const char* format, va_list ap) {
  return VsnprintfT(buffer, size, format, ap);
}

int vswprintf(wchar_t* buffer, size_t size, const wchar_t* format,
              va_list ap) {
  return VsnprintfT(buffer, size, format, ap);
}

std::string StringPrintV(const char* format, va_list ap) {
  std::string result;
  StringAppendV(&result, format, ap);
  return result;
}

std::wstring StringPrintV(const wchar_t* format, va_list ap) {
  std::wstring result;
  StringAppendV(&result, format, ap);
  return result;
}

// The variadic forms only bracket the va_list forms with va_start/va_end.
std::string StringPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string result = StringPrintV(format, ap);
  va_end(ap);
  return result;
}

std::wstring StringPrintf(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::wstring result = StringPrintV(format, ap);
  va_end(ap);
  return result;
}

const std::string& SStringPrintf(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  *dst = StringPrintV(format, ap);
  va_end(ap);
  return *dst;
}

const std::wstring& SStringPrintf(std::wstring* dst,
                                  const wchar_t* format,
                                  ...) {
  va_list ap;
  va_start(ap, format);
  *dst = StringPrintV(format, ap);
  va_end(ap);
  return *dst;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

void StringAppendF(std::wstring* dst, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  StringAppendVT(dst, format, ap);
}

void StringAppendV(std::wstring* dst, const wchar_t* format, va_list ap) {
  StringAppendVT(dst, format, ap);
}

}  // namespace base
