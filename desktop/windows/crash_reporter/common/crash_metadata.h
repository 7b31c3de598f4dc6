// The crash metadata block of a process: 96 fixed key/value slots that a
// crash reporter reads out of the process's memory after a crash. The block
// is committed once, never freed, and kept read-only except while a slot is
// written, so stray writes of a failing process cannot corrupt it.
//
//   using crash_reporter::CrashMetadata;
//   CrashMetadata::Get()->SetValue(crash_reporter::kSlotProcessType,
//                                  L"installer");
//   CrashMetadata::Get()->SetSpreadValue(crash_reporter::kSlotActiveUrlFirst,
//                                        crash_reporter::kSlotActiveUrlLast,
//                                        url);
//
// The reporter side reads a copy of the entries through CrashMetadataReader.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_METADATA_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_METADATA_H_

#include <windows.h>
#include <stddef.h>

#include <string>

#include "base/strings/string_piece.h"

namespace crash_reporter {

// Characters of a key and of a value, the terminating zero included.
constexpr size_t kMetadataKeyLength = 64;
constexpr size_t kMetadataValueLength = 64;
// The longest text a value holds.
constexpr size_t kMetadataMaxValueChars = kMetadataValueLength - 1;
constexpr int kMetadataSlotCount = 96;

// One slot; also the layout of an entry on the crash pipe's side.
struct CrashMetadataEntry {
  wchar_t key[kMetadataKeyLength];
  wchar_t value[kMetadataValueLength];
};
static_assert(sizeof(CrashMetadataEntry) == 256, "a slot is 256 bytes");

// Slot numbers. A First/Last pair holds one value spread over its slots.
enum CrashMetadataSlot : int {
  kSlotVersion = 0,
  kSlotBuild = 1,
  kSlotBuildset = 2,
  kSlotBuildRequestTime = 3,
  kSlotProcessType = 4,
  kSlotCrashGuid = 5,
  kSlotActiveUrlFirst = 6,
  kSlotActiveUrlLast = 21,
  kSlotGpuVendorId = 22,
  kSlotGpuDeviceId = 23,
  kSlotGpuDriverVersion = 24,
  kSlotGpuPixelShaderVersion = 25,
  kSlotGpuVertexShaderVersion = 26,
  kSlotIsWow64 = 27,
  kSlotExceptionPolicy = 28,
  kSlotPavlitTestFirst = 29,
  kSlotPavlitTestLast = 32,
  kSlotOrigin = 33,
  kSlotEnabledExtensionsFirst = 34,
  kSlotEnabledExtensionsLast = 49,
  kSlotDisabledExtensionsFirst = 50,
  kSlotDisabledExtensionsLast = 65,
  kSlotBlacklistedExtensionsFirst = 66,
  kSlotBlacklistedExtensionsLast = 69,
  kSlotTerminatedExtensionsFirst = 70,
  kSlotTerminatedExtensionsLast = 73,
  kSlotThirdPartyInstallsFirst = 74,
  kSlotThirdPartyInstallsLast = 77,
  kSlotModulesFirst = 78,
  kSlotModulesLast = 93,
  kSlotHandleInfoItems = 94,
  kSlotInvalidHandle = 95,
};

// The key of |slot| ("version", "active_url", ...); null when out of range.
const wchar_t* GetMetadataSlotKey(int slot);

class CrashMetadata {
 public:
  // The process-wide block, created on first call and never freed.
  static CrashMetadata* Get();

  CrashMetadata(const CrashMetadata&) = delete;
  CrashMetadata& operator=(const CrashMetadata&) = delete;

  // Stores |text| in |slot|, cut to its first 63 characters. Does nothing
  // for a slot out of range or when the block could not be made.
  void SetValue(int slot, base::StringPiece16 text);

  // Cuts |text| into pieces of 63 characters stored in the slots from
  // |first_slot| on; the remaining slots up to |last_slot| are emptied and
  // text beyond the last slot is dropped.
  void SetSpreadValue(int first_slot, int last_slot, base::StringPiece16 text);

  // The block (registered with the crash server) and its entry count; null
  // when it could not be allocated.
  const CrashMetadataEntry* entries() const { return block_; }
  static constexpr int entry_count() { return kMetadataSlotCount; }

 private:
  CrashMetadata();
  ~CrashMetadata() = delete;

  // Fills the keys and the values known at creation.
  void FillInitialSlots();
  // Copies |text| (at most 63 characters) into |slot|; block writable.
  void CopyValue(int slot, base::StringPiece16 text);
  bool Protect(DWORD protection);

  CRITICAL_SECTION lock_;
  CrashMetadataEntry* block_ = nullptr;
};

// Reporter side: a copy of a client's entries (from the crash pipe's server,
// whose copy has an extra "ptime" entry). Keys and values are read up to
// their zero or at most 64 characters, since the memory comes from a
// process that may lie. Does not own the entries.
class CrashMetadataReader {
 public:
  CrashMetadataReader(const CrashMetadataEntry* entries, size_t count);

  const CrashMetadataEntry* entries() const { return entries_; }
  size_t count() const { return count_; }

  // The first entry whose key equals |key|, or null.
  const CrashMetadataEntry* Find(base::StringPiece16 key) const;
  // The value of the first entry with |key|; empty when there is none.
  std::wstring GetValue(base::StringPiece16 key) const;
  // The values of all entries with |key|, in slot order, concatenated. True
  // when the result is not empty.
  bool GetJoinedValue(base::StringPiece16 key, std::wstring* value) const;
  // "Pavlit" when the first "pavlit_test" value is not empty; else "Kulp"
  // when the "origin" value is "Kulp"; else empty.
  std::wstring GetOrigin() const;

  // An entry's key and value, bounded to the slot.
  static base::StringPiece16 KeyOf(const CrashMetadataEntry& entry);
  static base::StringPiece16 ValueOf(const CrashMetadataEntry& entry);

 private:
  const CrashMetadataEntry* entries_;
  size_t count_;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_METADATA_H_
