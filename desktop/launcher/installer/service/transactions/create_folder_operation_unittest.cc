/*
 * Tests CreateFolderOperation through a Transaction. Rollback removes only the levels the
 * operation created and keeps a level that gained content. An existing folder is accepted and left
 * alone, and paths that are relative or contain .. are refused.
 */
#include "desktop/launcher/installer/service/transactions/create_folder_operation.h"

#include <memory>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(CreateFolderOperationTest, RollbackRemovesChainDownToExistingAncestor) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  const base::FilePath a = temp_dir.GetPath().Append(L"a");
  ASSERT_TRUE(base::CreateDirectory(a));
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(
      std::make_unique<CreateFolderOperation>(a.Append(L"b\\c"))));
  EXPECT_TRUE(base::DirectoryExists(a.Append(L"b\\c")));
  transaction.Rollback();
  EXPECT_FALSE(base::PathExists(a.Append(L"b")));
  EXPECT_TRUE(base::DirectoryExists(a));
}

TEST(CreateFolderOperationTest, RollbackKeepsFoldersThatGainedContent) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  const base::FilePath b = temp_dir.GetPath().Append(L"b");
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(
      std::make_unique<CreateFolderOperation>(b.Append(L"c"))));
  // The file makes b non-empty, so the rollback can remove c but must leave b.
  ASSERT_EQ(1, base::WriteFile(b.Append(L"file"), "x", 1));
  transaction.Rollback();
  EXPECT_FALSE(base::PathExists(b.Append(L"c")));
  EXPECT_TRUE(base::PathExists(b.Append(L"file")));
}

TEST(CreateFolderOperationTest, ExistingFolderIsLeftAndBadPathsRefused) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  Transaction transaction;
  // An existing folder succeeds without creating anything, so the rollback below must leave it in
  // place.
  ASSERT_TRUE(transaction.Execute(
      std::make_unique<CreateFolderOperation>(temp_dir.GetPath())));
  EXPECT_FALSE(transaction.Execute(std::make_unique<CreateFolderOperation>(
      temp_dir.GetPath().Append(L"x\\..\\y"))));
  EXPECT_FALSE(transaction.Execute(
      std::make_unique<CreateFolderOperation>(base::FilePath(L"relative"))));
  transaction.Rollback();
  EXPECT_TRUE(base::DirectoryExists(temp_dir.GetPath()));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
