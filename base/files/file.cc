/*
 * Wraps a Windows file handle. It covers opening by path with a set of flags, positioned reads and
 * writes, length, flushing and file information, and the translation of Windows error codes to
 * File errors. Each read and write names its offset through an OVERLAPPED record, so it does not
 * rely on the handle's file pointer, and FinishIo waits out operations left pending on
 * asynchronous handles. Failed opens record an Error in error_details_, other failures leave the
 * Windows code in GetLastError, and trace scopes and histograms observe opens, closes, flush times
 * and unmapped codes.
 */
#include "base/files/file.h"

#include <utility>

#include "base/files/file_tracing.h"
#include "base/metrics/histogram.h"
#include "base/metrics/sparse_histogram.h"

namespace base {

namespace {

// Missing from the mingw headers.
const DWORD kErrorDiskResourcesLost = 314;

void RecordUnknownFileError(DWORD error) {
  // Created once on first use. The sparse histogram counts each unmapped Windows code as its own
  // sample.
  static HistogramBase* const histogram = SparseHistogram::FactoryGet(
      "PlatformFile.UnknownErrors.Windows",
      HistogramBase::kUmaTargetedHistogramFlag);
  histogram->Add(static_cast<HistogramBase::Sample>(error));
}

void RecordFlushTime(DWORD milliseconds) {
  // Buckets run from 1 ms to 10 s in 50 steps, and longer flushes fall into the top bucket.
  static HistogramBase* const histogram = Histogram::FactoryTimeGet(
      "PlatformFile.FlushTime", TimeDelta::FromMilliseconds(1),
      TimeDelta::FromSeconds(10), 50, HistogramBase::kUmaTargetedHistogramFlag);
  histogram->AddTime(TimeDelta::FromMilliseconds(milliseconds));
}

// The OVERLAPPED record that places a read or write at |offset|.
OVERLAPPED OverlappedAt(int64_t offset) {
  OVERLAPPED overlapped = {};
  // Splits the 64-bit offset into two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  overlapped.OffsetHigh =
      static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return overlapped;
}

// Finishes a ReadFile or WriteFile through |overlapped| whose result was |ok|.
// A handle opened for asynchronous I/O may leave the operation pending; the
// record lives on the caller's stack, so wait here until it is done.
bool FinishIo(HANDLE file, BOOL ok, OVERLAPPED* overlapped, DWORD* bytes) {
  if (ok)
    return true;
  // Any other failure is final. Only a pending operation is waited for, and the final TRUE blocks
  // until it completes.
  if (::GetLastError() != ERROR_IO_PENDING)
    return false;
  return ::GetOverlappedResult(file, overlapped, bytes, TRUE) != FALSE;
}

}  // namespace

// A default File holds no handle and reports FILE_ERROR_FAILED until it is opened.
File::File()
    : error_details_(FILE_ERROR_FAILED), created_(false), async_(false) {}

File::File(const FilePath& path, uint32_t flags)
    : error_details_(FILE_OK), created_(false), async_(false) {
  Initialize(path, flags);
}

// Takes over |handle|, which is closed when the File is closed or destroyed.
File::File(HANDLE handle)
    : file_(handle), error_details_(FILE_OK), created_(false), async_(false) {}

File::File(Error error_details)
    : error_details_(error_details), created_(false), async_(false) {}

// TakePlatformFile empties |other|'s handle, so only this object closes it.
File::File(File&& other)
    : file_(other.TakePlatformFile()),
      tracing_path_(other.tracing_path_),
      error_details_(other.error_details_),
      created_(other.created_),
      async_(other.async_) {}

File& File::operator=(File&& other) {
  if (this != &other) {
    // The current handle is closed before the new one is taken over. The self-assignment check
    // keeps this object from closing the handle it is about to take.
    Close();
    SetPlatformFile(other.TakePlatformFile());
    tracing_path_ = other.tracing_path_;
    error_details_ = other.error_details_;
    created_ = other.created_;
    async_ = other.async_;
  }
  return *this;
}

File::~File() {
  Close();
}

void File::Initialize(const FilePath& path, uint32_t flags) {
  FileTracing::ScopedTrace trace(this, "File::Initialize", 0);
  // A path with a parent reference is refused with FILE_ERROR_ACCESS_DENIED and never reaches
  // CreateFileW.
  if (path.ReferencesParent()) {
    // Like any other failed open, leaves no earlier file open behind.
    Close();
    created_ = false;
    error_details_ = FILE_ERROR_ACCESS_DENIED;
    return;
  }
  tracing_path_ = path;
  DoInitialize(path, flags);
}

void File::DoInitialize(const FilePath& path, uint32_t flags) {
  Close();
  created_ = false;

  DWORD disposition = 0;
  // The first matching flag in this order wins. FLAG_OPEN | FLAG_CREATE gives CREATE_NEW, and
  // FLAG_OPEN_TRUNCATED takes precedence over all the others.
  if (flags & FLAG_OPEN_TRUNCATED)
    disposition = TRUNCATE_EXISTING;
  else if (flags & FLAG_CREATE_ALWAYS)
    disposition = CREATE_ALWAYS;
  else if (flags & FLAG_OPEN_ALWAYS)
    disposition = OPEN_ALWAYS;
  else if (flags & FLAG_CREATE)
    disposition = CREATE_NEW;
  else if (flags & FLAG_OPEN)
    disposition = OPEN_EXISTING;
  if (!disposition) {
    // A caller error: no disposition chosen.
    error_details_ = FILE_ERROR_FAILED;
    return;
  }

  DWORD access = 0;
  // FLAG_APPEND assigns rather than adds, so when FLAG_WRITE is also set the write access is
  // FILE_APPEND_DATA alone. The later flags add to whichever access was chosen.
  if (flags & FLAG_WRITE)
    access = GENERIC_WRITE;
  if (flags & FLAG_APPEND)
    access = FILE_APPEND_DATA;
  if (flags & FLAG_READ)
    access |= GENERIC_READ;
  if (flags & FLAG_WRITE_ATTRIBUTES)
    access |= FILE_WRITE_ATTRIBUTES;
  if (flags & FLAG_EXECUTE)
    access |= GENERIC_EXECUTE;

  // Others may read and write the file unless an exclusive flag removes that sharing, and deletion
  // is shared only on request.
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (flags & FLAG_EXCLUSIVE_READ)
    sharing &= ~FILE_SHARE_READ;
  if (flags & FLAG_EXCLUSIVE_WRITE)
    sharing &= ~FILE_SHARE_WRITE;
  if (flags & FLAG_SHARE_DELETE)
    sharing |= FILE_SHARE_DELETE;

  DWORD create_flags = 0;
  if (flags & FLAG_ASYNC)
    create_flags |= FILE_FLAG_OVERLAPPED;
  if (flags & FLAG_TEMPORARY)
    create_flags |= FILE_ATTRIBUTE_TEMPORARY;
  if (flags & FLAG_HIDDEN)
    create_flags |= FILE_ATTRIBUTE_HIDDEN;
  if (flags & FLAG_DELETE_ON_CLOSE)
    create_flags |= FILE_FLAG_DELETE_ON_CLOSE;
  if (flags & FLAG_BACKUP_SEMANTICS)
    create_flags |= FILE_FLAG_BACKUP_SEMANTICS;
  if (flags & FLAG_SEQUENTIAL_SCAN)
    create_flags |= FILE_FLAG_SEQUENTIAL_SCAN;

  HANDLE handle = ::CreateFileW(path.value().c_str(), access, sharing, nullptr,
                                disposition, create_flags, nullptr);
  // Read at once, before the calls below can change it, and restored on both paths so the caller
  // sees CreateFileW's own code.
  const DWORD last_error = ::GetLastError();
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    error_details_ = OSErrorToFileError(last_error);
    ::SetLastError(last_error);
    return;
  }
  SetPlatformFile(handle);

