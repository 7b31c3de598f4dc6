/*
 * Tests DeleteFileOperation through Transaction on files in a fresh temporary folder. Execute sets
 * an item aside, Rollback brings it back, and Clear or leaving the transaction's scope commits by
 * deleting it. The cases cover read-only files, removal of emptied parents only inside a boundary
 * folder, whole-tree deletion of an owned folder, and folders that stay because they hold content
 * or got it after being set aside. A missing file, an executable in use and unsafe paths are
 * tested as well.
 */
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/files/file_enumerator.h"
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

  // Creates missing parent folders first, so deep relative paths work, and returns the absolute
  // path.
  base::FilePath Write(const wchar_t* relative, const std::string& text) {
    base::FilePath path = temp_dir_.GetPath().Append(relative);
    EXPECT_TRUE(base::CreateDirectory(path.DirName()));
    EXPECT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())));
    return path;
  }

  // Counts direct entries only, files and folders alike, so a leftover ".old" copy would add one.
  static size_t CountEntries(const base::FilePath& folder) {
    base::FileEnumerator enumerator(
        folder, false,
        base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
    size_t count = 0;
    while (!enumerator.Next().empty())
      ++count;
    return count;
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
      std::make_unique<DeleteFileOperation>(file, true, base::FilePath())));
  EXPECT_FALSE(base::PathExists(file));
  transaction.Rollback();
  EXPECT_EQ("content", Read(file));
}

// A read-only file is no file without rights: it is set aside, comes back
// read-only on rollback, and is really deleted when committed.
TEST_F(DeleteFileOperationTest, ReadOnlyFile) {
  // Each round works on a fresh read-only file, rolled back in the first round and committed in
  // the second.
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    base::FilePath file = Write(L"ro.dll", "content");
    ASSERT_TRUE(::SetFileAttributesW(file.value().c_str(),
                                     FILE_ATTRIBUTE_READONLY));
    {
      Transaction transaction;
      ASSERT_TRUE(transaction.Execute(
          std::make_unique<DeleteFileOperation>(file, true, base::FilePath())));
      EXPECT_FALSE(base::PathExists(file));
      // Without Rollback, destroying the transaction at the end of the scope is the commit.
      if (!commit)
        transaction.Rollback();
    }
    if (commit) {
      EXPECT_FALSE(base::PathExists(file));
      // No entries left means the set-aside copy was deleted as well, even though it had been
      // read-only.
      EXPECT_EQ(0u, CountEntries(temp_dir_.GetPath()));
    } else {
      EXPECT_EQ("content", Read(file));
      // The read-only bit came back with the file.
      EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
                ::GetFileAttributesW(file.value().c_str()) &
                    FILE_ATTRIBUTE_READONLY);
      // Cleared so the file can be deleted and written again in the next round.
      ASSERT_TRUE(::SetFileAttributesW(file.value().c_str(),
                                       FILE_ATTRIBUTE_NORMAL));
      ASSERT_TRUE(base::DeleteFile(file, false));
    }
  }
}

