/*
 * Turns on TLS 1.0 in the registry value "SecureProtocols" and starts the process again.
 * EnsureTls10Enabled reads the value with query access and closes the key. Only if the value needs
 * the bit does it open the key again with set access to write it. Its result tells the caller
 * whether anything changed.
 */
#include "desktop/xp_installer/tls_setting.h"

#include "desktop/xp_installer/start_process.h"

namespace xp_installer {

TlsSettingResult EnsureTls10Enabled(HKEY root, const wchar_t* subkey) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return TlsSettingResult::kUnchanged;
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  LONG read = ::RegQueryValueExW(key, kSecureProtocolsValue, nullptr, &type,
                                 reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(key);
  // Any read error, any type other than REG_DWORD, any size other than 4 bytes, or a value of 0x80
  // or more leaves the registry untouched.
  if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value) ||
      value >= kTls10Bit) {
    return TlsSettingResult::kUnchanged;
  }
  // The value is below 0x80, so adding the bit is the same as setting it; for example, 0x28
  // becomes 0xA8.
  value += kTls10Bit;
  if (::RegOpenKeyExW(root, subkey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return TlsSettingResult::kWriteFailed;
  LONG written = ::RegSetValueExW(key, kSecureProtocolsValue, 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&value),
                                  sizeof(value));
  ::RegCloseKey(key);
  return written == ERROR_SUCCESS ? TlsSettingResult::kWritten
                                  : TlsSettingResult::kWriteFailed;
}

// Starts the process from GetCommandLineW, so its program and arguments are unchanged; the new
// process gets no inherited handles.
bool RelaunchCurrentProcess() {
  return static_cast<bool>(
      StartProcess(::GetCommandLineW(), /*inherit_handles=*/false));
}

}  // namespace xp_installer
