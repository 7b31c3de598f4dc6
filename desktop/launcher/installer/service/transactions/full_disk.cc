/*
 * Wraps the disk writes whose failure the installer must handle, so that test builds can make them
 * look like a full disk. In builds with INSTALLER_TEST_SEAMS, one ScopedFullDiskForTesting at a
 * time registers itself globally; each wrapped write asks it whether to fail, and it counts calls
 * per DiskWrite kind. Without the seams, CopyFile does only the real copy, BytesTaken returns the
 * size given and InjectedError returns success.
 */
#include "desktop/launcher/installer/service/transactions/full_disk.h"

#include <algorithm>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"

namespace brivo {
namespace installer {

namespace {

#if defined(INSTALLER_TEST_SEAMS)
// Set and cleared only by the ScopedFullDiskForTesting constructor and destructor.
internal::ScopedFullDiskForTesting* g_full_disk_for_testing = nullptr;

// Whether the test build fails this write of |kind|.
bool Fails(DiskWrite kind) {
  return g_full_disk_for_testing && g_full_disk_for_testing->Fails(kind);
}

// Keeps the first block of |path|, as Wine's CopyFileW does when the disk
// fills.
void CutShort(const base::FilePath& path) {
  HANDLE file = ::CreateFileW(path.value().c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return;
  LARGE_INTEGER size = {};
  if (::GetFileSizeEx(file, &size)) {
    // Files of 4096 bytes or less keep their full length.
    size.QuadPart = std::min<LONGLONG>(size.QuadPart, 4096);
    ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
  }
  ::CloseHandle(file);
}
#endif

}  // namespace

namespace full_disk {

std::string DescribeError(DWORD error) {
  // Either full-disk code yields text such as error N, the disk is full; any other code gives only
  // error N.
  std::string text = "error " + base::UintToString(error);
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    text += ", the disk is full";
  return text;
}

DWORD CopyFile(const base::FilePath& source,
               const base::FilePath& destination) {
  // FALSE lets the copy overwrite an existing destination.
  if (!::CopyFileW(source.value().c_str(), destination.value().c_str(),
                   FALSE)) {
    return ::GetLastError();
  }
#if defined(INSTALLER_TEST_SEAMS)
  if (Fails(DiskWrite::kCopy)) {
    LOG(WARNING) << "Test: the disk is full while copying " << destination;
    // The copy has already completed, so it is cut short afterwards to leave a partial file, as a
    // real full disk would.
    CutShort(destination);
    return ERROR_DISK_FULL;
  }
#endif
  return ERROR_SUCCESS;
}

size_t BytesTaken(DiskWrite kind, size_t size) {
#if defined(INSTALLER_TEST_SEAMS)
  if (Fails(kind)) {
    LOG(WARNING) << "Test: the disk is full while writing the record";
    // Reports half the bytes as written, for example 100 of 200, to look like a short write.
    return size / 2;
  }
#endif
  return size;
}

DWORD InjectedError(DiskWrite kind) {
#if defined(INSTALLER_TEST_SEAMS)
  if (Fails(kind)) {
    LOG(WARNING) << "Test: the disk is full";
    return ERROR_DISK_FULL;
  }
#endif
  return ERROR_SUCCESS;
}

}  // namespace full_disk

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

ScopedFullDiskForTesting::ScopedFullDiskForTesting(DiskWrite kind,
                                                   size_t fail_at,
                                                   bool stays_full)
    : kind_(kind), fail_at_(fail_at), stays_full_(stays_full) {
  // Only one instance may be active, since the hook is a single global pointer.
  DCHECK(!g_full_disk_for_testing);
  g_full_disk_for_testing = this;
}

ScopedFullDiskForTesting::~ScopedFullDiskForTesting() {
  g_full_disk_for_testing = nullptr;
}

size_t ScopedFullDiskForTesting::writes(DiskWrite kind) const {
  return writes_[static_cast<size_t>(kind)];
}

bool ScopedFullDiskForTesting::Fails(DiskWrite kind) {
  // Every call counts toward its own kind, whether or not that kind is the one set to fail.
  const size_t number = ++writes_[static_cast<size_t>(kind)];
  // Only the watched kind fails, and only at call fail_at_; a fail_at_ of 0 turns failing off.
  // With fail_at_ 2, calls 1, 2 and 3 give false, true, false, or false, true, true when
  // stays_full_ is set.
  if (kind != kind_ || fail_at_ == 0 || number < fail_at_ ||
      (number > fail_at_ && !stays_full_)) {
    return false;
  }
  // Records that the failure has been injected at least once.
  struck_ = true;
  return true;
}

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
