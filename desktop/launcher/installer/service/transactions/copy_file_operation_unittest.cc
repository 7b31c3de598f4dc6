/*
 * Tests the copy and move operations as they run through a Transaction inside a temporary folder.
 * FileTransferTest runs each case twice, as a move when its parameter is true and as a copy when
 * it is false. It checks that a replaced file is kept until commit and comes back on rollback,
 * that created folders go away, and that refused transfers leave the tree untouched. A separate
 * test makes a simulated full disk cut a copy short and checks that nothing of it remains.
 */
#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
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
    // testing::Bool() supplies false and then true, so every TEST_P runs once as a copy and once
    // as a move.
    if (GetParam())
      return std::make_unique<MoveFileOperation>(source, destination);
    return std::make_unique<CopyFileOperation>(source, destination);
  }

  // Creates the parent folders as needed and fails the test if fewer bytes than the size of |text|
  // are written.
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
  // Setting the old destination aside counts as a second operation next to the transfer itself.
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
  // Clear keeps the transfer and discards the old file that was set aside.
  transaction.Clear();
  EXPECT_EQ("new", Read(destination));
  // The set-aside old file is gone.
  base::FileEnumerator files(destination.DirName(), false,
                             base::FileEnumerator::FILES);
  // The destination must be the only file left in its folder, so no set-aside copy survives the
  // commit.
  EXPECT_EQ(destination, files.Next());
  EXPECT_TRUE(files.Next().empty());
}

TEST_P(FileTransferTest, MissingFolderIsCreatedAndRemovedOnRollback) {
  base::FilePath source = Write(L"src.txt", "data");
  // The read-only attribute must stop neither the transfer nor the rollback from restoring the
  // source.
  ASSERT_TRUE(::SetFileAttributesW(source.value().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  base::FilePath destination = temp_dir_.GetPath().Append(L"p\\q\\dst.txt");
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(Transfer(source, destination)));
  EXPECT_EQ("data", Read(destination));
  transaction.Rollback();
  // Both created levels, p and q, are removed, not only q.
  EXPECT_FALSE(base::PathExists(temp_dir_.GetPath().Append(L"p")));
  EXPECT_EQ("data", Read(source));
}

TEST_P(FileTransferTest, FailureLeavesNoTrace) {
  base::FilePath destination = Write(L"dst\\app.dll", "old");
  Transaction transaction;
  // A missing source fails before anything is recorded or replaced.
  EXPECT_FALSE(transaction.Execute(
      Transfer(temp_dir_.GetPath().Append(L"missing"), destination)));
  EXPECT_TRUE(transaction.empty());
  EXPECT_EQ("old", Read(destination));
  // This destination climbs out of the temporary folder through two .. parts, and the transfer
  // must refuse it.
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
  // None of the refused transfers left an entry behind.
  EXPECT_TRUE(transaction.empty());
  EXPECT_EQ("user", Read(user));
  EXPECT_EQ("old", Read(destination));
}

INSTANTIATE_TEST_SUITE_P(CopyAndMove, FileTransferTest, testing::Bool());

// The names under |folder|, relative.
std::vector<std::wstring> ListTree(const base::FilePath& folder) {
  std::vector<std::wstring> names;
  base::FileEnumerator walk(
      folder, true,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath path = walk.Next(); !path.empty(); path = walk.Next())
    names.push_back(path.value().substr(folder.value().size() + 1));
  // The order of the enumeration is not fixed, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// A copy that the disk cuts short (the start of the file written) leaves
// no part of it: the file it would replace is back, a folder made for it
// is gone.
TEST(CopyFileOperationTest, CopyCutShortByAFullDisk) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const base::FilePath root = temp.GetPath();
  const base::FilePath source = root.Append(L"package\\brivo.exe");
  ASSERT_TRUE(base::CreateDirectory(source.DirName()));
  const std::string content(72005, 'x');
  ASSERT_EQ(72005, base::WriteFile(source, content.data(), 72005));
  const base::FilePath replaced = root.Append(L"Brivo\\launcher.exe");
  ASSERT_TRUE(base::CreateDirectory(replaced.DirName()));
  ASSERT_EQ(3, base::WriteFile(replaced, "old", 3));
  // The tree before both attempts; each failed attempt must leave exactly this list.
  const std::vector<std::wstring> before = ListTree(root);
  // One destination replaces an existing file and the other needs the folder 38.0 made, so both
  // set-aside clean-up and folder clean-up are exercised.
  for (const base::FilePath& destination :
       {replaced, root.Append(L"Brivo\\38.0\\brivo.exe")}) {
    SCOPED_TRACE(destination.value());
    Transaction transaction;
    // Makes copy writes fail as they would on a full disk while it is in scope; struck() below
    // confirms that it fired.
    internal::ScopedFullDiskForTesting full_disk(DiskWrite::kCopy, 1);
    EXPECT_FALSE(transaction.Execute(
        std::make_unique<CopyFileOperation>(source, destination)));
    EXPECT_TRUE(full_disk.struck());
    // A failed Execute leaves the transaction with no entries, the set-aside and folder creation
    // included.
    EXPECT_TRUE(transaction.empty());
    EXPECT_EQ(before, ListTree(root));
  }
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(replaced, &text));
  // After both attempts the replaced file still holds its original content.
  EXPECT_EQ("old", text);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
