// base::win::RegKey: one open registry key and the reads and writes of its
// values.

#ifndef BASE_WIN_REGISTRY_H_
#define BASE_WIN_REGISTRY_H_

#include <windows.h>

#include <memory>
#include <string>

namespace base {
namespace win {

// Owns one HKEY and closes it when closed, reopened or destroyed. Every
// operation but Close() returns the Win32 error code (ERROR_SUCCESS on
// success). An operation on a closed key passes the null key to the system
// and returns its error.
class RegKey {
 public:
  // Largest value, in 16-bit units, that ReadValue(string) reads, and the
  // largest expansion of a REG_EXPAND_SZ value.
  static constexpr DWORD kMaxStringLength = 1024;

  RegKey();
  // Opens |subkey| of |rootkey|; when |access| holds KEY_SET_VALUE,
  // KEY_CREATE_SUB_KEY or KEY_CREATE_LINK the key is created when missing
  // (with every missing level). On failure the key stays closed: test Valid().
  // With a null |rootkey| nothing is opened.
  RegKey(HKEY rootkey, const wchar_t* subkey, REGSAM access);
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey();

  // Opens |subkey| of |rootkey| without creating it. On failure the key held
  // so far stays open; on success it is closed and replaced.
  LONG Open(HKEY rootkey, const wchar_t* subkey, REGSAM access);

  void Close();

  bool Valid() const { return key_ != nullptr; }
  HKEY Handle() const { return key_; }
  // The KEY_WOW64_64KEY / KEY_WOW64_32KEY bits of the access the key was
  // opened with; 0 when closed.
  REGSAM wow64access() const { return wow64access_; }

  // Reads a REG_SZ value, or a REG_EXPAND_SZ value with its environment
  // references expanded. A value over kMaxStringLength units, or an
  // expansion over kMaxStringLength units, gives ERROR_MORE_DATA; any other
  // type gives ERROR_CANTREAD. |out_value| is changed only on success.
  LONG ReadValue(const wchar_t* name, std::wstring* out_value) const;

  // Reads raw data: RegQueryValueExW with the caller's buffer, in/out size
  // in bytes and out type (each may be null as the system allows).
  LONG ReadValue(const wchar_t* name,
                 void* data,
                 DWORD* dsize,
                 DWORD* dtype) const;

  // Reads a 4-byte REG_DWORD or REG_BINARY value. Any other type, or any
  // other size (an 8-byte REG_QWORD included), gives ERROR_CANTREAD and
  // leaves |out_value| alone.
  LONG ReadValueDW(const wchar_t* name, DWORD* out_value) const;

  // Writes |in_value| as REG_SZ with its terminating null. A null
  // |in_value| gives ERROR_INVALID_PARAMETER.
  LONG WriteValue(const wchar_t* name, const wchar_t* in_value);

  // Writes |dsize| bytes of |data| with the type |dtype|.
  LONG WriteValue(const wchar_t* name,
                  const void* data,
                  DWORD dsize,
                  DWORD dtype);

  LONG DeleteValue(const wchar_t* name);

 private:
  // Watches the key for changes; never created by this class itself, only
  // destroyed with the key object.
  class Watcher {
   public:
    virtual ~Watcher() = default;
  };

  HKEY key_ = nullptr;
  REGSAM wow64access_ = 0;
  std::unique_ptr<Watcher> key_watcher_;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_REGISTRY_H_