TEST_F(DeleteFileOperationTest, CommitRemovesEmptiedParentsOnlyInsideTheBoundary) {
  // A per-user installation: ...\Programs\Brivo\<version>\...
  struct {
    const wchar_t* file;
    const wchar_t* boundary;  // Relative to the temporary folder.
    const wchar_t* kept;      // The deepest folder that must remain.
  } const kCases[] = {
      // Emptied folders go, the installation folder stays.
      {L"Programs\\Brivo\\38.0\\locales\\a.pak", L"Programs\\Brivo",
       L"Programs\\Brivo"},
      {L"Programs\\Brivo\\installation_status.xml", L"Programs\\Brivo",
       L"Programs\\Brivo"},
      // Compared ignoring case.
      {L"Programs\\Brivo\\38.0\\b.dll", L"PROGRAMS\\brivo\\", L"Programs\\Brivo"},
      // No boundary: no folder is removed.
      {L"Programs\\Brivo\\38.0\\c.dll", nullptr, L"Programs\\Brivo\\38.0"},
      // A file outside the boundary removes no folder.
      {L"Programs\\Other\\d.dll", L"Programs\\Brivo", L"Programs\\Other"},
  };
  // Traced for the first case: the commit removes locales and 38.0, then stops at Programs\Brivo,
  // the boundary itself. The last case stops at once, because Programs\Other has no more
  // components than the boundary.
  for (const auto& test : kCases) {
    base::FilePath file = Write(test.file, "1");
    base::FilePath boundary;
    if (test.boundary)
      boundary = temp_dir_.GetPath().Append(test.boundary);
    Transaction transaction;
    auto operation =
        std::make_unique<DeleteFileOperation>(file, false, boundary);
    DeleteFileOperation* raw = operation.get();
    ASSERT_TRUE(transaction.Execute(std::move(operation)));
    const base::FilePath moved = raw->temporary_path();
    EXPECT_TRUE(base::PathExists(moved));
    // The set-aside name is the file's own path followed by a dot and a suffix, beside the
    // original.
    EXPECT_EQ(file.value() + L".",
              moved.value().substr(0, file.value().size() + 1));
    transaction.Clear();
    EXPECT_FALSE(base::PathExists(moved)) << test.file;
    const base::FilePath kept = temp_dir_.GetPath().Append(test.kept);
    EXPECT_TRUE(base::DirectoryExists(kept)) << test.file;
    // When the kept folder lies above the file's own parent, that emptied parent must be gone.
    if (kept != file.DirName()) {
      EXPECT_FALSE(base::PathExists(file.DirName())) << test.file;
    }
    EXPECT_TRUE(base::DirectoryExists(temp_dir_.GetPath().Append(L"Programs")));
    // Clears the tree so each case starts from nothing.
    base::DeleteFile(temp_dir_.GetPath().Append(L"Programs"), true);
  }
}

// The installer's own folder goes as a whole.
TEST_F(DeleteFileOperationTest, OwnFolderIsMovedAsideAndBackOrRemovedWhole) {
  const base::FilePath folder = temp_dir_.GetPath().Append(L"Brivo Software");
  Write(L"Brivo Software\\Brivo.lnk", "link");
  Write(L"Brivo Software\\sub\\x.txt", "x");
  // Rollback comes first, so the commit round works on the restored folder.
  for (bool commit : {false, true}) {
    Transaction transaction;
    ASSERT_TRUE(transaction.Execute(std::make_unique<DeleteFileOperation>(
        folder, true, base::FilePath(),
        DeleteFileOperation::FolderContent::kDelete)));
    EXPECT_FALSE(base::PathExists(folder));
    if (commit) {
      transaction.Clear();
      EXPECT_FALSE(base::PathExists(folder));
      // The temporary folder is empty, so the set-aside copy went with its subfolder and files.
      EXPECT_TRUE(base::IsDirectoryEmpty(temp_dir_.GetPath()));
    } else {
      transaction.Rollback();
      EXPECT_EQ("link", Read(folder.Append(L"Brivo.lnk")));
      EXPECT_EQ("x", Read(folder.Append(L"sub\\x.txt")));
      // Only the restored folder is there, and no set-aside copy remains.
      EXPECT_EQ(1u, CountEntries(temp_dir_.GetPath()));
    }
  }
}

