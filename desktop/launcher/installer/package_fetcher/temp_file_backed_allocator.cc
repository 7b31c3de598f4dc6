#include "desktop/launcher/installer/package_fetcher/temp_file_backed_allocator.h"

#include <stdlib.h>

#include "base/files/file_util.h"

namespace brivo {
namespace installer {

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
    LARGE_INTEGER length;
    length.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFilePointerEx(file, length, nullptr, FILE_BEGIN) &&
        ::SetEndOfFile(file)) {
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
