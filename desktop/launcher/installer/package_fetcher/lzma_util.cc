/*
 * Extracts a 7z archive to disk with the LZMA SDK decoder. OpenArchive keeps a Windows handle in
 * archive_. UnPackArchive rewinds that handle, wraps it in HandleInStream and a look-ahead buffer,
 * opens the archive database and checks every entry name before the first file is written. Entries
 * are then extracted in index order, reporting progress to the delegate, creating folders through
 * the created_folders_ cache and stamping files with their stored modification time. The first
 * error stops the loop and becomes the result.
 */
#include "desktop/launcher/installer/package_fetcher/lzma_util.h"

#include <stdlib.h>

#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/package_fetcher/temp_file_backed_allocator.h"
#include "desktop/launcher/installer/service/utils.h"

extern "C" {
#include "lzma_sdk/7z.h"
#include "lzma_sdk/7zAlloc.h"
#include "lzma_sdk/7zCrc.h"
}

namespace brivo {
namespace installer {

namespace {

const size_t kInputBufferSize = 1 << 16;

// The decoder's input: a seekable stream over the archive's handle.
struct HandleInStream {
  ISeekInStream vt;  // First member: the callbacks cast back to this.
  HANDLE handle;
};

// Fills the request with as many ReadFile calls as needed, since one call may return fewer bytes
// than the decoder asked for.
SRes HandleRead(ISeekInStreamPtr p, void* buf, size_t* size) {
  const HandleInStream* stream = reinterpret_cast<const HandleInStream*>(p);
  size_t total = 0;
  char* out = static_cast<char*>(buf);
  while (total < *size) {
    const size_t left = *size - total;
    // Each call is capped at 0x10000000 bytes so the count fits the DWORD that ReadFile takes.
    const DWORD chunk =
        left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    DWORD read = 0;
    // On failure *size reports the bytes read so far.
    if (!::ReadFile(stream->handle, out + total, chunk, &read, nullptr)) {
      *size = total;
      return SZ_ERROR_READ;
    }
    if (read == 0)
      break;  // End of file: the decoder sees the short count.
    total += read;
  }
  *size = total;
  return SZ_OK;
}

SRes HandleSeek(ISeekInStreamPtr p, Int64* pos, ESzSeek origin) {
  const HandleInStream* stream = reinterpret_cast<const HandleInStream*>(p);
  DWORD method;
  switch (origin) {
    case SZ_SEEK_SET:
      method = FILE_BEGIN;
      break;
    case SZ_SEEK_CUR:
      method = FILE_CURRENT;
      break;
    case SZ_SEEK_END:
      method = FILE_END;
      break;
    default:
      return SZ_ERROR_PARAM;
  }
  // SetFilePointer takes the offset as a low LONG plus a high LONG and returns the new position
  // the same way; both halves are joined again below.
  LONG high = static_cast<LONG>(*pos >> 32);
  ::SetLastError(NO_ERROR);
  // The last error is cleared first because INVALID_SET_FILE_POINTER is also a valid low half;
  // only an error set by this call counts as failure.
  const DWORD low = ::SetFilePointer(stream->handle, static_cast<LONG>(*pos),
                                     &high, method);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
    return SZ_ERROR_READ;
  *pos = (static_cast<Int64>(high) << 32) | low;
  return SZ_OK;
}

// The tables that the per-entry lookups below read without checking them.
// The decoder builds them with every entry list it reads; only the names
// table is optional in the format, so a hostile header can leave it out.
bool HasEntryTables(const CSzArEx& db) {
  return db.NumFiles == 0 || (db.UnpackPositions && db.FileToFolder &&
                              db.FolderToFile && db.IsDirs);
}

// The entry's name with backslash separators; empty when the archive
// stores no names.
base::string16 GetEntryName(const CSzArEx& db, UInt32 index) {
  base::string16 name;
  // Archives without a names table give an empty name, which UnPackArchive treats as an error.
  if (!db.FileNameOffsets || !db.FileNames)
    return name;
  // A null buffer asks only for the length; the buffer gets one extra zero so it is terminated
  // either way.
  const size_t length = SzArEx_GetFileNameUtf16(&db, index, nullptr);
  std::vector<UInt16> buffer(length + 1, 0);
  SzArEx_GetFileNameUtf16(&db, index, buffer.data());
  // Stops at the first zero so any terminator counted in length stays out of the name; '/' becomes
  // '\' so the name uses the separator IsSafeEntryName expects.
  for (size_t i = 0; i < length && buffer[i]; ++i)
    name.push_back(buffer[i] == L'/' ? L'\\' : static_cast<wchar_t>(buffer[i]));
  return name;
}

}  // namespace

LzmaUtil::LzmaUtil(ExtractionProgressDelegate* delegate)
    : delegate_(delegate) {}

LzmaUtil::~LzmaUtil() {
  CloseArchive();
}

void LzmaUtil::CloseArchive() {
  if (archive_ != INVALID_HANDLE_VALUE) {
    ::CloseHandle(archive_);
    archive_ = INVALID_HANDLE_VALUE;
  }
}

DWORD LzmaUtil::OpenArchive(const base::string16& path) {
  // Closing first lets OpenArchive be called again without leaking the earlier handle.
  CloseArchive();
  // FILE_SHARE_READ lets others read the archive but not write it while it is open.
  archive_ = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (archive_ == INVALID_HANDLE_VALUE)
    return ::GetLastError();
  return 0;
}

// static
bool LzmaUtil::IsSafeEntryName(const base::string16& name) {
  return IsSafeRelativePath(name);
}

DWORD LzmaUtil::CreateFolder(const base::string16& folder) {
  // Folders created in this run are remembered, so after the first file the parent of each further
  // file costs one set lookup.
  if (created_folders_.count(folder))
    return 0;
  if (!base::CreateDirectory(base::FilePath(folder))) {
    DWORD error = ::GetLastError();
    // A zero error would read as success to the caller, so it is replaced by ERROR_CANNOT_MAKE.
    if (error == 0)
      error = ERROR_CANNOT_MAKE;
    LOG(ERROR) << "Error returned by CreateDirectory: " << error;
    return error;
  }
  created_folders_.insert(folder);
  return 0;
}

DWORD LzmaUtil::UnPackArchive(const base::string16& folder) {
  if (archive_ == INVALID_HANDLE_VALUE)
    return kDecoderError;
  // The cache holds for one extraction only; a folder removed between runs must be created again.
  created_folders_.clear();
  // Rewinds in case an earlier extraction left the handle elsewhere.
  if (::SetFilePointer(archive_, 0, nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER) {
    return kDecoderError;
  }

  HandleInStream in_stream;
  in_stream.vt.Read = &HandleRead;
  in_stream.vt.Seek = &HandleSeek;
  in_stream.handle = archive_;

  // The decoder reads through this 64 KiB look-ahead buffer instead of calling HandleRead for each
  // small read.
  std::vector<Byte> look_buffer(kInputBufferSize);
  CLookToRead2 look_stream;
  LookToRead2_CreateVTable(&look_stream, False);
  look_stream.realStream = &in_stream.vt;
  look_stream.buf = look_buffer.data();
  look_stream.bufSize = look_buffer.size();
  LookToRead2_INIT(&look_stream);

  const ISzAlloc main_alloc = {SzAlloc, SzFree};
  const ISzAlloc temp_alloc = {SzAllocTemp, SzFreeTemp};

  // The CRC table must exist before SzArEx_Open checks the archive's checksums.
  CrcGenerateTable();
  CSzArEx db;
  SzArEx_Init(&db);
  SRes res = SzArEx_Open(&db, &look_stream.vt, &main_alloc, &temp_alloc);
  // An archive the decoder accepts can still lack the tables that later lookups read unchecked, so
  // it is rejected here.
  if (res == SZ_OK && !HasEntryTables(db))
    res = SZ_ERROR_ARCHIVE;
  if (res != SZ_OK) {
    LOG(ERROR) << "Error returned by SzArchiveOpen: " << res;
    SzArEx_Free(&db, &main_alloc);
    return kDecoderError;
  }

  base::string16 root = folder;
  while (!root.empty() && (root.back() == L'\\' || root.back() == L'/'))
    root.pop_back();

  // Entry names, checked before anything is written.
  std::vector<base::string16> names(db.NumFiles);
  DWORD result = 0;
  // Stops at the first empty or unsafe name; a nonzero result also skips the extraction loop, so
  // nothing is written.
  for (UInt32 i = 0; i < db.NumFiles && result == 0; ++i) {
    const base::string16& name = names[i] = GetEntryName(db, i);
    if (name.empty()) {
      LOG(ERROR) << "Couldn't get file name";
      result = kDecoderError;
    } else if (!IsSafeEntryName(name)) {
      LOG(ERROR) << "Refusing archive entry outside the target folder: "
                 << base::UTF16ToUTF8(name);
      result = kUnsafeEntryName;
    }
  }

  TempFileBackedAllocator buffer_alloc((base::FilePath(root)));
  if (delegate_)
    delegate_->SetTotalProgress(static_cast<int>(db.NumFiles));

  // block_index, out_buffer and out_buffer_size carry over between SzArEx_Extract calls so entries
  // that share a decoded block reuse it; the buffer is freed once after the loop with the
  // allocator that made it.
  UInt32 block_index = 0xFFFFFFFF;
  Byte* out_buffer = nullptr;
  size_t out_buffer_size = 0;
  for (UInt32 i = 0; i < db.NumFiles && result == 0; ++i) {
    if (delegate_)
      delegate_->SetCurrentProgress(static_cast<int>(i));
    size_t offset = 0;
    size_t size = 0;
    res = SzArEx_Extract(&db, &look_stream.vt, i, &block_index, &out_buffer,
                         &out_buffer_size, &offset, &size, buffer_alloc.alloc(),
                         &temp_alloc);
    if (res != SZ_OK) {
      LOG(ERROR) << "Error returned by SzExtract: " << res;
      result = kDecoderError;
      break;
    }
    const base::string16 path = root + L"\\" + names[i];
    // For a directory, a failure from CreateFolder ends the loop through its condition.
    if (SzArEx_IsDir(&db, i)) {
      result = CreateFolder(path);
      continue;
    }
    // path always holds the separator added after root, so rfind finds one. Example:
    // C:\out\bin\a.dll gives the parent C:\out\bin.
    const size_t separator = path.rfind(L'\\');
    result = CreateFolder(path.substr(0, separator));
    if (result != 0)
      break;

    // CREATE_ALWAYS replaces a file of the same name already in the folder.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      result = ::GetLastError();
      LOG(ERROR) << "Error returned by CreateFile: " << result;
      break;
    }
    static const Byte kNothing = 0;
    // An empty entry may come with no buffer; pointing at a byte still gives WriteFile a valid
    // address for a zero-byte write.
    const Byte* data = out_buffer ? out_buffer + offset : &kNothing;
    DWORD written = 0;
    if (!::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) ||
        written != size) {
      result = ::GetLastError();
      // A short write with no error set still needs a nonzero result, so ERROR_WRITE_FAULT is
      // used.
      if (result == 0)
        result = ERROR_WRITE_FAULT;
      LOG(ERROR) << "Error returned by WriteFile: " << result;
    } else if (db.MTime.Vals && SzBitWithVals_Check(&db.MTime, i)) {
      FILETIME time;
      time.dwLowDateTime = db.MTime.Vals[i].Low;
      time.dwHighDateTime = db.MTime.Vals[i].High;
      if (!::SetFileTime(file, nullptr, nullptr, &time)) {
        result = ::GetLastError();
        LOG(ERROR) << "Error returned by SetFileTime: " << result;
      }
    }
    // The handle is closed on every path, but a close error is kept only when nothing failed
    // earlier, so the first error is reported.
    if (!::CloseHandle(file) && result == 0) {
      result = ::GetLastError();
      LOG(ERROR) << "Error returned by CloseHandle: " << result;
    }
  }

  ISzAlloc_Free(buffer_alloc.alloc(), out_buffer);
  SzArEx_Free(&db, &main_alloc);
  return result;
}

}  // namespace installer
}  // namespace brivo
