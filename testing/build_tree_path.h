// Test helper: where a test finds the programs and files of the build tree.

#ifndef TESTING_BUILD_TREE_PATH_H_
#define TESTING_BUILD_TREE_PATH_H_

#include <string>

#include "base/files/file_path.h"
#include "base/strings/utf_string_conversions.h"

namespace base {
namespace test {

// The Windows form (Z: + backslashes) of a path of the Linux build tree, as
// CMake passes it to a test.
inline FilePath WinePathFromBuildPath(const std::string& build_path) {
  std::wstring path = UTF8ToWide(build_path);
  for (wchar_t& c : path) {
    if (c == L'/')
      c = L'\\';
  }
  return FilePath(L"Z:" + path);
}

}  // namespace test
}  // namespace base

#endif  // TESTING_BUILD_TREE_PATH_H_
