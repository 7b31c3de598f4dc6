// Test support: a scratch key HKCU\Software\BrivoTest\<unique>, deleted with
// its subtree when the fixture goes.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TEST_REGISTRY_KEY_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TEST_REGISTRY_KEY_H_

#include <windows.h>
#include <sddl.h>
#include <shlwapi.h>

#include <string>

#include "base/strings/string16.h"
#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {

// Each test gets its own scratch key, created in SetUp; every helper takes a path relative to
// HKEY_CURRENT_USER, usually built with Path.
class RegistryOperationTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and tick count keep runs and processes apart; the counter keeps apart tests
    // of one process that start within the same tick.
    static int counter = 0;
    key_path_ = base::StringPrintf(
        L"Software\\BrivoTest\\transactions_%lu_%lu_%d",
        ::GetCurrentProcessId(), ::GetTickCount(), ++counter);
    HKEY key = nullptr;
    // A fatal failure here skips the test body, and TearDown still runs.
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr));
    ::RegCloseKey(key);
  }

  // SHDeleteKeyW removes the key together with all its subkeys; its result is ignored, so a key
  // that is already gone does not fail the test.
  void TearDown() override {
    ::SHDeleteKeyW(HKEY_CURRENT_USER, key_path_.c_str());
  }

  // Example: a relative path "a\b" gives key_path_ followed by "\a\b".
  base::string16 Path(const wchar_t* relative) const {
    return key_path_ + L"\\" + relative;
  }

  static bool KeyExists(const base::string16& path) {
    HKEY key = nullptr;
    // KEY_QUERY_VALUE is enough to tell whether the key can be opened at all.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }

  // Type and raw bytes of a value; false when it (or its key) is missing.
  static bool ReadValue(const base::string16& path,
                        const wchar_t* name,
                        DWORD* type,
                        std::string* data) {
    DWORD size = 0;
    // The first call passes no buffer and only fetches the type and the byte size; RRF_RT_ANY
    // accepts every type and RRF_NOEXPAND returns REG_EXPAND_SZ text unexpanded.
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name,
                       RRF_RT_ANY | RRF_NOEXPAND, type, nullptr,
                       &size) != ERROR_SUCCESS) {
      return false;
    }
    // A value of zero bytes is read with a null buffer.
    data->assign(size, '\0');
    return ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name,
                          RRF_RT_ANY | RRF_NOEXPAND, type,
                          size ? &(*data)[0] : nullptr,
                          &size) == ERROR_SUCCESS;
  }

  static void WriteValue(const base::string16& path,
                         const wchar_t* name,
                         DWORD type,
                         const std::string& data) {
    HKEY key = nullptr;
    // The key is created when missing, so values can be written into new subkeys; ASSERT_EQ only
    // returns from this helper, so a failure here does not end the calling test.
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetValueExW(key, name, 0, type,
                               reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())));
    ::RegCloseKey(key);
  }

  // Replaces the key's DACL with the one of |sddl|.
  static bool SetDacl(const base::string16& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor is allocated by the conversion and released with LocalFree on every path
    // after it.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
      return false;
    }
    HKEY key = nullptr;
    // WRITE_DAC is the only right needed to replace the DACL.
    bool ok = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC,
                              &key) == ERROR_SUCCESS;
    if (ok) {
      ok = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) ==
           ERROR_SUCCESS;
      ::RegCloseKey(key);
    }
    ::LocalFree(descriptor);
    return ok;
  }

  // The key's DACL as SDDL text; empty on failure.
  static base::string16 GetDacl(const base::string16& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, READ_CONTROL,
                        &key) != ERROR_SUCCESS) {
      return base::string16();
    }
    // This call only reports the size the descriptor needs; a size of zero skips the read, and the
    // result is then empty.
    DWORD size = 0;
    ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::string buffer(size, '\0');
    base::string16 text;
    if (size && ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION,
                                    &buffer[0], &size) == ERROR_SUCCESS) {
      wchar_t* sddl = nullptr;
      if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
              &buffer[0], SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
              nullptr)) {
        text = sddl;
        ::LocalFree(sddl);
      }
    }
    ::RegCloseKey(key);
    return text;
  }

  // The scratch key's path relative to HKEY_CURRENT_USER, set in SetUp.
  base::string16 key_path_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TEST_REGISTRY_KEY_H_
