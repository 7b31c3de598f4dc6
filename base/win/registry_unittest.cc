/*
 * Exercises RegKey against real keys under HKEY_CURRENT_USER. Each test gets a fresh scratch key
 * from the fixture and plants values in it through WriteRaw. It then checks RegKey's results and
 * error codes, and checks that outputs stay untouched on failure. The table-driven tests cover
 * string and DWORD reads by stored type and byte size. The last test puts an ACL on a subkey to
 * reach the access-denied paths.
 */
#include "base/win/registry.h"

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

// A scratch key HKCU\Software\BrivoTest\<unique>, deleted afterwards.
class RegKeyTest : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // The process id, the tick count and a per-process counter together keep apart the scratch
    // paths of concurrent runs and of successive tests.
    path_ = StringPrintf(L"Software\\BrivoTest\\registry_%lu_%lu_%d",
                         ::GetCurrentProcessId(), ::GetTickCount(), ++counter);
    // KEY_ALL_ACCESS includes create rights, so the constructor creates the key and Valid()
    // confirms it exists.
    RegKey key(HKEY_CURRENT_USER, path_.c_str(), KEY_ALL_ACCESS);
    ASSERT_TRUE(key.Valid());
  }

  // Removes the whole scratch tree, then probes that the key no longer opens, which fails the test
  // if cleanup left it behind.
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
    HKEY probe = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              ::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ,
                              &probe));
  }

  std::wstring Sub(const wchar_t* name) const { return path_ + L"\\" + name; }

  // KEY_SET_VALUE counts as a create right here. The data is stored byte for byte as given, so
  // tests can plant values that the string overload of WriteValue never writes, such as
  // unterminated or oddly sized data.
  void WriteRaw(const wchar_t* name, DWORD type, const void* data,
                DWORD size) {
    RegKey key(HKEY_CURRENT_USER, path_.c_str(), KEY_SET_VALUE);
    ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(name, data, size, type));
  }

  std::wstring path_;
};

TEST_F(RegKeyTest, ConstructorOpensOrCreatesByAccess) {
  // Read access never creates.
  RegKey reader(HKEY_CURRENT_USER, Sub(L"missing").c_str(), KEY_READ);
  EXPECT_FALSE(reader.Valid());
  // The WOW64 bits are recorded only on success, so a failed open leaves them at 0.
  EXPECT_EQ(0u, reader.wow64access());

  // KEY_WRITE holds KEY_SET_VALUE: every missing level is created.
  const std::wstring deep = Sub(L"a\\b\\c");
  RegKey writer(HKEY_CURRENT_USER, deep.c_str(),
                KEY_WRITE | KEY_WOW64_32KEY);
  ASSERT_TRUE(writer.Valid());
  // Of KEY_WRITE | KEY_WOW64_32KEY, only the WOW64 bit is remembered.
  EXPECT_EQ(static_cast<REGSAM>(KEY_WOW64_32KEY), writer.wow64access());
  RegKey opened(HKEY_CURRENT_USER, deep.c_str(), KEY_READ);
  EXPECT_TRUE(opened.Valid());

  // KEY_CREATE_SUB_KEY alone also creates.
  RegKey creator(HKEY_CURRENT_USER, Sub(L"created").c_str(),
                 KEY_CREATE_SUB_KEY);
  EXPECT_TRUE(creator.Valid());

  // A null root opens nothing but keeps the WOW64 bits.
  RegKey no_root(nullptr, L"Software", KEY_READ | KEY_WOW64_64KEY);
  EXPECT_FALSE(no_root.Valid());
  EXPECT_EQ(static_cast<REGSAM>(KEY_WOW64_64KEY), no_root.wow64access());

  writer.Close();
  EXPECT_FALSE(writer.Valid());
  // Close clears the WOW64 bits as well as the handle.
  EXPECT_EQ(0u, writer.wow64access());
}

TEST_F(RegKeyTest, OpenKeepsCurrentKeyOnFailure) {
  RegKey key(HKEY_CURRENT_USER, path_.c_str(), KEY_ALL_ACCESS);
  ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(L"marker", L"first"));
  // KEY_WRITE makes the temporary create the "second" key, which is then closed at once.
  ASSERT_TRUE(RegKey(HKEY_CURRENT_USER, Sub(L"second").c_str(), KEY_WRITE)
                  .Valid());

  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            key.Open(HKEY_CURRENT_USER, Sub(L"missing").c_str(), KEY_READ));
  std::wstring value;
  // The marker still reads after the failed Open, showing the first key is still held.
  EXPECT_EQ(ERROR_SUCCESS, key.ReadValue(L"marker", &value));
  EXPECT_EQ(L"first", value);

  EXPECT_EQ(ERROR_SUCCESS,
            key.Open(HKEY_CURRENT_USER, Sub(L"second").c_str(),
                     KEY_READ | KEY_WOW64_64KEY));
  EXPECT_EQ(static_cast<REGSAM>(KEY_WOW64_64KEY), key.wow64access());
  // ERROR_FILE_NOT_FOUND here shows the object now refers to "second", which has no marker.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.ReadValue(L"marker", &value));
}

