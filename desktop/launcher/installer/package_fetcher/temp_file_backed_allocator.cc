#include "desktop/launcher/installer/package_fetcher/temp_file_backed_allocator.h"

#include <stdlib.h>

#include <vector>

#include "base/files/file_util.h"

namespace brivo {
namespace installer {

namespace {

// See SetFileLength().
const size_t kZeroChunkSize = 64 << 10;

}  // namespace

TempFileBackedAllocator::TempFileBackedAllocator(const base::FilePath& folder) {
  alloc_.vt.Alloc = &TempFileBackedAllocator::AllocThunk;
  alloc_.vt.Free = &TempFileBackedAllocator::FreeThunk;
  alloc_.owner = this;
  if (!base::CreateTemporaryFileInDir(folder, &temp_path_))
    return;
  temp_file_ = base::File(
      temp_path_, base::File::FLAG_CREATE_ALWAYS | base::File::FLAG_READ |
                      base::File::FLAG_WRITE | base::File::FLAG_TEMPORARY |
                      base::File::FLAG_DELETE_ON_CLOSE);
  if (!temp_file_.IsValid())
    base::DeleteFile(temp_path_, false);
}

TempFileBackedAllocator::~TempFileBackedAllocator() {
  CloseMapping();
}

void* TempFileBackedAllocator::AllocThunk(ISzAllocPtr p, size_t size) {
  return reinterpret_cast<const Interface*>(p)->owner->Allocate(size);
}

void TempFileBackedAllocator::FreeThunk(ISzAllocPtr p, void* address) {
  reinterpret_cast<const Interface*>(p)->owner->Free(address);
}

void* TempFileBackedAllocator::Allocate(size_t size) {
  if (size == 0)
    return nullptr;
  if (temp_file_.IsValid() && !mapping_) {
    const HANDLE file = temp_file_.GetPlatformFile();
    if (SetFileLength(file, size)) {
      mapping_ =
          ::CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
      if (mapping_) {
        view_ = ::MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0);
        if (view_)
          return view_;
      }
      CloseMapping();
    }
  }
  return ::malloc(size);
}

// static
bool TempFileBackedAllocator::SetFileLength(HANDLE file, size_t size) {
  // The new end alone may leave a sparse file (it does under Wine on Linux):
  // every first write to a page of the view would then allocate disk space
  // inside a page fault, and a full disk would surface inside the decoder as
  // an in-page error rather than as a failed write here. So the part beyond
  // the old end gets written zeros, in small pieces: pieces written large
  // come back as large page-cache units, and the first write to each page
  // of the view then handles its whole unit. Before that, the valid data
  // length is moved up where the process may (it needs the volume
  // privilege; the zeros cover the range either way): the disk space is
  // then allocated at once rather than promised, which makes the deletion
  // of the written file cheap. Measured for 500 MB under Wine: filling the
  // view took 2-3 s unwritten, 1.9 s after 4 MB writes, 0.05 s after 64 KB
  // writes (0.2 s); closing the file took 0.5-0.6 s, 0.1 s with the valid
  // data length set.
  LARGE_INTEGER length;
  if (!::GetFileSizeEx(file, &length))
    return false;
  LARGE_INTEGER target;
  target.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(file, target, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(file)) {
    return false;
  }
  if (length.QuadPart >= target.QuadPart)
    return true;

  ::SetFileValidData(file, target.QuadPart);
  if (!::SetFilePointerEx(file, length, nullptr, FILE_BEGIN))
    return false;
  const std::vector<char> zeros(kZeroChunkSize);
  for (LONGLONG left = target.QuadPart - length.QuadPart; left > 0;) {
    const DWORD chunk = static_cast<DWORD>(
        left < static_cast<LONGLONG>(zeros.size()) ? left : zeros.size());
    DWORD written = 0;
    if (!::WriteFile(file, zeros.data(), chunk, &written, nullptr) ||
        written != chunk) {
      return false;
    }
    left -= chunk;
  }
  return true;
}

void TempFileBackedAllocator::Free(void* address) {
  if (!address)
    return;
  if (address == view_) {
    CloseMapping();
    return;
  }
  ::free(address);
}

void TempFileBackedAllocator::CloseMapping() {
  if (view_) {
    ::UnmapViewOfFile(view_);
    view_ = nullptr;
  }
  if (mapping_) {
    ::CloseHandle(mapping_);
    mapping_ = nullptr;
  }
}

}  // namespace installer
}  // namespace brivo
