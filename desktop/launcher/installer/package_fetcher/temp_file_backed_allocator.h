#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_TEMP_FILE_BACKED_ALLOCATOR_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_TEMP_FILE_BACKED_ALLOCATOR_H_

#include <windows.h>

#include <stddef.h>

#include "base/files/file.h"
#include "base/files/file_path.h"

extern "C" {
#include "lzma_sdk/7zTypes.h"
}

namespace brivo {
namespace installer {

// The 7z decoder's allocator for its output buffer. The buffer lives in a
// mapping of a delete-on-close temporary file in the given folder, so a large
// solid block needs no committed heap; when the file or the mapping cannot
// be made, blocks come from the heap instead. At most one mapping at a time.
class TempFileBackedAllocator {
 public:
  explicit TempFileBackedAllocator(const base::FilePath& folder);
  ~TempFileBackedAllocator();

  TempFileBackedAllocator(const TempFileBackedAllocator&) = delete;
  TempFileBackedAllocator& operator=(const TempFileBackedAllocator&) = delete;

  // The interface handed to the decoder.
  ISzAllocPtr alloc() const { return &alloc_.vt; }

  void* Allocate(size_t size);
  void Free(void* address);

  // True while a block lives in the file mapping.
  bool HasMapping() const { return view_ != nullptr; }

 private:
  static void* AllocThunk(ISzAllocPtr p, size_t size);
  static void FreeThunk(ISzAllocPtr p, void* address);

  // Makes |file| |size| bytes long, all of them written. False on failure.
  static bool SetFileLength(HANDLE file, size_t size);
  void CloseMapping();

  // The decoder's interface and the way back to this object.
  struct Interface {
    ISzAlloc vt;  // First member: the thunks cast the decoder's pointer back.
    TempFileBackedAllocator* owner;
  };

  Interface alloc_;
  base::FilePath temp_path_;
  base::File temp_file_;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_TEMP_FILE_BACKED_ALLOCATOR_H_
