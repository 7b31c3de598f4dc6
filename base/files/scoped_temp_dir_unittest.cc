/*
 * Tests ScopedTempDir ownership: the folder and its contents, a read-only file included, go when
 * the object is destroyed. Take keeps the folder, Set and CreateUniqueTempDirUnderPath create
 * missing folders, and a second create or Delete is refused.
 */
#include "base/files/scoped_temp_dir.h"

#include <windows.h>

#include "base/files/file_util.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(ScopedTempDirTest, DeletesItsTreeWhenDestroyed) {
  FilePath path;
  {
    ScopedTempDir dir;
    EXPECT_FALSE(dir.IsValid());
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    EXPECT_FALSE(dir.CreateUniqueTempDir());  // Owns one folder already.
    path = dir.GetPath();
    EXPECT_TRUE(DirectoryExists(path));
    const FilePath file = path.Append(L"sub").Append(L"file");
    ASSERT_TRUE(CreateDirectory(file.DirName()));
    ASSERT_EQ(1, WriteFile(file, "x", 1));
    // A read-only file deep in the tree must not stop the destructor's recursive delete.
    ASSERT_TRUE(::SetFileAttributesW(file.value().c_str(),
                                     FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_FALSE(PathExists(path));
}

TEST(ScopedTempDirTest, TakeSetAndUnderPath) {
  ScopedTempDir outer;
  ASSERT_TRUE(outer.CreateUniqueTempDir());

  FilePath taken;
  {
    ScopedTempDir dir;
    // The folder named "b" does not exist yet, so this also checks that it is created.
    ASSERT_TRUE(dir.CreateUniqueTempDirUnderPath(outer.GetPath().Append(L"b")));
    EXPECT_EQ(outer.GetPath().Append(L"b"), dir.GetPath().DirName());
    taken = dir.Take();
    EXPECT_FALSE(dir.IsValid());
  }
  EXPECT_TRUE(DirectoryExists(taken));

  ScopedTempDir a;
  ScopedTempDir b;
  ASSERT_TRUE(a.CreateUniqueTempDir());
  ASSERT_TRUE(b.CreateUniqueTempDir());
  // Two unique folders made one after the other get different paths.
  EXPECT_NE(a.GetPath(), b.GetPath());

  const FilePath set_path = outer.GetPath().Append(L"set").Append(L"deep");
  {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Set(set_path));
    EXPECT_TRUE(DirectoryExists(set_path));
    EXPECT_TRUE(dir.Delete());
    EXPECT_FALSE(dir.IsValid());
    // The first Delete cleared the path, so there is nothing left to delete.
    EXPECT_FALSE(dir.Delete());
  }
  EXPECT_FALSE(PathExists(set_path));
}

}  // namespace
}  // namespace base
