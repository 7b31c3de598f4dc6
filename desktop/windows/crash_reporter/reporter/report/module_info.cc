/*
 * Reads a loaded module's identifying data from its image file on disk: the PE header time stamp,
 * the entry point relative to the load base, and the FileVersion and OriginalFilename strings of
 * the version resource. ReadFile runs from the constructor. It opens only local absolute paths,
 * maps the whole file read-only and wraps the view in FileBytes, so every header read is
 * bounds-checked. PEFile checks the DOS and 32-bit NT headers and turns RVAs into file offsets
 * through the section table. FindResource uses that to reach the RT_VERSION data, and
 * VersionInfoWalker turns that block tree into the two strings. Each failing step logs a warning
 * and leaves the later fields at their defaults.
 */
#include "desktop/windows/crash_reporter/reporter/report/module_info.h"

#include <windows.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"

namespace crash_reporter {

namespace {

// Longest version value kept, in bytes.
constexpr size_t kMaxVersionValueBytes = 128;

// A mapped file's bytes with bounds-checked access.
class FileBytes {
 public:
  FileBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // |count| bytes at |offset|, or null when they are not all in the file.
  const uint8_t* At(size_t offset, size_t count) const {
    // Written as count > size_ - offset instead of offset + count > size_ so a huge offset or
    // count cannot wrap around; offset is tested first so the subtraction cannot underflow.
    // Example: size 64, offset 60, count 8 gives 8 > 4, so null.
    if (offset > size_ || count > size_ - offset)
      return nullptr;
    return data_ + offset;
  }
  template <typename T>
  const T* As(size_t offset) const {
    // A null from At passes straight through, so callers only need a null check before
    // dereferencing.
    return reinterpret_cast<const T*>(At(offset, sizeof(T)));
  }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// PE image file: headers and the mapping of virtual addresses to offsets.
class PEFile {
 public:
  explicit PEFile(const FileBytes& file) : file_(file) {}

  // Must return true before nt() or RvaToOffset is used, because RvaToOffset dereferences nt_
  // unchecked. Only PE32 images pass; a file whose optional header carries the PE32+ magic fails
  // here.
  bool Init() {
    const IMAGE_DOS_HEADER* dos = file_.As<IMAGE_DOS_HEADER>(0);
    // e_lfanew is signed, so a negative value is rejected before the cast to size_t.
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0)
      return false;
    nt_offset_ = static_cast<size_t>(dos->e_lfanew);
    nt_ = file_.As<IMAGE_NT_HEADERS32>(nt_offset_);
    if (!nt_ || nt_->Signature != IMAGE_NT_SIGNATURE ||
        nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
      // Cleared so that nt() stays null after a failed Init.
      nt_ = nullptr;
      return false;
    }
    return true;
  }

  const IMAGE_NT_HEADERS32* nt() const { return nt_; }

  // The file offset of |rva|, or false when no section holds it.
  bool RvaToOffset(DWORD rva, size_t* offset) const {
    // The section table follows the optional header, whose length is taken from the file header
    // rather than sizeof, so images with a different number of data directories still locate it.
    size_t sections = nt_offset_ + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                      nt_->FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER* section = file_.As<IMAGE_SECTION_HEADER>(
          sections + i * sizeof(IMAGE_SECTION_HEADER));
      if (!section)
        return false;
      // The larger of virtual and raw size is used so an RVA in either extent matches; the
      // resulting offset is not checked against the file here, and callers pass it through
      // FileBytes.
      DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
      // The subtraction comes after the >= test so it cannot wrap. Example: VirtualAddress 0x3000,
      // size 0x1000, PointerToRawData 0x1400 and rva 0x3010 give offset 0x1410.
      if (rva >= section->VirtualAddress &&
          rva - section->VirtualAddress < size) {
        *offset = section->PointerToRawData + (rva - section->VirtualAddress);
        return true;
      }
    }
    return false;
  }

