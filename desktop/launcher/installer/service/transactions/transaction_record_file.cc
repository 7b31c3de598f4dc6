/*
 * Performs the record's disk operations: writes at an explicit offset, flushed before they count,
 * cuts to a length, and deletion. It also identifies a process by its id together with its
 * creation time. In the test build, every write, cut and deletion first asks `BytesToWrite` how
 * many bytes to make. That lets the innermost `ScopedTransactionRecordKill` number each one,
 * shorten the numbered one and refuse all later ones.
 */
#include "desktop/launcher/installer/service/transactions/transaction_record_file.h"

#include <algorithm>

#include "base/files/file_util.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

namespace {

#if defined(INSTALLER_TEST_SEAMS)
// The innermost live kill object; each constructor pushes itself and each destructor restores the
// previous one, so they nest.
internal::ScopedTransactionRecordKill* g_kill = nullptr;
#endif

// How many bytes of a write of |size| bytes to make (a cut or a deletion is
// a write of one byte): fewer only once the test build's kill struck.
size_t BytesToWrite(size_t size) {
#if defined(INSTALLER_TEST_SEAMS)
  if (g_kill)
    return g_kill->Write(size);
#endif
  return size;
}

int64_t ProcessStartTime(HANDLE process) {
  FILETIME created = {}, exited = {}, kernel = {}, user = {};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
    return 0;
  // The creation FILETIME as one 64-bit number, high half shifted up by 32; 0 when the times
  // cannot be read.
  return (static_cast<int64_t>(created.dwHighDateTime) << 32) |
         created.dwLowDateTime;
}

}  // namespace

namespace record_file {

DWORD WriteAt(base::File* file,
              int64_t offset,
              const std::string& bytes,
              bool flush,
              DiskWrite kind) {
  const size_t size = BytesToWrite(bytes.size());
  // A kill that keeps nothing of a non-empty write makes no write at all.
  if (size == 0 && !bytes.empty())
    return ERROR_PROCESS_ABORTED;
  // When `taken` is below `size`, the taken bytes are written and then disk full is returned.
  const size_t taken = full_disk::BytesTaken(kind, size);
  // A disk that fills takes part of a write without an error; the write of
  // the rest then fails with the cause.
  for (size_t done = 0; done < taken;) {
    const int64_t at = offset + static_cast<int64_t>(done);
    OVERLAPPED overlapped = {};
    // The offset is passed in the OVERLAPPED structure, split in halves, so the write lands at
    // that position rather than at the file pointer. For example, 0x100000010 gives Offset 0x10
    // and OffsetHigh 1.
    overlapped.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    overlapped.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    if (!::WriteFile(file->GetPlatformFile(), bytes.data() + done,
                     static_cast<DWORD>(taken - done), &written,
                     &overlapped)) {
      return ::GetLastError();
    }
    // A zero-byte write is reported as disk full so the loop cannot spin without progress.
    if (written == 0)
      return ERROR_DISK_FULL;
    done += written;
  }
  if (taken < size)
    return ERROR_DISK_FULL;
  if (flush && !::FlushFileBuffers(file->GetPlatformFile()))
    return ::GetLastError();
  // A kill that kept part of the bytes still writes and flushes them, then reports the abort so
  // the caller treats the write as failed.
  return size < bytes.size() ? ERROR_PROCESS_ABORTED : ERROR_SUCCESS;
}

DWORD CutAt(base::File* file, int64_t length) {
  // A cut counts as a one-byte write: with no byte kept it is not made.
  if (BytesToWrite(1) == 0)
    return ERROR_PROCESS_ABORTED;
  LARGE_INTEGER end = {};
  end.QuadPart = length;
  const HANDLE handle = file->GetPlatformFile();
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(handle) || !::FlushFileBuffers(handle)) {
    return ::GetLastError();
  }
  return ERROR_SUCCESS;
}

bool Delete(const base::FilePath& path) {
  if (BytesToWrite(1) == 0)
    return false;
  // A path already gone counts as deleted.
  return !base::PathExists(path) || base::DeleteFile(path, false);
}

bool Killed() {
#if defined(INSTALLER_TEST_SEAMS)
  return internal::ScopedTransactionRecordKill::Killed();
#else
  return false;
#endif
}

int64_t OwnStartTime() {
#if defined(INSTALLER_TEST_SEAMS)
  // While a kill object lives, records carry start time 0, which `IsProcessAlive` matches only
  // when a process's times cannot be read.
  if (g_kill)
    return 0;
#endif
  return ProcessStartTime(::GetCurrentProcess());
}

// Ids are reused: the start time tells the processes apart.
bool IsProcessAlive(DWORD pid, int64_t started) {
  base::win::ScopedHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.IsValid())
    return false;
  DWORD exit_code = 0;
  // Alive only if the process can be opened, has not exited, and started at exactly `started`.
  return ::GetExitCodeProcess(process.Get(), &exit_code) &&
         exit_code == STILL_ACTIVE && ProcessStartTime(process.Get()) == started;
}

}  // namespace record_file

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

ScopedTransactionRecordKill::ScopedTransactionRecordKill(size_t kill_at,
                                                         size_t bytes_kept)
    : kill_at_(kill_at), bytes_kept_(bytes_kept), previous_(g_kill) {
  g_kill = this;
}

ScopedTransactionRecordKill::~ScopedTransactionRecordKill() {
  g_kill = previous_;
}

// static
bool ScopedTransactionRecordKill::Killed() {
  return g_kill && g_kill->killed_;
}

size_t ScopedTransactionRecordKill::Write(size_t size) {
  if (killed_)
    return 0;
  // Writes are numbered from 1, so `kill_at` 0 only counts. For example, `kill_at` 3 with
  // `bytes_kept` 5: writes 1 and 2 are whole, write 3 of 40 bytes keeps 5, and every later one
  // keeps 0.
  if (++writes_ != kill_at_)
    return size;
  killed_ = true;
  return std::min(size, bytes_kept_);
}

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
