/*
 * Runs EnsureTls10Enabled against a scratch key under HKEY_CURRENT_USER. The fixture deletes the
 * whole test tree before and after each test. Write puts one SecureProtocols value of any type and
 * size there, and ReadDword reads it back as a DWORD.
 */
#include "desktop/xp_installer/tls_setting.h"

#include "gtest/gtest.h"

namespace xp_installer {
namespace {

constexpr wchar_t kTestKey[] = L"Software\\BrivoXpInstallerTest\\Settings";

class TlsSettingTest : public testing::Test {
 protected:
  // Deleting the tree first means values left by an earlier run that stopped part-way cannot
  // change what the tests see.
  void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot); }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot); }

  // Creates the key if it is absent; ASSERT_EQ works here because the helper returns void.
  void Write(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetValueExW(key, kSecureProtocolsValue, 0, type,
                               static_cast<const BYTE*>(data), size));
    ::RegCloseKey(key);
  }

  // A failed read is reported through EXPECT_EQ, and the helper then returns 0.
  DWORD ReadDword() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    EXPECT_EQ(ERROR_SUCCESS,
              ::RegGetValueW(HKEY_CURRENT_USER, kTestKey,
                             kSecureProtocolsValue, RRF_RT_REG_DWORD, nullptr,
                             &value, &size));
    return value;
  }

  static constexpr wchar_t kTestRoot[] = L"Software\\BrivoXpInstallerTest";
};

// All the cases use the same key in turn; each Write replaces the value the case before left. For
// example, 0x7F gets the bit added to make 0xFF, while 0x80 is already at the bit and is left as
// it is.
TEST_F(TlsSettingTest, AddsTheTls10BitOnlyToValuesBelowIt) {
  struct Case {
    DWORD before;
    TlsSettingResult result;
    DWORD after;
  } cases[] = {
      {0x28, TlsSettingResult::kWritten, 0xA8},
      {0x0, TlsSettingResult::kWritten, 0x80},
      {0x7F, TlsSettingResult::kWritten, 0xFF},
      {0x80, TlsSettingResult::kUnchanged, 0x80},
      // A plain comparison: 0xA00 lacks the bit but is not below it.
      {0xA00, TlsSettingResult::kUnchanged, 0xA00},
  };
  for (const Case& c : cases) {
    Write(REG_DWORD, &c.before, sizeof(c.before));
    EXPECT_EQ(c.result, EnsureTls10Enabled(HKEY_CURRENT_USER, kTestKey))
        << c.before;
    EXPECT_EQ(c.after, ReadDword()) << c.before;
  }
}

// The first call comes before any Write, so the key that SetUp deleted is still missing.
TEST_F(TlsSettingTest, MissingOrForeignDataIsLeftAlone) {
  EXPECT_EQ(TlsSettingResult::kUnchanged,
            EnsureTls10Enabled(HKEY_CURRENT_USER, kTestKey));  // No key.
  const wchar_t text[] = L"40";
  // A REG_SZ value is rejected by its type, even though its text looks numeric.
  Write(REG_SZ, text, sizeof(text));
  EXPECT_EQ(TlsSettingResult::kUnchanged,
            EnsureTls10Enabled(HKEY_CURRENT_USER, kTestKey));
  const BYTE short_value[2] = {0x28, 0};
  // A two-byte REG_BINARY value fails both the type check and the size check.
  Write(REG_BINARY, short_value, sizeof(short_value));
  EXPECT_EQ(TlsSettingResult::kUnchanged,
            EnsureTls10Enabled(HKEY_CURRENT_USER, kTestKey));
}

}  // namespace
}  // namespace xp_installer
