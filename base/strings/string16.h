#ifndef BASE_STRINGS_STRING16_H_
#define BASE_STRINGS_STRING16_H_

#include <string>

namespace base {

// UTF-16 text. wchar_t is 16 bits on Windows, so this is the Win32 wide string.
typedef wchar_t char16;
typedef std::wstring string16;

}  // namespace base

#endif  // BASE_STRINGS_STRING16_H_
