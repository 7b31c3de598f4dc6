#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/service/transactions/move_file_operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// Copy and move share their preparation and most of their behaviour.
class FileTransferTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  std::unique_ptr<Operation> Transfer(const base::FilePath& source,
                                      const base::FilePath& destination) {
    if (GetParam())
      return std::make_unique<MoveFileOperation>(source, destination);
    return std::make_unique<CopyFileOperation>(source, destination);
  }

  base::FilePath Write(const wchar_t* relative, const std::string& text) {
    base::FilePath path = temp_dir_.GetPath().Append(relative);
    EXPECT_TRUE(base::CreateDirectory(path.DirName()));
    EXPECT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())));
    return path;
  }

  static std::string Read(const base::FilePath& path) {
    std::string text;
    EXPECT_TRUE(base::ReadFileToString(path, &text)) << path.value();
    return text;
  }

  base::ScopedTempDir temp_dir_;
};

TEST_P(FileTransferTest, ReplacedFileIsKeptUntilCommitAndBackOnRollback) {
  base::FilePath source = Write(L"src\\new.dll", "new");
  base::FilePath destination = Write(L"dst\\app.dll", "old");
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(Transfer(source, destination)));
  EXPECT_EQ("new", Read(destination));
  EXPECT_EQ(2u, transaction.size());

  transaction.Rollback();
  EXPECT_EQ("old", Read(destination));
  // Nothing is lost: a moved source comes back as well.
  EXPECT_EQ("new", Read(source));
}

TEST_P(FileTransferTest, CommitDropsTheReplacedFile) {
  base::FilePath source = Write(L"src\\new.dll", "new");
  base::FilePath destination = Write(L"dst\\app.dll", "old");
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(Transfer(source, destination)));
  transaction.Clear();
  EXPECT_EQ("new", Read(destination));
  // The set-aside old file is gone.
  base::FileEnumerator files(destination.DirName(), false,
                             base::FileEnumerator::FILES);
  EXPECT_EQ(destination, files.Next());
  EXPECT_TRUE(files.Next().empty());
}

TEST_P(FileTransferTest, MissingFolderIsCreatedAndRemovedOnRollback) {
  base::FilePath source = Write(L"src.txt", "data");
  ASSERT_TRUE(::SetFileAttributesW(source.value().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  base::FilePath destination = temp_dir_.GetPath().Append(L"p\\q\\dst.txt");
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(Transfer(source, destination)));
  EXPECT_EQ("data", Read(destination));
  transaction.Rollback();
  EXPECT_FALSE(base::PathExists(temp_dir_.GetPath().Append(L"p")));
  EXPECT_EQ("data", Read(source));
}

TEST_P(FileTransferTest, FailureLeavesNoTrace) {
  base::FilePath destination = Write(L"dst\\app.dll", "old");
  Transaction transaction;
  EXPECT_FALSE(transaction.Execute(
      Transfer(temp_dir_.GetPath().Append(L"missing"), destination)));
  EXPECT_TRUE(transaction.empty());
  EXPECT_EQ("old", Read(destination));
  EXPECT_FALSE(transaction.Execute(Transfer(
      destination, temp_dir_.GetPath().Append(L"dst\\..\\..\\escaped"))));
  EXPECT_EQ("old", Read(destination));
  // A file never takes a folder's place, empty or not.
  const base::FilePath user = Write(L"dst\\profile\\Bookmarks", "user");
  ASSERT_TRUE(base::CreateDirectory(temp_dir_.GetPath().Append(L"dst\\empty")));
  for (const wchar_t* folder : {L"dst\\profile", L"dst\\empty"}) {
    EXPECT_FALSE(transaction.Execute(
        Transfer(destination, temp_dir_.GetPath().Append(folder))));
    EXPECT_TRUE(base::DirectoryExists(temp_dir_.GetPath().Append(folder)));
  }
  EXPECT_TRUE(transaction.empty());
  EXPECT_EQ("user", Read(user));
  EXPECT_EQ("old", Read(destination));
}

INSTANTIATE_TEST_SUITE_P(CopyAndMove, FileTransferTest, testing::Bool());

}  // namespace
}  // namespace installer
}  // namespace brivo
