/*
 * Maps a file read-only through a Windows file mapping and a view of it. Each Initialize variant
 * opens or takes the file and calls MapFileRegionToMemory, which creates the mapping and view and
 * sets data_ and length_; on failure CloseHandles releases whatever was opened. IsValid (data_
 * set) blocks a second mapping into the same object. For a region the view starts at an offset
 * aligned down to the allocation granularity, so view_ is kept for unmapping while data_ points at
 * the requested byte. image_ must be set before mapping, since it selects SEC_IMAGE and changes
 * how length_ is computed.
 */
#include "base/files/memory_mapped_file.h"

#include <limits>
#include <utility>

#include "base/win/pe_image.h"

namespace base {

// Sentinel compared field by field; an explicit region can never equal it, since a size of -1 is
// refused.
const MemoryMappedFile::Region MemoryMappedFile::Region::kWholeFile = {0, -1};

MemoryMappedFile::MemoryMappedFile()
    : view_(nullptr), data_(nullptr), length_(0), image_(false) {}

MemoryMappedFile::~MemoryMappedFile() {
  CloseHandles();
}

bool MemoryMappedFile::Initialize(const FilePath& file_name) {
  if (IsValid())
    return false;
  file_.Initialize(file_name, File::FLAG_OPEN | File::FLAG_READ);
  if (!file_.IsValid())
    return false;
  // Any failure after opening closes the file too, so a failed call leaves nothing open.
  if (!MapFileRegionToMemory(Region::kWholeFile)) {
    CloseHandles();
    return false;
  }
  return true;
}

bool MemoryMappedFile::Initialize(File file, const Region& region) {
  if (IsValid())
    return false;
  // Only explicit regions are checked: offset at least 0 and size at least 1, so {-1, 10} and {0,
  // 0} fail.
  if (region.offset != Region::kWholeFile.offset ||
      region.size != Region::kWholeFile.size) {
    if (region.offset < 0 || region.size <= 0)
      return false;
  }
  file_ = std::move(file);
  // An invalid File, such as a default one, fails here, and CloseHandles resets the fields.
  if (!file_.IsValid() || !MapFileRegionToMemory(region)) {
    CloseHandles();
    return false;
  }
  return true;
}

bool MemoryMappedFile::InitializeAsImageSection(const FilePath& file_name) {
  if (IsValid())
    return false;
  // Set before Initialize because MapFileRegionToMemory reads it; cleared on failure so a later
  // plain Initialize does not map an image.
  image_ = true;
  const bool result = Initialize(file_name);
  if (!result)
    image_ = false;
  return result;
}

bool MemoryMappedFile::MapFileRegionToMemory(const Region& region) {
  // A maximum size of 0, 0 sizes the mapping to the current file; Windows refuses such a mapping
  // of an empty file.
  file_mapping_.Set(::CreateFileMappingW(
      file_.GetPlatformFile(), nullptr,
      PAGE_READONLY | (image_ ? SEC_IMAGE : 0), 0, 0, nullptr));
  if (!file_mapping_.IsValid())
    return false;

  DWORD offset_high = 0;
  DWORD offset_low = 0;
  size_t view_size = 0;
  size_t data_offset = 0;
  size_t length = 0;
  if (region.offset == Region::kWholeFile.offset &&
      region.size == Region::kWholeFile.size) {
    const int64_t file_len = file_.GetLength();
    // Zero-length and files over the int32_t range fail; the mapping handle created above is
    // closed by the caller's CloseHandles.
    if (file_len <= 0 || file_len > std::numeric_limits<int32_t>::max())
      return false;
    length = static_cast<size_t>(file_len);
    view_size = 0;  // The whole file.
  } else {
    SYSTEM_INFO system_info;
    ::GetSystemInfo(&system_info);
    const int64_t granularity = system_info.dwAllocationGranularity;
    // The mask works because the granularity is a power of two: with 65536, offset 70000 aligns to
    // 65536, difference is 4464, total is 4564, and data_ later points 4464 bytes into the view.
    const int64_t aligned_start = region.offset & ~(granularity - 1);
    const int64_t difference = region.offset - aligned_start;
    const int64_t total = region.size + difference;
    // The view size must fit both a uint32_t and size_t, or the region is refused.
    if (total > std::numeric_limits<uint32_t>::max() ||
        static_cast<uint64_t>(total) > std::numeric_limits<size_t>::max()) {
      return false;
    }
    // MapViewOfFile takes the 64-bit offset as high and low 32-bit halves.
    offset_high = static_cast<DWORD>(static_cast<uint64_t>(aligned_start) >> 32);
    offset_low = static_cast<DWORD>(aligned_start & 0xFFFFFFFF);
    view_size = static_cast<size_t>(total);
    data_offset = static_cast<size_t>(difference);
    length = static_cast<size_t>(region.size);
  }

  view_ = ::MapViewOfFile(file_mapping_.Get(), FILE_MAP_READ, offset_high,
                          offset_low, view_size);
  if (!view_)
    return false;
  // An image view is laid out as the loader would, not as the file is: it
  // spans the image size that its headers give.
  if (image_)
    length = win::PEImage(view_).GetNTHeaders()->OptionalHeader.SizeOfImage;
  // For the whole file data_offset is 0, so data_ equals view_.
  data_ = static_cast<uint8_t*>(view_) + data_offset;
  length_ = length;
  return true;
}

// Resets the fields so IsValid is false and Initialize may be called again; image_ is left as it
// is.
void MemoryMappedFile::CloseHandles() {
  if (view_)
    ::UnmapViewOfFile(view_);
  view_ = nullptr;
  data_ = nullptr;
  length_ = 0;
  file_mapping_.Close();
  file_.Close();
}

}  // namespace base
