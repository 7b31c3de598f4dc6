/*
 * Tests ChangeRegValueOperation under HKEY_CURRENT_USER through the RegistryOperationTest fixture,
 * which supplies key_path_, Path() and the helpers that read, write and check keys, values and
 * DACLs. Each test runs the change through a Transaction and checks the registry. It then either
 * rolls back and checks that the earlier type, data, key or absence returns, or clears the
 * transaction and checks that the permissions the operation granted itself are back.
 */
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"

#include <memory>
#include <string>

#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

using ChangeRegValueOperationTest = RegistryOperationTest;

// The size counts the terminating null, so for L"new" it is (3 + 1) * 2 = 8 bytes, wchar_t being
// two bytes on Windows.
std::unique_ptr<Operation> SetString(const base::string16& key,
                                     const wchar_t* name,
                                     const std::wstring& text) {
  return std::make_unique<ChangeRegValueOperation>(
      HKEY_CURRENT_USER, key, name, text.c_str(), REG_SZ,
      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Type -1 with no data makes the operation delete the value instead of setting it.
std::unique_ptr<Operation> DeleteValue(const base::string16& key,
                                       const wchar_t* name) {
  return std::make_unique<ChangeRegValueOperation>(HKEY_CURRENT_USER, key,
                                                   name, nullptr, -1, 0);
}

TEST_F(ChangeRegValueOperationTest, ChangedValueRegainsOldTypeAndData) {
  const std::string old_data("\x01\x02\x00\x03", 4);
  WriteValue(key_path_, L"v", REG_BINARY, old_data);

  Transaction transaction;
  // The new value has another type than the old one, so the rollback must restore both the type
  // and the bytes.
  ASSERT_TRUE(transaction.Execute(SetString(key_path_, L"v", L"new")));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(key_path_, L"v", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

  transaction.Rollback();
  ASSERT_TRUE(ReadValue(key_path_, L"v", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  EXPECT_EQ(old_data, data);
}

TEST_F(ChangeRegValueOperationTest, NewValueUnderNewKeyIsRemovedOnRollback) {
  // Neither level of a\b exists under key_path_, so the change creates both, and the rollback must
  // delete from a downward while the fixture's own key stays.
  const base::string16 key = Path(L"a\\b");
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(SetString(key, L"v", L"x")));
  // The key creation ran as a sub-operation of the same change.
  EXPECT_EQ(2u, transaction.size());
  DWORD type = 0;
  std::string data;
  EXPECT_TRUE(ReadValue(key, L"v", &type, &data));

  transaction.Rollback();
  EXPECT_FALSE(KeyExists(Path(L"a")));
  EXPECT_TRUE(KeyExists(key_path_));
}

TEST_F(ChangeRegValueOperationTest, DeletedValueComesBack) {
  WriteValue(key_path_, L"v", REG_DWORD, std::string("\x2a\0\0\0", 4));
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(DeleteValue(key_path_, L"v")));
  DWORD type = 0;
  std::string data;
  EXPECT_FALSE(ReadValue(key_path_, L"v", &type, &data));
  transaction.Rollback();
  ASSERT_TRUE(ReadValue(key_path_, L"v", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(std::string("\x2a\0\0\0", 4), data);
}

TEST_F(ChangeRegValueOperationTest, DeletingMissingValueChangesNothing) {
  Transaction transaction;
  // Missing key: nothing is created.
  EXPECT_TRUE(transaction.Execute(DeleteValue(Path(L"missing"), L"v")));
  EXPECT_FALSE(KeyExists(Path(L"missing")));
  // Existing key, missing value.
  EXPECT_TRUE(transaction.Execute(DeleteValue(key_path_, L"v")));
  // Neither delete changed anything, so the rollback has nothing to put back and must not bring a
  // value into being.
  transaction.Rollback();
  DWORD type = 0;
  std::string data;
  EXPECT_FALSE(ReadValue(key_path_, L"v", &type, &data));
}

TEST_F(ChangeRegValueOperationTest, RefusesEmptyKeyPath) {
  Transaction transaction;
  // The empty key path fails before any entry is recorded, so nothing is left in the transaction.
  EXPECT_FALSE(transaction.Execute(SetString(L"", L"v", L"x")));
  EXPECT_TRUE(transaction.empty());
}

TEST_F(ChangeRegValueOperationTest, GrantedRightsAreRestoredAfterward) {
  const base::string16 key = Path(L"locked");
  WriteValue(key, L"v", REG_SZ, std::string("o\0l\0d\0\0\0", 8));
  // Everyone may read, nobody may write values.
  ASSERT_TRUE(SetDacl(key, L"D:P(A;;KR;;;WD)"));
  const base::string16 locked_dacl = GetDacl(key);
  ASSERT_FALSE(locked_dacl.empty());
  HKEY handle = nullptr;
  // Confirms the lock holds before the change runs, so the write that succeeds below can only come
  // from rights the operation granted itself.
  ASSERT_EQ(ERROR_ACCESS_DENIED,
            ::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE,
                            &handle));
  {
    Transaction transaction;
    ASSERT_TRUE(transaction.Execute(SetString(key, L"v", L"new")));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadValue(key, L"v", &type, &data));
    EXPECT_EQ(std::string("n\0e\0w\0\0\0", 8), data);
    // Ends the transaction without rolling back; once the scope closes, the checks below expect
    // the granted rights to be gone again.
    transaction.Clear();
  }
  // The old entries are back (the protection flag is not kept by the
  // restore).
  base::string16 dacl = GetDacl(key);
  EXPECT_EQ(L"(A;;KR;;;WD)", dacl.substr(dacl.find(L'(')));
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            ::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE,
                            &handle));
  // Once the checks are done, the locked DACL is replaced with one that gives everyone full access
  // to the key and its subkeys.
  ASSERT_TRUE(SetDacl(key, L"D:(A;CI;KA;;;WD)"));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
