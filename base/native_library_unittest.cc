/*
 * Tests loading against a test DLL that needs a second DLL, with both copied into a private folder
 * while the current directory points elsewhere. The tests check that the dependency is found
 * through the library's own folder and that the current directory is restored. They also check
 * that exports resolve, that missing exports give null, that load failures report their error
 * code, and that ScopedNativeLibrary unloads on destruction.
 */
#include "base/native_library.h"

#include <windows.h>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/process/process_test_util.h"
#include "gtest/gtest.h"

namespace base {
namespace {

typedef int (*ValueFunction)();

// The test library and the library it needs, copied into a folder of their
// own, away from every folder the loader searches.
class NativeLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    const FilePath folder = temp_dir_.GetPath().Append(L"lib folder");
    ASSERT_TRUE(CreateDirectory(folder));
    library_path_ = folder.Append(L"process_child_library.dll");
    ASSERT_TRUE(CopyFile(
        test::WinePathFromBuildPath(PROCESS_CHILD_LIBRARY_PATH), library_path_));
    ASSERT_TRUE(CopyFile(
        test::WinePathFromBuildPath(PROCESS_CHILD_DEPENDENCY_PATH),
        folder.Append(L"process_child_dependency.dll")));

    ASSERT_TRUE(GetCurrentDirectory(&saved_current_directory_));
    other_directory_ = temp_dir_.GetPath().Append(L"elsewhere");
    ASSERT_TRUE(CreateDirectory(other_directory_));
    // The dependency can then be found only if the load switches to the library's folder.
    ASSERT_TRUE(SetCurrentDirectory(other_directory_));
  }

  // Puts the process directory back so later tests start where they expect.
  void TearDown() override { SetCurrentDirectory(saved_current_directory_); }

  FilePath CurrentDirectory() {
    FilePath current;
    EXPECT_TRUE(GetCurrentDirectory(&current));
    return current;
  }

  ScopedTempDir temp_dir_;
  FilePath library_path_;
  FilePath saved_current_directory_;
  FilePath other_directory_;
};

TEST_F(NativeLibraryTest, LoadsWithLibrariesBesideIt) {
  NativeLibraryLoadError error;
  NativeLibrary library = LoadNativeLibrary(library_path_, &error);
  ASSERT_TRUE(library) << error.ToString();
  EXPECT_EQ(0u, error.code);
  // The switch to the library's folder lasted only for the load.
  EXPECT_EQ(other_directory_, CurrentDirectory());

  ValueFunction value = reinterpret_cast<ValueFunction>(
      GetFunctionPointerFromNativeLibrary(library, "ProcessChildLibraryValue"));
  ASSERT_TRUE(value);
  EXPECT_EQ(42, value());
  EXPECT_FALSE(GetFunctionPointerFromNativeLibrary(library, "NoSuchExport"));
  UnloadNativeLibrary(library);
  // After unloading, no module with that path remains in the process.
  EXPECT_FALSE(::GetModuleHandleW(library_path_.value().c_str()));
}

TEST_F(NativeLibraryTest, MissingLibraryGivesTheError) {
  for (const FilePath& path :
       {temp_dir_.GetPath().Append(L"missing.dll"),
        FilePath(L"brivo_no_such_library.dll")}) {
    SCOPED_TRACE(path.AsUTF8Unsafe());
    NativeLibraryLoadError error;
    EXPECT_FALSE(LoadNativeLibrary(path, &error));
    // Both fail with ERROR_MOD_NOT_FOUND, which ToString prints as 126.
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), error.code);
    EXPECT_EQ("126", error.ToString());
    EXPECT_EQ(other_directory_, CurrentDirectory());
    // A null error pointer is accepted.
    EXPECT_FALSE(LoadNativeLibrary(path, nullptr));
  }
}

TEST_F(NativeLibraryTest, ScopedNativeLibraryUnloads) {
  {
    ScopedNativeLibrary library(library_path_);
    ASSERT_TRUE(library.is_valid());
    ValueFunction value = reinterpret_cast<ValueFunction>(
        library.GetFunctionPointer("ProcessChildLibraryValue"));
    ASSERT_TRUE(value);
    EXPECT_EQ(42, value());
    EXPECT_FALSE(library.GetFunctionPointer("NoSuchExport"));
  }
  // Leaving the scope freed the module.
  EXPECT_FALSE(::GetModuleHandleW(library_path_.value().c_str()));

  ScopedNativeLibrary empty;
  EXPECT_FALSE(empty.is_valid());
  // An empty wrapper answers null without calling GetProcAddress.
  EXPECT_FALSE(empty.GetFunctionPointer("ProcessChildLibraryValue"));
}

}  // namespace
}  // namespace base
