#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

class DeleteFileOperationTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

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

TEST_F(DeleteFileOperationTest, RollbackBringsFileBack) {
  base::FilePath file = Write(L"a.dll", "content");
  Transaction transaction;
  ASSERT_TRUE(transaction.Execute(
      std::make_unique<DeleteFileOperation>(file, true, true)));
  EXPECT_FALSE(base::PathExists(file));
  transaction.Rollback();
  EXPECT_EQ("content", Read(file));
}

TEST_F(DeleteFileOperationTest, CommitRemovesFileAndEmptiedParents) {
  base::FilePath file = Write(L"x\\y\\a.txt", "1");
  Write(L"x\\other.txt", "2");
  Transaction transaction;
  auto operation = std::make_unique<DeleteFileOperation>(file, false, true);
  DeleteFileOperation* raw = operation.get();
  ASSERT_TRUE(transaction.Execute(std::move(operation)));
  const base::FilePath moved = raw->temporary_path();
  EXPECT_TRUE(base::PathExists(moved));
  EXPECT_EQ(file.value() + L".", moved.value().substr(0, file.value().size() + 1));
  transaction.Clear();
  EXPECT_FALSE(base::PathExists(moved));
  EXPECT_FALSE(base::PathExists(file.DirName()));
  // The first folder that is not empty stops the removal.
  EXPECT_TRUE(base::PathExists(temp_dir_.GetPath().Append(L"x\\other.txt")));
}

TEST_F(DeleteFileOperationTest, MissingFileSucceedsWithoutChange) {
  Transaction transaction;
  EXPECT_TRUE(transaction.Execute(std::make_unique<DeleteFileOperation>(
      temp_dir_.GetPath().Append(L"none.exe"), true, true)));
  transaction.Clear();
  EXPECT_TRUE(base::DirectoryExists(temp_dir_.GetPath()));
}

TEST_F(DeleteFileOperationTest, ExecutableInUseStaysInPlace) {
  base::FilePath file = Write(L"in_use.EXE", "program");
  // Renaming is allowed, writing is not.
  HANDLE holder = ::CreateFileW(file.value().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  Transaction transaction;
  EXPECT_FALSE(transaction.Execute(
      std::make_unique<DeleteFileOperation>(file, true, false)));
  ::CloseHandle(holder);
  EXPECT_EQ("program", Read(file));
  EXPECT_TRUE(transaction.empty());
}

TEST_F(DeleteFileOperationTest, RefusesUnsafePaths) {
  base::FilePath outside = Write(L"outside.txt", "keep");
  const base::FilePath kPaths[] = {
      temp_dir_.GetPath().Append(L"sub\\..\\outside.txt"),
      base::FilePath(L"outside.txt"),
      temp_dir_.GetPath(),
  };
  for (const base::FilePath& path : kPaths) {
    Transaction transaction;
    EXPECT_FALSE(transaction.Execute(
        std::make_unique<DeleteFileOperation>(path, false, true)))
        << path.value();
    transaction.Clear();
  }
  EXPECT_EQ("keep", Read(outside));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