 private:
  const FileBytes& file_;
  size_t nt_offset_ = 0;
  const IMAGE_NT_HEADERS32* nt_ = nullptr;
};

// The data of the first resource of |type| (first name, first language).
bool FindResource(const FileBytes& file,
                  const PEFile& pe,
                  size_t directory_offset,
                  WORD type,
                  size_t* data_offset,
                  size_t* data_size) {
  // Walks three levels: type, name, language.
  size_t offset = directory_offset;
  for (int level = 0; level < 3; ++level) {
    const IMAGE_RESOURCE_DIRECTORY* directory =
        file.As<IMAGE_RESOURCE_DIRECTORY>(offset);
    if (!directory)
      return false;
    // Named and ID entries sit in one array right after the directory header, so the loop covers
    // both.
    size_t count = directory->NumberOfNamedEntries +
                   directory->NumberOfIdEntries;
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* chosen = nullptr;
    for (size_t i = 0; i < count && !chosen; ++i) {
      const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry =
          file.As<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
              offset + sizeof(IMAGE_RESOURCE_DIRECTORY) +
              i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
      if (!entry)
        return false;
      // At the type level, named entries are skipped and only the ID equal to |type| matches; at
      // the name and language levels the first entry of any kind is taken.
      if (level > 0 || (!entry->NameIsString && entry->Id == type))
        chosen = entry;
    }
    if (!chosen)
      return false;
    if (level < 2) {
      if (!chosen->DataIsDirectory)
        return false;
      // Sub-directory offsets count from the start of the resource directory, not from the current
      // one, hence directory_offset rather than offset.
      offset = directory_offset + chosen->OffsetToDirectory;
    } else {
      if (chosen->DataIsDirectory)
        return false;
      // The data entry's own OffsetToData is an RVA, not a directory-relative offset, so it goes
      // through RvaToOffset below.
      const IMAGE_RESOURCE_DATA_ENTRY* data =
          file.As<IMAGE_RESOURCE_DATA_ENTRY>(directory_offset +
                                             chosen->OffsetToData);
      // At confirms that all data->Size bytes lie inside the mapping, so the walker is given
      // in-range bytes.
      if (!data || !pe.RvaToOffset(data->OffsetToData, data_offset) ||
          !file.At(*data_offset, data->Size)) {
        return false;
      }
      *data_size = data->Size;
    }
  }
  // Reached only after the third level has set both outputs, because every other path through the
  // loop returns false.
  return true;
}

// Walks the version-information tree (blocks of wLength, wValueLength,
// wType, key, value, children) and records the text values wanted.
class VersionInfoWalker {
 public:
  // The bytes belong to the caller's mapping; the walker neither copies nor frees them.
  VersionInfoWalker(const uint8_t* data, size_t size)
      : data_(data), size_(size) {}

  // The outputs are kept as members for RecordValue. A target that is already non-empty is never
  // overwritten, so with empty outputs the first match in tree order wins.
  void Walk(std::string* file_version, std::string* original_file_name) {
    file_version_ = file_version;
    original_file_name_ = original_file_name;
    WalkBlock(0, size_, 0);
  }

 private:
  // Rounds up to a multiple of 4 measured from the start of the data: 13 becomes 16, and 16 stays
  // 16.
  static size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

