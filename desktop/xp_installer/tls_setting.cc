#include "desktop/xp_installer/tls_setting.h"

#include <string>
#include <vector>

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
  if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value) ||
      value >= kTls10Bit) {
    return TlsSettingResult::kUnchanged;
  }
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

bool RelaunchCurrentProcess() {
  const wchar_t* own = ::GetCommandLineW();
  std::vector<wchar_t> command_line(own, own + wcslen(own) + 1);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

}  // namespace xp_installer
