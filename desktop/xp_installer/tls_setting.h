// Makes sure the user's Internet settings allow TLS 1.0, and the relaunch of
// the process that makes a changed setting take effect.
#ifndef DESKTOP_XP_INSTALLER_TLS_SETTING_H_
#define DESKTOP_XP_INSTALLER_TLS_SETTING_H_

#include <windows.h>

namespace xp_installer {

constexpr wchar_t kInternetSettingsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t kSecureProtocolsValue[] = L"SecureProtocols";
constexpr DWORD kTls10Bit = 0x80;

enum class TlsSettingResult {
  kUnchanged,    // Nothing to write (absent, unreadable or not below 0x80).
  kWritten,      // The value was below 0x80 and now has 0x80 added.
  kWriteFailed,  // The value was below 0x80 and could not be written.
};

// Reads "SecureProtocols" under `root`\`subkey` and adds the TLS 1.0 bit when
// the value is below it.
TlsSettingResult EnsureTls10Enabled(HKEY root, const wchar_t* subkey);

// Starts the process's own command line again; true when it started.
bool RelaunchCurrentProcess();

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_TLS_SETTING_H_
