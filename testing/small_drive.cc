#include "testing/small_drive.h"

#include <windows.h>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace brivo {
namespace test {

base::FilePath SmallDriveRoot() {
  const base::FilePath root(
      base::ASCIIToUTF16(base::ToUpperASCII(SMALL_DRIVE_LETTER ":\\")));
  ULARGE_INTEGER total = {};
  // A drive that is there and of the fixture's size (not C: through a
  // stale letter).
  if (!::GetDiskFreeSpaceExW(root.value().c_str(), nullptr, &total, nullptr) ||
      static_cast<int64_t>(total.QuadPart) > 2 * SmallDriveSize()) {
    return base::FilePath();
  }
  return root;
}

int64_t SmallDriveSize() {
  return static_cast<int64_t>(SMALL_DRIVE_KIB) * 1024;
}

}  // namespace test
}  // namespace brivo
