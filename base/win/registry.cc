/*
 * Wraps one registry HKEY: the constructor or Open acquires it, Close releases it and clears the
 * WOW64 bits, and the value methods pass it straight to the system query, set and delete calls.
 * The string reader adds a bound, null termination and REG_EXPAND_SZ expansion on top of the raw
 * reader. The DWORD reader checks the type and size of what the raw reader returns.
 */
#include "base/win/registry.h"

#include <string.h>

namespace base {
namespace win {

namespace {

// Only these bits of the requested access are kept for wow64access().
constexpr REGSAM kWow64AccessMask = KEY_WOW64_64KEY | KEY_WOW64_32KEY;
// Any one of these rights makes the constructor create the key instead of only opening it.
constexpr REGSAM kCreateAccessMask =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

// Length of the text in |units| 16-bit units of |text|, up to its first null.
size_t BoundedLength(const wchar_t* text, size_t units) {
  size_t length = 0;
  // Also stops at |units|, so data without a null is never read past its valid part; for example,
  // "ab\0cd" with 5 units gives 2.
  while (length < units && text[length] != L'\0')
    ++length;
  return length;
}

}  // namespace

RegKey::RegKey() = default;

RegKey::RegKey(HKEY rootkey, const wchar_t* subkey, REGSAM access) {
  if (!rootkey) {
    // With no root nothing is opened, yet the WOW64 bits are still recorded.
    wow64access_ = access & kWow64AccessMask;
    return;
  }
  HKEY key = nullptr;
  LONG result;
  if (access & kCreateAccessMask) {
    DWORD disposition = 0;
    result = ::RegCreateKeyExW(rootkey, subkey, 0, nullptr,
                               REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                               &disposition);
  } else {
    result = ::RegOpenKeyExW(rootkey, subkey, 0, access, &key);
  }
  if (result == ERROR_SUCCESS) {
    key_ = key;
    wow64access_ = access & kWow64AccessMask;
  }
}

RegKey::~RegKey() {
  Close();
  key_watcher_.reset();
}

LONG RegKey::Open(HKEY rootkey, const wchar_t* subkey, REGSAM access) {
  HKEY key = nullptr;
  LONG result = ::RegOpenKeyExW(rootkey, subkey, 0, access, &key);
  if (result == ERROR_SUCCESS) {
    // The new handle stays in a local until the open succeeds, so a failed Open never closes the
    // key already held.
    Close();
    key_ = key;
    wow64access_ = access & kWow64AccessMask;
  }
  return result;
}

void RegKey::Close() {
  if (key_) {
    ::RegCloseKey(key_);
    key_ = nullptr;
  }
  wow64access_ = 0;
}

LONG RegKey::ReadValue(const wchar_t* name, std::wstring* out_value) const {
  // One spare unit so that data without a terminating null can be ended.
  wchar_t raw[kMaxStringLength + 1];
  // The size offered leaves out the spare unit, so the query accepts at most 1024 units; 1024
  // characters plus a null would be 1025 units and fail there with ERROR_MORE_DATA.
  DWORD size = kMaxStringLength * sizeof(wchar_t);
  DWORD type = REG_SZ;
  LONG result = ReadValue(name, raw, &size, &type);
  if (result != ERROR_SUCCESS)
    return result;

  const size_t units = size / sizeof(wchar_t);
  // Stays inside raw because units is at most kMaxStringLength. Ends unterminated data: "open"
  // stored as 4 units becomes "open\0". An odd byte count such as 5 gives 2 units, dropping the
  // last byte.
  raw[units] = L'\0';
  if (type == REG_SZ) {
    out_value->assign(raw, BoundedLength(raw, units));
    return ERROR_SUCCESS;
  }
  if (type == REG_EXPAND_SZ) {
    wchar_t expanded[kMaxStringLength];
    DWORD needed =
        ::ExpandEnvironmentStringsW(raw, expanded, kMaxStringLength);
    // needed counts the terminating null, so a 1024-character expansion needs 1025 and is refused;
    // 0 means the expansion failed.
    if (needed == 0 || needed > kMaxStringLength)
      return ERROR_MORE_DATA;
    // Bounding by needed cuts at the first null, so an embedded null ends the string as in the
    // REG_SZ case.
    out_value->assign(expanded, BoundedLength(expanded, needed));
    return ERROR_SUCCESS;
  }
  return ERROR_CANTREAD;
}

LONG RegKey::ReadValue(const wchar_t* name,
                       void* data,
                       DWORD* dsize,
                       DWORD* dtype) const {
  return ::RegQueryValueExW(key_, name, nullptr, dtype,
                            static_cast<BYTE*>(data), dsize);
}

LONG RegKey::ReadValueDW(const wchar_t* name, DWORD* out_value) const {
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = REG_DWORD;
  LONG result = ReadValue(name, &value, &size, &type);
  // A value larger than 4 bytes fails the query with ERROR_MORE_DATA: that
  // is a value of the wrong size, not a buffer the caller could enlarge.
  if (result == ERROR_MORE_DATA)
    return ERROR_CANTREAD;
  if (result != ERROR_SUCCESS)
    return result;
  // Both the type and an exact size of 4 must hold: REG_BINARY of 4 bytes passes, while REG_DWORD
  // of 2 bytes does not.
  if ((type != REG_DWORD && type != REG_BINARY) || size != sizeof(value))
    return ERROR_CANTREAD;
  *out_value = value;
  return ERROR_SUCCESS;
}

LONG RegKey::WriteValue(const wchar_t* name, const wchar_t* in_value) {
  if (!in_value)
    return ERROR_INVALID_PARAMETER;
  // Byte count including the null: "abc" gives 8.
  const size_t bytes = (wcslen(in_value) + 1) * sizeof(wchar_t);
  // Keeps the cast to DWORD below from truncating.
  if (bytes > MAXDWORD)
    return ERROR_INVALID_PARAMETER;
  return WriteValue(name, in_value, static_cast<DWORD>(bytes), REG_SZ);
}

LONG RegKey::WriteValue(const wchar_t* name,
                        const void* data,
                        DWORD dsize,
                        DWORD dtype) {
  return ::RegSetValueExW(key_, name, 0, dtype,
                          static_cast<const BYTE*>(data), dsize);
}

LONG RegKey::DeleteValue(const wchar_t* name) {
  return ::RegDeleteValueW(key_, name);
}

}  // namespace win
}  // namespace base
