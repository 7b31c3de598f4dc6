/*
 * Tests ChooseTargetFile's naming in a fresh temporary folder. The base name is cut at the last
 * dot of the file name only. Taken names move the result to the smallest free number in
 * parentheses.
 */
#include "desktop/xp_installer/target_file.h"

#include <windows.h>

#include "desktop/xp_installer/xp_test_support.h"
#include "gtest/gtest.h"

namespace xp_installer {
namespace {

// CREATE_NEW fails on an existing file, so each name is touched only once per test.
void Touch(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ::CloseHandle(file);
}

TEST(TargetFileTest, BaseNameRunsToTheLastDotOfTheFileName) {
  test::ScopedTempFolder temp;
  const std::wstring& t = temp.path();
  EXPECT_EQ(t + L"brivo_setup xp.exe",
            ChooseTargetFile(t, L"C:\\dl\\brivo_setup.exe"));
  // Only the last dot is cut, so "setup.v2" stays whole.
  EXPECT_EQ(t + L"setup.v2 xp.exe", ChooseTargetFile(t, L"C:\\setup.v2.exe"));
  // A dot in a folder name is not an extension.
  EXPECT_EQ(t + L"setup xp.exe", ChooseTargetFile(t, L"C:\\dir.d\\setup"));
}

TEST(TargetFileTest, TakenNamesGetTheSmallestFreeNumber) {
  test::ScopedTempFolder temp;
  const std::wstring& t = temp.path();
  const std::wstring host = L"C:\\dl\\setup.exe";
  Touch(t + L"setup xp.exe");
  EXPECT_EQ(t + L"setup xp (1).exe", ChooseTargetFile(t, host));
  Touch(t + L"setup xp (1).exe");
  // "(3)" being taken does not matter, since the search stops at the first free number, 2.
  Touch(t + L"setup xp (3).exe");
  EXPECT_EQ(t + L"setup xp (2).exe", ChooseTargetFile(t, host));
}

}  // namespace
}  // namespace xp_installer