TEST_F(RegKeyTest, ClosedKeyReturnsSystemError) {
  // A default key holds a null HKEY, so each call passes it to the system and fails, and the
  // outputs keep their starting values.
  RegKey key;
  std::wstring text = L"untouched";
  DWORD number = 7;
  EXPECT_NE(ERROR_SUCCESS, key.ReadValue(L"x", &text));
  EXPECT_NE(ERROR_SUCCESS, key.ReadValueDW(L"x", &number));
  EXPECT_NE(ERROR_SUCCESS, key.WriteValue(L"x", L"y"));
  EXPECT_NE(ERROR_SUCCESS, key.DeleteValue(L"x"));
  EXPECT_EQ(L"untouched", text);
  EXPECT_EQ(7u, number);
}

TEST_F(RegKeyTest, WriteStringStoresTerminatingNull) {
  RegKey key(HKEY_CURRENT_USER, path_.c_str(), KEY_ALL_ACCESS);
  ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(L"text", L"abc"));
  wchar_t data[16];
  DWORD size = sizeof(data);
  DWORD type = REG_NONE;
  ASSERT_EQ(ERROR_SUCCESS, key.ReadValue(L"text", data, &size, &type));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  // "abc" plus its null is 4 units, which is 8 bytes.
  EXPECT_EQ(4 * sizeof(wchar_t), size);
  EXPECT_EQ(L'\0', data[3]);

  EXPECT_EQ(ERROR_INVALID_PARAMETER, key.WriteValue(L"null", nullptr));

  ASSERT_EQ(ERROR_SUCCESS, key.DeleteValue(L"text"));
  std::wstring value;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.ReadValue(L"text", &value));
  // Deleting a missing value reports ERROR_FILE_NOT_FOUND, the same as reading it.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.DeleteValue(L"text"));
}

TEST_F(RegKeyTest, ReadStringByTypeAndSize) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"BRIVO_REG_TEST", L"expanded"));
  // 1100 characters is more than kMaxStringLength, so expanding a reference to this variable
  // overflows the 1024-unit buffer.
  const std::wstring long_variable(1100, L'v');
  ASSERT_TRUE(
      ::SetEnvironmentVariableW(L"BRIVO_REG_LONG", long_variable.c_str()));

  struct Case {
    const wchar_t* name;
    DWORD type;
    std::wstring data;  // Stored as is: add any null explicitly.
    LONG result;
    std::wstring expected;
  };
  // Each case drives one branch of ReadValue. "longest" is 1023 characters plus a null, 1024
  // units, and fits. "too_long" is 1025 units and fails in the query. "embedded_null" stops at its
  // first null. "unterminated" gets its null from the spare unit.
  const Case cases[] = {
      {L"plain", REG_SZ, std::wstring(L"hello\0", 6), ERROR_SUCCESS,
       L"hello"},
      {L"empty", REG_SZ, std::wstring(), ERROR_SUCCESS, L""},
      {L"unterminated", REG_SZ, L"open", ERROR_SUCCESS, L"open"},
      {L"embedded_null", REG_SZ, std::wstring(L"ab\0cd\0", 6), ERROR_SUCCESS,
       L"ab"},
      {L"longest", REG_SZ, std::wstring(1023, L'x') + L'\0', ERROR_SUCCESS,
       std::wstring(1023, L'x')},
      {L"too_long", REG_SZ, std::wstring(1024, L'x') + L'\0',
       ERROR_MORE_DATA, L""},
      {L"expand", REG_EXPAND_SZ,
       std::wstring(L"[%BRIVO_REG_TEST%]\0", 19), ERROR_SUCCESS,
       L"[expanded]"},
      {L"expand_too_long", REG_EXPAND_SZ,
       std::wstring(L"%BRIVO_REG_LONG%\0", 17), ERROR_MORE_DATA, L""},
      {L"multi", REG_MULTI_SZ, std::wstring(L"a\0b\0\0", 5), ERROR_CANTREAD,
       L""},
      {L"dword", REG_DWORD, std::wstring(L"\x1\x0", 2), ERROR_CANTREAD, L""},
  };
  for (const Case& c : cases) {
    // The size in bytes is units times 2, so the empty case stores 0 bytes.
    WriteRaw(c.name, c.type, c.data.data(),
             static_cast<DWORD>(c.data.size() * sizeof(wchar_t)));
  }
  RegKey key(HKEY_CURRENT_USER, path_.c_str(), KEY_READ);
  ASSERT_TRUE(key.Valid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring value = L"untouched";
    EXPECT_EQ(c.result, key.ReadValue(c.name, &value));
    // On failure the output must keep its sentinel, which checks that ReadValue assigns only on
    // success.
    EXPECT_EQ(c.result == ERROR_SUCCESS ? c.expected : L"untouched", value);
  }
  std::wstring value = L"untouched";
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.ReadValue(L"missing", &value));
  EXPECT_EQ(L"untouched", value);

  ::SetEnvironmentVariableW(L"BRIVO_REG_TEST", nullptr);
  ::SetEnvironmentVariableW(L"BRIVO_REG_LONG", nullptr);
}

