/*
 * Tests for CreateRegKeyOperation run through a Transaction against keys under the fixture's
 * HKEY_CURRENT_USER test key. Execute creates a key path, Rollback undoes only what it created,
 * and Clear commits. The cases cover removing just the newly created levels, leaving an existing
 * key alone, refusing malformed paths, and creating a key under a parent whose DACL allows only
 * reading; that DACL must come back unchanged afterwards.
 */
#include "desktop/launcher/installer/service/transactions/create_reg_key_operation.h"

#include <memory>

#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

using CreateRegKeyOperationTest = RegistryOperationTest;

TEST_F(CreateRegKeyOperationTest, RollbackRemovesOnlyCreatedLevels) {
  // A value makes "a" exist before the operation (an empty REG_SZ, which is just its two-byte
  // terminator), so only b, c and d are new.
  WriteValue(Path(L"a"), L"keep", REG_SZ, std::string(2, '\0'));
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(std::make_unique<CreateRegKeyOperation>(
      Path(L"a\\b\\c\\d"), HKEY_CURRENT_USER)));
  EXPECT_TRUE(KeyExists(Path(L"a\\b\\c\\d")));
  transaction.Rollback();
  // Removing b takes c and d with it, while a, which existed before, survives.
  EXPECT_FALSE(KeyExists(Path(L"a\\b")));
  EXPECT_TRUE(KeyExists(Path(L"a")));
}

TEST_F(CreateRegKeyOperationTest, ExistingKeyIsLeftOnRollback) {
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(
      std::make_unique<CreateRegKeyOperation>(key_path_, HKEY_CURRENT_USER)));
  transaction.Rollback();
  EXPECT_TRUE(KeyExists(key_path_));
}

TEST_F(CreateRegKeyOperationTest, RefusesMalformedPaths) {
  // These are an empty path, a path with a leading separator and one with a trailing separator,
  // and Execute must fail for each.
  for (const wchar_t* path : {L"", L"\\Software", L"Software\\"}) {
    Transaction transaction;
    EXPECT_FALSE(transaction.Execute(
        std::make_unique<CreateRegKeyOperation>(path, HKEY_CURRENT_USER)))
        << path;
  }
}

TEST_F(CreateRegKeyOperationTest, GrantedRightsAreRestoredAfterward) {
  const base::string16 parent = Path(L"locked");
  WriteValue(parent, L"v", REG_SZ, std::string(2, '\0'));
  // Only read access is allowed on the parent, yet the child below it is still created.
  ASSERT_TRUE(SetDacl(parent, L"D:P(A;;KR;;;WD)"));
  {
    Transaction transaction;
    ASSERT_TRUE(transaction.Execute(std::make_unique<CreateRegKeyOperation>(
        Path(L"locked\\child"), HKEY_CURRENT_USER)));
    EXPECT_TRUE(KeyExists(Path(L"locked\\child")));
    transaction.Clear();
  }
  base::string16 dacl = GetDacl(parent);
  // Skips the "D:P" header so that only the access entry is compared, and it must be the one set
  // before the transaction.
  EXPECT_EQ(L"(A;;KR;;;WD)", dacl.substr(dacl.find(L'(')));
  HKEY handle = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            ::RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0,
                            KEY_CREATE_SUB_KEY, &handle));
  // Opens the key up again so that it isn't left read-only after the test.
  ASSERT_TRUE(SetDacl(parent, L"D:(A;CI;KA;;;WD)"));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