  // The block at |offset| within [offset, limit).
  void WalkBlock(size_t offset, size_t limit, int depth) {
    // The depth cap bounds recursion. |limit| is the parent's end, and the 6-byte header holding
    // the three WORDs must fit before it.
    if (depth > 4 || limit > size_ || offset + 6 > limit)
      return;
    WORD length, value_length, type;
    memcpy(&length, data_ + offset, 2);
    memcpy(&value_length, data_ + offset + 2, 2);
    memcpy(&type, data_ + offset + 4, 2);
    // A block must cover at least its header and may not extend past its parent, so children stay
    // inside the block that holds them.
    if (length < 6 || length > limit - offset)
      return;
    size_t end = offset + length;
    // Key: zero-terminated UTF-16.
    size_t key_offset = offset + 6;
    std::wstring key;
    size_t position = key_offset;
    for (; position + 2 <= end; position += 2) {
      wchar_t c;
      memcpy(&c, data_ + position, 2);
      if (!c)
        break;
      key.push_back(c);
    }
    // When no terminator appears before the block's end, the block is dropped.
    if (position + 2 > end)
      return;
    size_t value_offset = Align4(position + 2);
    // Text values count characters, binary values bytes.
    size_t value_bytes = type == 1 ? value_length * 2u : value_length;
    // With the root at depth 0, StringFileInfo at 1 and a string table at 2, text entries from
    // depth 3 on are leaves. Their value is clamped to the block end and they have no children to
    // walk.
    if (depth >= 3 && type == 1) {
      RecordValue(key, value_offset, std::min(end, value_offset + value_bytes));
      return;
    }
    // Children start at the first 4-byte boundary after the value.
    size_t child = Align4(value_offset + value_bytes);
    while (child + 6 <= end) {
      WORD child_length;
      memcpy(&child_length, data_ + child, 2);
      // A child length below the header size would not move |child| forward (a length of 0 aligns
      // back to the same offset), so the loop stops instead.
      if (child_length < 6)
        break;
      WalkBlock(child, end, depth + 1);
      // The cursor advances by the declared length even when WalkBlock rejected that child.
      child = Align4(child + child_length);
    }
  }

  void RecordValue(const std::wstring& key, size_t begin, size_t end) {
    std::string* target = nullptr;
    if (base::EqualsCaseInsensitiveASCII(key, L"FileVersion"))
      target = file_version_;
    else if (base::EqualsCaseInsensitiveASCII(key, L"OriginalFilename"))
      target = original_file_name_;
    // A non-empty target already holds an earlier match; begin >= end means the value has no
    // bytes.
    if (!target || !target->empty() || begin >= end)
      return;
    std::wstring value;
    // Reading stops at a terminator or at the last whole UTF-16 unit; an odd trailing byte is
    // ignored.
    for (size_t position = begin; position + 2 <= end; position += 2) {
      wchar_t c;
      memcpy(&c, data_ + position, 2);
      if (!c)
        break;
      value.push_back(c);
    }
    *target = base::WideToUTF8(value);
    // Values of 128 bytes or more are cut to at most 127 bytes.
    if (target->size() >= kMaxVersionValueBytes) {
      // Cut at a character boundary so the text stays valid UTF-8.
      size_t cut = kMaxVersionValueBytes - 1;
      // Example: a 3-byte character in bytes 125 to 127 makes bytes 127 and 126 continuation
      // bytes, so cut stops at 125 and 125 bytes remain.
      while (cut > 0 && (static_cast<uint8_t>((*target)[cut]) & 0xC0) == 0x80)
        --cut;
      target->resize(cut);
    }
  }

  const uint8_t* data_;
  size_t size_;
  std::string* file_version_ = nullptr;
  std::string* original_file_name_ = nullptr;
};

}  // namespace

// Only the form letter, colon, slash or backslash reaches the OS query. The drive type is asked of
// the root built from the letter alone, so the result depends on the drives of the machine running
// it. Remote, unknown and rootless drive types give false.
bool IsLocalAbsolutePath(base::StringPiece16 path) {
  if (path.size() < 3 || !base::IsAsciiAlpha(path[0]) || path[1] != L':' ||
      (path[2] != L'\\' && path[2] != L'/')) {
    return false;
  }
  const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
  switch (::GetDriveTypeW(root)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
      return true;
    default:
      return false;
  }
}

// end <= base gives size 0. Example: base 0x10000000 and end 0x10001000 give 0x1000.
ModuleInfoImpl::ModuleInfoImpl(base::StringPiece16 name,
                               base::StringPiece16 path,
                               uintptr_t base,
                               uintptr_t end)
    : name_(name.as_string()),
      base_(base),
      size_(end > base ? static_cast<uint32_t>(end - base) : 0),
      path_(path.as_string()) {
  // ReadFile runs in the body, after name_, base_ and path_ are set, since it reads all three.
  ReadFile();
}