  // OPEN_ALWAYS reports ERROR_ALREADY_EXISTS when it opened an existing file, so any other code
  // means it created one. TRUNCATE_EXISTING and OPEN_EXISTING leave created_ false.
  if (disposition == CREATE_ALWAYS || disposition == CREATE_NEW)
    created_ = true;
  else if (disposition == OPEN_ALWAYS)
    created_ = last_error != ERROR_ALREADY_EXISTS;
  async_ = (flags & FLAG_ASYNC) != 0;
  error_details_ = FILE_OK;
  FileTracing::OnFileOpened(this);
  ::SetLastError(last_error);
}

bool File::IsValid() const {
  return file_.IsValid();
}

HANDLE File::GetPlatformFile() const {
  return file_.Get();
}

HANDLE File::TakePlatformFile() {
  return file_.Take();
}

void File::SetPlatformFile(HANDLE file) {
  file_.Set(file);
}

void File::Close() {
  // A File without a valid handle does nothing and traces nothing here, so Close can be called
  // before every reopen and on destruction.
  if (!file_.IsValid())
    return;
  FileTracing::ScopedTrace trace(this, "File::Close", 0);
  FileTracing::OnFileClosed(this);
  file_.Close();
}

int File::Read(int64_t offset, char* data, int size) {
  FileTracing::ScopedTrace trace(this, "File::Read", size);
  if (!IsValid() || size < 0 || offset < 0)
    return -1;
  OVERLAPPED overlapped = OverlappedAt(offset);
  DWORD bytes_read = 0;
  const BOOL ok = ::ReadFile(file_.Get(), data, static_cast<DWORD>(size),
                             &bytes_read, &overlapped);
  if (FinishIo(file_.Get(), ok, &overlapped, &bytes_read))
    return static_cast<int>(bytes_read);
  // A read that starts at or past the end fails with ERROR_HANDLE_EOF, which is reported as 0
  // bytes rather than an error.
  if (::GetLastError() == ERROR_HANDLE_EOF)
    return 0;
  return -1;
}