TEST_F(RegKeyTest, ReadValueDWByTypeAndSize) {
  const DWORD four = 0x01020304;
  const ULONGLONG eight = 0x0102030405060708ULL;
  const wchar_t text[] = L"a";  // 4 bytes with its null.
  struct Case {
    const wchar_t* name;
    DWORD type;
    const void* data;
    DWORD size;
    LONG result;
  };
  // Only REG_DWORD or REG_BINARY with exactly 4 bytes succeeds. The 8-byte values fail in the
  // query with ERROR_MORE_DATA, which is mapped to ERROR_CANTREAD. "string4" has the right size
  // but the wrong type.
  const Case cases[] = {
      {L"dword", REG_DWORD, &four, 4, ERROR_SUCCESS},
      {L"binary4", REG_BINARY, &four, 4, ERROR_SUCCESS},
      {L"qword", REG_QWORD, &eight, 8, ERROR_CANTREAD},
      {L"binary8", REG_BINARY, &eight, 8, ERROR_CANTREAD},
      {L"binary2", REG_BINARY, &four, 2, ERROR_CANTREAD},
      {L"short_dword", REG_DWORD, &four, 2, ERROR_CANTREAD},
      {L"big_endian", REG_DWORD_BIG_ENDIAN, &four, 4, ERROR_CANTREAD},
      {L"string4", REG_SZ, text, sizeof(text), ERROR_CANTREAD},
  };
  for (const Case& c : cases)
    WriteRaw(c.name, c.type, c.data, c.size);
  RegKey key(HKEY_CURRENT_USER, path_.c_str(), KEY_READ);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sentinel that a failed read must leave in place.
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(c.result, key.ReadValueDW(c.name, &value));
    EXPECT_EQ(c.result == ERROR_SUCCESS ? four : 0xDEADBEEF, value);
  }
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.ReadValueDW(L"missing", &value));
  EXPECT_EQ(0xDEADBEEF, value);
}

TEST_F(RegKeyTest, AccessDenied) {
  // A key with read-only access refuses writes.
  RegKey reader(HKEY_CURRENT_USER, path_.c_str(), KEY_READ);
  ASSERT_TRUE(reader.Valid());
  // KEY_READ lacks KEY_SET_VALUE, so the system refuses writes and deletes through this handle.
  EXPECT_EQ(ERROR_ACCESS_DENIED, reader.WriteValue(L"x", L"y"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, reader.DeleteValue(L"x"));

  // A key whose ACL denies reading values to everyone: opening it for
  // reading fails and leaves the object closed.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Builds a DACL from the SDDL text and applies it to a new subkey opened with full access; that
  // handle closes at the end of the block.
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(D;;0x3;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  const std::wstring locked = Sub(L"locked");
  {
    RegKey key(HKEY_CURRENT_USER, locked.c_str(), KEY_ALL_ACCESS);
    ASSERT_TRUE(key.Valid());
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetKeySecurity(key.Handle(), DACL_SECURITY_INFORMATION,
                                  descriptor));
  }
  ::LocalFree(descriptor);

  // KEY_READ holds no create right, so the constructor only tries to open, fails and stays closed.
  RegKey denied(HKEY_CURRENT_USER, locked.c_str(), KEY_READ);
  EXPECT_FALSE(denied.Valid());
  RegKey key;
  // Open passes on the system's ERROR_ACCESS_DENIED, and the object still holds nothing, as it did
  // before.
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            key.Open(HKEY_CURRENT_USER, locked.c_str(), KEY_QUERY_VALUE));
  EXPECT_FALSE(key.Valid());
  // Deleting the locked subkey still succeeds under its new ACL.
  EXPECT_EQ(ERROR_SUCCESS, ::RegDeleteKeyW(HKEY_CURRENT_USER, locked.c_str()));
}

}  // namespace
}  // namespace win
}  // namespace base