ModuleInfoImpl::~ModuleInfoImpl() = default;

void ModuleInfoImpl::ReadFile() {
  // Every warning below names the module this way, with "<unknown>" standing in for an empty name.
  const std::string display_name =
      name_.empty() ? std::string("<unknown>") : base::WideToUTF8(name_);
  if (name_.empty())
    LOG(WARNING) << "Module " << base::WideToUTF8(path_) << " has no name";

  // Tested before CreateFileW, so a rejected path is never opened.
  if (!IsLocalAbsolutePath(path_)) {
    LOG(WARNING) << "Not a local file, not opened: " << display_name;
    return;
  }
  base::win::ScopedHandle file(
      ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    LOG(WARNING) << "CreateFile failed for " << display_name;
    return;
  }
  LARGE_INTEGER file_size = {};
  // Empty files and files larger than 0x7fffffff bytes are rejected before mapping; the size is
  // then cast to size_t for FileBytes.
  if (!::GetFileSizeEx(file.Get(), &file_size) || file_size.QuadPart <= 0 ||
      file_size.QuadPart > 0x7fffffff) {
    LOG(WARNING) << "CreateFileMappingFailed for " << display_name;
    return;
  }
  base::win::ScopedHandle mapping(::CreateFileMappingW(
      file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.IsValid()) {
    LOG(WARNING) << "CreateFileMappingFailed for " << display_name;
    return;
  }
  // Size 0 maps the whole file, matching the size from GetFileSizeEx used for the bounds below.
  const uint8_t* view = static_cast<const uint8_t*>(
      ::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) {
    LOG(WARNING) << "MapViewOfFile failed for " << display_name;
    return;
  }

  FileBytes bytes(view, static_cast<size_t>(file_size.QuadPart));
  // PEFile keeps a reference to |bytes|; both are locals of this scope, so the reference does not
  // outlive them.
  PEFile pe(bytes);
  if (!pe.Init()) {
    LOG(WARNING) << "GetNtHeaders failed for " << display_name;
  } else {
    time_stamp_ = pe.nt()->FileHeader.TimeDateStamp;
    // entry_ stays 0 when the header's entry point is 0.
    if (pe.nt()->OptionalHeader.AddressOfEntryPoint)
      entry_ = base_ + pe.nt()->OptionalHeader.AddressOfEntryPoint;
    const IMAGE_DATA_DIRECTORY& resources =
        pe.nt()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    size_t directory_offset = 0;
    size_t data_offset = 0;
    size_t data_size = 0;
    // The resource slot is used only when NumberOfRvaAndSizes includes it and its address is
    // non-zero and lies in a section.
    if (pe.nt()->OptionalHeader.NumberOfRvaAndSizes <=
            IMAGE_DIRECTORY_ENTRY_RESOURCE ||
        !resources.VirtualAddress ||
        !pe.RvaToOffset(resources.VirtualAddress, &directory_offset)) {
      LOG(WARNING) << "Could not find resources directory in "
                   << display_name;
    } else if (!FindResource(bytes, pe, directory_offset,
                             LOWORD(reinterpret_cast<uintptr_t>(RT_VERSION)),
                             &data_offset, &data_size)) {
      LOG(WARNING) << "Could not find version resource in " << display_name;
    } else {
      // FindResource has already bounds-checked this range, so At returns a non-null pointer here.
      VersionInfoWalker(bytes.At(data_offset, data_size), data_size)
          .Walk(&file_version_, &original_file_name_);
      if (file_version_.empty() && original_file_name_.empty())
        LOG(WARNING) << "Could not find version info in " << display_name;
    }
  }
  ::UnmapViewOfFile(view);
}

}  // namespace crash_reporter