int File::Write(int64_t offset, const char* data, int size) {
  FileTracing::ScopedTrace trace(this, "File::Write", size);
  if (!IsValid() || size < 0 || offset < 0)
    return -1;
  // A disk that fills takes part of a write without an error; the write of
  // the rest then fails with the cause (ERROR_DISK_FULL), which the caller
  // finds in GetLastError beside the short count.
  int written = 0;
  // For example, in a write of 100 bytes where the disk takes 60, the second pass fails and 60 is
  // returned. Only a failure before any byte was written gives -1.
  while (written < size) {
    OVERLAPPED overlapped = OverlappedAt(offset + written);
    DWORD bytes_written = 0;
    const BOOL ok =
        ::WriteFile(file_.Get(), data + written,
                    static_cast<DWORD>(size - written), &bytes_written,
                    &overlapped);
    if (!FinishIo(file_.Get(), ok, &overlapped, &bytes_written))
      return written > 0 ? written : -1;
    // A call that succeeds but writes nothing ends the loop, which would otherwise repeat forever,
    // and the short count is returned.
    if (bytes_written == 0)
      break;
    written += static_cast<int>(bytes_written);
  }
  return written;
}

int64_t File::GetLength() {
  FileTracing::ScopedTrace trace(this, "File::GetLength", 0);
  LARGE_INTEGER size;
  if (!IsValid() || !::GetFileSizeEx(file_.Get(), &size))
    return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool File::SetLength(int64_t length) {
  FileTracing::ScopedTrace trace(this, "File::SetLength", length);
  if (!IsValid() || length < 0)
    return false;

  LARGE_INTEGER zero = {};
  LARGE_INTEGER file_pointer;
  // The current file pointer is saved first, because SetEndOfFile cuts the file at the pointer and
  // the caller's position must survive.
  if (!::SetFilePointerEx(file_.Get(), zero, &file_pointer, FILE_CURRENT))
    return false;

  LARGE_INTEGER length_li;
  length_li.QuadPart = length;
  if (!::SetFilePointerEx(file_.Get(), length_li, nullptr, FILE_BEGIN))
    return false;

  // Seek back even when SetEndOfFile fails.
  const bool result = ::SetEndOfFile(file_.Get()) != FALSE;
  // Kept so that a failed SetEndOfFile is still reported by GetLastError after the seek back.
  const DWORD last_error = ::GetLastError();
  if (!::SetFilePointerEx(file_.Get(), file_pointer, nullptr, FILE_BEGIN))
    return false;
  ::SetLastError(last_error);
  return result;
}

bool File::Flush() {
  FileTracing::ScopedTrace trace(this, "File::Flush", 0);
  if (!IsValid())
    return false;
  // GetTickCount wraps, but the unsigned DWORD difference stays correct across one wrap.
  const DWORD start = ::GetTickCount();
  const bool result = ::FlushFileBuffers(file_.Get()) != FALSE;
  RecordFlushTime(::GetTickCount() - start);
  return result;
}

bool File::GetInfo(Info* info) {
  FileTracing::ScopedTrace trace(this, "File::GetInfo", 0);
  if (!IsValid())
    return false;
  BY_HANDLE_FILE_INFORMATION file_info;
  if (!::GetFileInformationByHandle(file_.Get(), &file_info))
    return false;
  info->FromFileData(file_info);
  return true;
}

// static
File::Error File::OSErrorToFileError(DWORD last_error) {
  // Codes not listed become FILE_ERROR_FAILED and are counted in the unknown-errors histogram.
  switch (last_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FILE_ERROR_NOT_FOUND;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FILE_ERROR_TOO_MANY_OPENED;
    case ERROR_ACCESS_DENIED:
      return FILE_ERROR_ACCESS_DENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return FILE_ERROR_NO_MEMORY;
    case ERROR_NOT_READY:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_IO_DEVICE:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
      return FILE_ERROR_IO;
    case ERROR_SHARING_VIOLATION:
      return FILE_ERROR_IN_USE;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kErrorDiskResourcesLost:
      return FILE_ERROR_NO_SPACE;
    case ERROR_FILE_EXISTS:
      return FILE_ERROR_EXISTS;
    case ERROR_USER_MAPPED_FILE:
      return FILE_ERROR_INVALID_OPERATION;
    default:
      RecordUnknownFileError(last_error);
      return FILE_ERROR_FAILED;
  }
}

// static
File::Error File::GetLastFileError() {
  return OSErrorToFileError(::GetLastError());
}

// static
std::string File::ErrorToString(Error error) {
  // Each listed Error maps to the name of its own enumerator.
  switch (error) {
    case FILE_OK:
      return "FILE_OK";
    case FILE_ERROR_FAILED:
      return "FILE_ERROR_FAILED";
    case FILE_ERROR_IN_USE:
      return "FILE_ERROR_IN_USE";
    case FILE_ERROR_EXISTS:
      return "FILE_ERROR_EXISTS";
    case FILE_ERROR_NOT_FOUND:
      return "FILE_ERROR_NOT_FOUND";
    case FILE_ERROR_ACCESS_DENIED:
      return "FILE_ERROR_ACCESS_DENIED";
    case FILE_ERROR_TOO_MANY_OPENED:
      return "FILE_ERROR_TOO_MANY_OPENED";
    case FILE_ERROR_NO_MEMORY:
      return "FILE_ERROR_NO_MEMORY";
    case FILE_ERROR_NO_SPACE:
      return "FILE_ERROR_NO_SPACE";
    case FILE_ERROR_NOT_A_DIRECTORY:
      return "FILE_ERROR_NOT_A_DIRECTORY";
    case FILE_ERROR_INVALID_OPERATION:
      return "FILE_ERROR_INVALID_OPERATION";
    case FILE_ERROR_IO:
      return "FILE_ERROR_IO";
  }
  return "";
}

}  // namespace base
