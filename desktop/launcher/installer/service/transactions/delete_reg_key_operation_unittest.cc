/*
 * Exercises the registry delete operation through a Transaction on trees built with the fixture's
 * helpers under HKEY_CURRENT_USER. The tests check that rollback restores values, types and a
 * protected DACL, that a key recreated by someone else after the delete is not overwritten, and
 * that missing keys succeed while malformed paths are refused.
 */
#include "desktop/launcher/installer/service/transactions/delete_reg_key_operation.h"

#include <memory>
#include <string>

#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

using DeleteRegKeyOperationTest = RegistryOperationTest;

TEST_F(DeleteRegKeyOperationTest, RollbackRecreatesTreeWithValuesAndDacls) {
  const base::string16 root = Path(L"tree");
  const std::string dword("\x07\0\0\0", 4);
  // The empty name writes the key's default value.
  WriteValue(root, L"", REG_SZ, std::string("d\0\0\0", 4));
  WriteValue(root + L"\\one", L"n", REG_DWORD, dword);
  WriteValue(root + L"\\one\\deep", L"b", REG_BINARY, std::string("\0\1", 2));
  WriteValue(root + L"\\two", L"e", REG_EXPAND_SZ, std::string("%\0\0\0", 4));
  // The D:P prefix makes the DACL protected, which drives the SE_DACL_PROTECTED branch of
  // Rollback.
  ASSERT_TRUE(SetDacl(root + L"\\two", L"D:P(A;CI;KA;;;WD)(A;;KR;;;BU)"));
  // The DACL is read back after it is set, so the comparison after rollback uses the form the
  // system stored.
  const base::string16 dacl = GetDacl(root + L"\\two");

  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(
      std::make_unique<DeleteRegKeyOperation>(HKEY_CURRENT_USER, root)));
  EXPECT_FALSE(KeyExists(root));

  transaction.Rollback();
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadValue(root, L"", &type, &data));
  EXPECT_EQ(std::string("d\0\0\0", 4), data);
  ASSERT_TRUE(ReadValue(root + L"\\one", L"n", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(dword, data);
  ASSERT_TRUE(ReadValue(root + L"\\one\\deep", L"b", &type, &data));
  EXPECT_EQ(std::string("\0\1", 2), data);
  ASSERT_TRUE(ReadValue(root + L"\\two", L"e", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
  EXPECT_EQ(dacl, GetDacl(root + L"\\two"));
}

TEST_F(DeleteRegKeyOperationTest, KeyThatExistsAgainIsLeftAlone) {
  const base::string16 root = Path(L"tree");
  WriteValue(root, L"old", REG_SZ, std::string(2, '\0'));
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(
      std::make_unique<DeleteRegKeyOperation>(HKEY_CURRENT_USER, root)));
  // Recreates the key between the delete and the rollback, so Rollback finds it existing.
  WriteValue(root, L"new", REG_SZ, std::string(2, '\0'));
  transaction.Rollback();
  DWORD type = 0;
  std::string data;
  EXPECT_TRUE(ReadValue(root, L"new", &type, &data));
  // The old value is not written back, because Rollback leaves alone any key it did not create
  // itself.
  EXPECT_FALSE(ReadValue(root, L"old", &type, &data));
}

TEST_F(DeleteRegKeyOperationTest, MissingKeyAndMalformedPaths) {
  Transaction transaction;
  // A key that is absent counts as already deleted.
  EXPECT_TRUE(transaction.Execute(std::make_unique<DeleteRegKeyOperation>(
      HKEY_CURRENT_USER, Path(L"missing"))));
  // An empty path would name the whole hive.
  for (const wchar_t* path : {L"", L"\\", L"Software\\"}) {
    EXPECT_FALSE(transaction.Execute(
        std::make_unique<DeleteRegKeyOperation>(HKEY_CURRENT_USER, path)))
        << path;
  }
  // The fixture's own key is still there after the refused paths.
  EXPECT_TRUE(KeyExists(key_path_));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
