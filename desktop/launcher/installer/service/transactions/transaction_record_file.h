// The transaction record's file on the disk, shared by its writer and its
// recovery: writes that are flushed before they count, the identity of the
// process that a record names, and the test build's seam that stops a
// process at one of these writes as if it were killed there.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_FILE_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_FILE_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/files/file.h"
#include "base/files/file_path.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"

namespace brivo {
namespace installer {
namespace record_file {

// Writes |bytes| (a write of |kind|) at |offset| of |file|, flushed to the
// disk when |flush|. ERROR_SUCCESS, or the Windows error of the call that
// failed, read right after it.
DWORD WriteAt(base::File* file,
              int64_t offset,
              const std::string& bytes,
              bool flush,
              DiskWrite kind);

// Cuts |file| back to its first |length| bytes, flushed to the disk; the
// error as WriteAt gives it.
DWORD CutAt(base::File* file, int64_t length);

// Deletes the record at |path|; true when it is gone.
bool Delete(const base::FilePath& path);

// Whether the test build's kill struck: the process stops rolling back.
bool Killed();

// The start time of this process as records name it, and whether process
// |pid| that started at |started| still runs.
int64_t OwnStartTime();
bool IsProcessAlive(DWORD pid, int64_t started);

}  // namespace record_file

namespace internal {

#if defined(INSTALLER_TEST_SEAMS)
// Test seam of the test build only. While one lives, the records this
// process writes name a process that is gone, and its writes to records are
// numbered from 1 (every append, cut and deletion); write |kill_at| writes
// only its first |bytes_kept| bytes (a cut or a deletion is made when one
// is kept), and from then on the process writes nothing more to any
// record, and stops rolling back, as if killed there. 0 only counts.
class ScopedTransactionRecordKill {
 public:
  ScopedTransactionRecordKill(size_t kill_at, size_t bytes_kept);
  ScopedTransactionRecordKill(const ScopedTransactionRecordKill&) = delete;
  ScopedTransactionRecordKill& operator=(const ScopedTransactionRecordKill&) =
      delete;
  ~ScopedTransactionRecordKill();

  size_t writes() const { return writes_; }
  bool killed() const { return killed_; }
  // Whether one kills the process now.
  static bool Killed();

  // For the record: how many bytes of a write of |size| bytes to make;
  // less than |size| when killed.
  size_t Write(size_t size);

 private:
  size_t kill_at_;
  size_t bytes_kept_;
  size_t writes_ = 0;
  bool killed_ = false;
  ScopedTransactionRecordKill* previous_;
};
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace internal
}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_FILE_H_