// Any other folder goes only when empty: one with content stays in place,
// and so does one that got content after it was set aside.
TEST_F(DeleteFileOperationTest, OtherFoldersGoOnlyWhenEmpty) {
  const base::FilePath install = temp_dir_.GetPath().Append(L"Brivo");
  const base::FilePath profile = install.Append(L"profile");
  Write(L"Brivo\\profile\\data\\Bookmarks", "the user's bookmarks");
  {
    Transaction transaction;
    // Both folders hold entries, so each Do succeeds without moving anything.
    EXPECT_TRUE(transaction.Execute(
        std::make_unique<DeleteFileOperation>(profile, true, install)));
    EXPECT_TRUE(transaction.Execute(std::make_unique<DeleteFileOperation>(
        profile.Append(L"data"), true, install)));
  }
  EXPECT_EQ("the user's bookmarks",
            Read(profile.Append(L"data\\Bookmarks")));
  // Only profile remains in the installation folder.
  EXPECT_EQ(1u, CountEntries(install));

  const base::FilePath empty = install.Append(L"empty");
  for (bool commit : {false, true}) {
    // Recreated each round; after the rollback round it already exists again.
    ASSERT_TRUE(base::CreateDirectory(empty.Append(L"sub")));
    Transaction transaction;
    ASSERT_TRUE(transaction.Execute(std::make_unique<DeleteFileOperation>(
        empty.Append(L"sub"), false, install)));
    EXPECT_FALSE(base::PathExists(empty.Append(L"sub")));
    if (commit)
      transaction.Clear();
    else
      transaction.Rollback();
    // The emptied parent goes with the commit.
    EXPECT_EQ(!commit, base::DirectoryExists(empty.Append(L"sub")));
    // On commit the emptied "empty" folder goes too, as it lies inside install; install itself
    // stays.
    EXPECT_EQ(!commit, base::DirectoryExists(empty));
  }

  const base::FilePath late = install.Append(L"late");
  ASSERT_TRUE(base::CreateDirectory(late));
  {
    Transaction transaction;
    auto operation = std::make_unique<DeleteFileOperation>(late, false, install);
    DeleteFileOperation* raw = operation.get();
    ASSERT_TRUE(transaction.Execute(std::move(operation)));
    // Written into the set-aside folder, so the commit finds that folder non-empty and moves it
    // back.
    const std::string text = "written since";
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(raw->temporary_path().Append(L"new.txt"),
                              text.data(), static_cast<int>(text.size())));
  }
  EXPECT_EQ("written since", Read(late.Append(L"new.txt")));
  // The two entries are profile and late, and late is back with its new file.
  EXPECT_EQ(2u, CountEntries(install));
}

TEST_F(DeleteFileOperationTest, MissingFileSucceedsWithoutChange) {
  Transaction transaction;
  EXPECT_TRUE(transaction.Execute(std::make_unique<DeleteFileOperation>(
      temp_dir_.GetPath().Append(L"none.exe"), true, temp_dir_.GetPath())));
  // Nothing was moved, so the commit removes no parent and the boundary folder stays.
  transaction.Clear();
  EXPECT_TRUE(base::DirectoryExists(temp_dir_.GetPath()));
}

TEST_F(DeleteFileOperationTest, ExecutableInUseStaysInPlace) {
  // The upper-case extension still gets the in-use check.
  base::FilePath file = Write(L"in_use.EXE", "program");
  // Renaming is allowed, writing is not.
  HANDLE holder = ::CreateFileW(file.value().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  Transaction transaction;
  EXPECT_FALSE(transaction.Execute(
      std::make_unique<DeleteFileOperation>(file, true, base::FilePath())));
  ::CloseHandle(holder);
  // The file was moved back after the failed write-open, with its content intact.
  EXPECT_EQ("program", Read(file));
  // The failed operation is expected not to remain in the transaction.
  EXPECT_TRUE(transaction.empty());
}

TEST_F(DeleteFileOperationTest, RefusesUnsafePaths) {
  base::FilePath outside = Write(L"outside.txt", "keep");
  // A parent reference, a relative path and a drive root, each of which must be refused.
  const base::FilePath kPaths[] = {
      temp_dir_.GetPath().Append(L"sub\\..\\outside.txt"),
      base::FilePath(L"outside.txt"),
      base::FilePath(L"C:\\"),
  };
  for (const base::FilePath& path : kPaths) {
    Transaction transaction;
    EXPECT_FALSE(transaction.Execute(std::make_unique<DeleteFileOperation>(
        path, false, temp_dir_.GetPath())))
        << path.value();
    transaction.Clear();
  }
  // The file that the first path resolves to is still there.
  EXPECT_EQ("keep", Read(outside));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
