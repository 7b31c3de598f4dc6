// Test helper: the small drive that the CTest fixture "small_drive"
// (test_fixtures/small_drive) makes in the test prefix, a file system of its
// own that fills up as a user's full disk does. Making it needs the
// machine's administrator: where it is missing, its tests skip (their seam
// forms run everywhere). An entry whose tests use it requires the fixture
// and holds the resource lock of the same name.

#ifndef TESTING_SMALL_DRIVE_H_
#define TESTING_SMALL_DRIVE_H_

#include <stdint.h>

#include "base/files/file_path.h"

namespace brivo {
namespace test {

// The drive's root ("K:\"), or empty when the drive is missing.
base::FilePath SmallDriveRoot();

// Its size in bytes.
int64_t SmallDriveSize();

}  // namespace test
}  // namespace brivo

#endif  // TESTING_SMALL_DRIVE_H_
