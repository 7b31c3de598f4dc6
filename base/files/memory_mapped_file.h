#ifndef BASE_FILES_MEMORY_MAPPED_FILE_H_
#define BASE_FILES_MEMORY_MAPPED_FILE_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include "base/files/file.h"
#include "base/files/file_path.h"
#include "base/win/scoped_handle.h"

namespace base {

// A read-only view of a whole file or of a region of it.
class MemoryMappedFile {
 public:
  enum Access { READ_ONLY };

  struct Region {
    static const Region kWholeFile;
    int64_t offset;
    int64_t size;
  };

  MemoryMappedFile();
  MemoryMappedFile(const MemoryMappedFile&) = delete;
  MemoryMappedFile& operator=(const MemoryMappedFile&) = delete;
  ~MemoryMappedFile();

  // Opens |file_name| read-only and maps all of it. Fails when a mapping
  // exists already; on failure nothing stays open.
  bool Initialize(const FilePath& file_name);
  // Maps |region| of |file| (or all of it), taking ownership of |file|.
  bool Initialize(File file, const Region& region = Region::kWholeFile);
  // Maps |file_name| as an executable image (SEC_IMAGE): sections at their
  // relative addresses; length() is the image size from its headers.
  bool InitializeAsImageSection(const FilePath& file_name);

  const uint8_t* data() const { return data_; }
  size_t length() const { return length_; }
  bool IsValid() const { return data_ != nullptr; }

 private:
  bool MapFileRegionToMemory(const Region& region);
  void CloseHandles();

  File file_;
  win::ScopedHandle file_mapping_;
  void* view_;  // Start of the mapped view; data_ may lie after it.
  uint8_t* data_;
  size_t length_;
  bool image_;
};

}  // namespace base

#endif  // BASE_FILES_MEMORY_MAPPED_FILE_H_
