/*
 * Builds a small tree in a fresh temporary folder and checks what FileEnumerator returns for each
 * mix of type flags, recursion and pattern. Results are compared as sets of paths relative to the
 * root, because the walk order is not fixed. Each path found is also checked against GetInfo() and
 * for duplicates.
 */
#include "base/files/file_enumerator.h"

#include <set>
#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// root/{a.txt, b.log, sub/{c.txt, deeper/{d.txt}}}
class FileEnumeratorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    ASSERT_TRUE(CreateDirectory(Path(L"sub\\deeper")));
    for (const wchar_t* file : {L"a.txt", L"b.log", L"sub\\c.txt",
                                L"sub\\deeper\\d.txt"}) {
      // Each file holds one byte, which InfoIsEmptyWithoutCurrentEntry later reads back as
      // nFileSizeLow.
      ASSERT_EQ(1, WriteFile(Path(file), "x", 1));
    }
  }

  FilePath Path(const wchar_t* relative) const {
    return temp_dir_.GetPath().Append(relative);
  }

  // The paths found, relative to the root. Order is not part of the contract.
  std::set<std::wstring> Enumerate(const FilePath& root,
                                   bool recursive,
                                   int types,
                                   const wchar_t* pattern = L"") {
    std::set<std::wstring> found;
    // The default empty pattern is passed on as is, so the enumerator searches with "*".
    FileEnumerator enumerator(root, recursive, types, pattern);
    for (FilePath path = enumerator.Next(); !path.empty();
         path = enumerator.Next()) {
      EXPECT_STRNE(L"", enumerator.GetInfo().cFileName);
      EXPECT_EQ(path.BaseName().value(), enumerator.GetInfo().cFileName);
      FilePath relative;
      // AppendRelativePath appends to |relative|, which starts empty, so it ends up as the path
      // below |root|; it fails for a path outside |root| or equal to it.
      EXPECT_TRUE(root.AppendRelativePath(path, &relative)) << path.value();
      // insert() reports false for a path already in the set, so a path returned twice fails here.
      EXPECT_TRUE(found.insert(relative.value()).second) << path.value();
    }
    return found;
  }

  ScopedTempDir temp_dir_;
};

TEST_F(FileEnumeratorTest, TypesAndRecursion) {
  const FilePath& root = temp_dir_.GetPath();
  typedef std::set<std::wstring> Set;
  const int kFiles = FileEnumerator::FILES;
  const int kDirs = FileEnumerator::DIRECTORIES;
  EXPECT_EQ(Set({L"a.txt", L"b.log"}), Enumerate(root, false, kFiles));
  EXPECT_EQ(Set({L"sub"}), Enumerate(root, false, kDirs));
  EXPECT_EQ(Set({L"a.txt", L"b.log", L"sub\\c.txt", L"sub\\deeper\\d.txt"}),
            Enumerate(root, true, kFiles));
  EXPECT_EQ(Set({L"sub", L"sub\\deeper"}), Enumerate(root, true, kDirs));
  EXPECT_EQ(Set({L"a.txt", L"b.log", L"sub", L"sub\\c.txt", L"sub\\deeper",
                 L"sub\\deeper\\d.txt"}),
            Enumerate(root, true, kFiles | kDirs));

  // The pattern applies in the root only; sub-folders are walked whole.
  EXPECT_EQ(Set({L"a.txt"}), Enumerate(root, true, kFiles | kDirs, L"*.txt"));
  // "s*" matches only "sub" in the root; that folder is then listed with "*", so c.txt and deeper
  // show up too.
  EXPECT_EQ(Set({L"sub", L"sub\\c.txt", L"sub\\deeper",
                 L"sub\\deeper\\d.txt"}),
            Enumerate(root, true, kFiles | kDirs, L"s*"));
  EXPECT_EQ(Set(), Enumerate(root, true, kFiles | kDirs, L"*.none"));
  // A missing root fails its first search, which ends the walk at once.
  EXPECT_EQ(Set(), Enumerate(Path(L"missing"), true, kFiles | kDirs));
}

TEST_F(FileEnumeratorTest, DotEntries) {
  const FilePath& root = temp_dir_.GetPath();
  const int kAll = FileEnumerator::FILES | FileEnumerator::DIRECTORIES;
  std::set<std::wstring> found = Enumerate(root, true, kAll);
  EXPECT_EQ(0u, found.count(L"."));
  EXPECT_EQ(0u, found.count(L".."));

  // With INCLUDE_DOT_DOT ".." comes back (never "."), and a recursive walk
  // does not climb through it.
  FileEnumerator enumerator(Path(L"sub"), true,
                            kAll | FileEnumerator::INCLUDE_DOT_DOT);
  int dot_dots = 0;
  int entries = 0;
  for (FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    // Caps the loop, so a walk that climbed through ".." fails here instead of running without
    // end.
    ASSERT_LT(++entries, 20);
    EXPECT_NE(L".", path.BaseName().value());
    if (path.BaseName().value() == L"..")
      ++dot_dots;
  }
  // Both sub and sub\deeper can list "..", so the count of those is left open and only the other
  // three entries are fixed.
  EXPECT_GE(dot_dots, 1);
  EXPECT_EQ(3 + dot_dots, entries);  // c.txt, deeper, deeper\d.txt
}

TEST_F(FileEnumeratorTest, InfoIsEmptyWithoutCurrentEntry) {
  FileEnumerator enumerator(temp_dir_.GetPath(), false,
                            FileEnumerator::FILES, L"a.txt");
  // Before the first Next() there is no current entry, so GetInfo() gives the zeroed record.
  EXPECT_STREQ(L"", enumerator.GetInfo().cFileName);
  EXPECT_EQ(0u, enumerator.GetInfo().dwFileAttributes);
  FilePath path = enumerator.Next();
  EXPECT_EQ(Path(L"a.txt"), path);
  EXPECT_EQ(1u, enumerator.GetInfo().nFileSizeLow);
  // After the last match the walk is over and the info goes back to zero; further Next() calls
  // keep returning the empty path.
  EXPECT_TRUE(enumerator.Next().empty());
  EXPECT_STREQ(L"", enumerator.GetInfo().cFileName);
  EXPECT_TRUE(enumerator.Next().empty());
}

}  // namespace
}  // namespace base
