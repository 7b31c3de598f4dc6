// The writes of a run that a full disk fails: the copies of its operations,
// the writes of its transaction record, its status log and its clean-up
// batch file. A shipped build makes each of them as asked; the test build
// can make one of them fail as a full disk does (ERROR_DISK_FULL, with part
// of the bytes written), chosen by its kind and its number.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FULL_DISK_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FULL_DISK_H_

#include <windows.h>

#include <stddef.h>

#include <string>

#include "base/files/file_path.h"

namespace brivo {
namespace installer {

enum class DiskWrite {
  kCopy,              // A file copied by an operation.
  kRecordEntry,       // An entry of the transaction record.
  kCommitMarker,      // The record's commit marker.
  kRecoveryProgress,  // A recovery's progress (or its take-over).
  kStatusLog,         // "installation_status.xml".
  kUninstallBatch,    // The uninstall's clean-up batch file "k.bat".
};
constexpr size_t kDiskWriteKinds = 6;

namespace full_disk {

// "error <n>", with the reason for a full disk: how the logs and the run's
// error name a failed write.
std::string DescribeError(DWORD error);

// ::CopyFileW(source, destination, FALSE) with the error it set; in the
// test build the copy that the seam fails keeps the start of the file only.
DWORD CopyFile(const base::FilePath& source,
               const base::FilePath& destination);

// How many of the |size| bytes of a record write of |kind| to make: |size|,
// or in the test build fewer for the write that the seam fails; the writer
// then fails with ERROR_DISK_FULL.
size_t BytesTaken(DiskWrite kind, size_t size);

// For a write of |kind| made in one piece (the status log, the batch
// file): ERROR_SUCCESS, or in the test build ERROR_DISK_FULL for the write
// that the seam fails; the caller then fails as the write would have.
DWORD InjectedError(DiskWrite kind);

}  // namespace full_disk

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// Test seam of the test build only. While one lives (one at a time), the
// writes of each kind are numbered from 1; write |fail_at| of |kind| fails
// as on a full disk, and with |stays_full| every later one of |kind| too.
// 0 only counts.
class ScopedFullDiskForTesting {
 public:
  ScopedFullDiskForTesting(DiskWrite kind,
                           size_t fail_at,
                           bool stays_full = false);
  ScopedFullDiskForTesting(const ScopedFullDiskForTesting&) = delete;
  ScopedFullDiskForTesting& operator=(const ScopedFullDiskForTesting&) =
      delete;
  ~ScopedFullDiskForTesting();

  // The writes of |kind| so far, and whether the chosen one was reached.
  size_t writes(DiskWrite kind) const;
  bool struck() const { return struck_; }

  // For full_disk: numbers a write of |kind|; whether it fails.
  bool Fails(DiskWrite kind);

 private:
  const DiskWrite kind_;
  const size_t fail_at_;
  const bool stays_full_;
  size_t writes_[kDiskWriteKinds] = {};
  bool struck_ = false;
};

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FULL_DISK_H_
