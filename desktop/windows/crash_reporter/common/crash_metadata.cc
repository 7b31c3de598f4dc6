/*
 * Keeps the process's crash metadata in one VirtualAlloc block of 96 fixed 256-byte slots, left
 * read-only except inside SetSpreadValue. SetSpreadValue takes a critical section, makes the block
 * writable, copies the text piece by piece through CopyValue, then restores read-only protection.
 * Get() creates the single instance, whose constructor writes every slot's key from kSlotKeys and
 * fills the build and platform values. CrashMetadataReader works the other way, scanning a
 * caller's copy of entries by key with every read bounded to its slot.
 */
#include "desktop/windows/crash_reporter/common/crash_metadata.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/product/product_info.h"

namespace crash_reporter {

namespace {

// The one size passed to every VirtualAlloc and VirtualProtect call, so allocation and protection
// always cover the same range.
constexpr size_t kBlockSize = sizeof(CrashMetadataEntry) * kMetadataSlotCount;
static_assert(kBlockSize == 24576, "the block is 96 slots of 256 bytes");

// An inclusive range of slot numbers sharing one key; a range of more than one slot holds a single
// value spread over it.
struct SlotRange {
  int first;
  int last;
  const wchar_t* key;
};

// The rows cover every slot from 0 to 95 without a gap, which FillInitialSlots relies on when it
// copies each slot's key; a new slot needs a row here or its key lookup returns null.
constexpr SlotRange kSlotKeys[] = {
    {kSlotVersion, kSlotVersion, L"version"},
    {kSlotBuild, kSlotBuild, L"build"},
    {kSlotBuildset, kSlotBuildset, L"buildset"},
    {kSlotBuildRequestTime, kSlotBuildRequestTime, L"build_request_time"},
    {kSlotProcessType, kSlotProcessType, L"process_type"},
    {kSlotCrashGuid, kSlotCrashGuid, L"crash_guid"},
    {kSlotActiveUrlFirst, kSlotActiveUrlLast, L"active_url"},
    {kSlotGpuVendorId, kSlotGpuVendorId, L"gpu_vendor_id"},
    {kSlotGpuDeviceId, kSlotGpuDeviceId, L"gpu_device_id"},
    {kSlotGpuDriverVersion, kSlotGpuDriverVersion, L"gpu_driver_version"},
    {kSlotGpuPixelShaderVersion, kSlotGpuPixelShaderVersion,
     L"gpu_pixel_shader_version"},
    {kSlotGpuVertexShaderVersion, kSlotGpuVertexShaderVersion,
     L"gpu_vertex_shader_version"},
    {kSlotIsWow64, kSlotIsWow64, L"is_wow64"},
    {kSlotExceptionPolicy, kSlotExceptionPolicy, L"exception_policy"},
    {kSlotPavlitTestFirst, kSlotPavlitTestLast, L"pavlit_test"},
    {kSlotOrigin, kSlotOrigin, L"origin"},
    {kSlotEnabledExtensionsFirst, kSlotEnabledExtensionsLast,
     L"enabled_extensions"},
    {kSlotDisabledExtensionsFirst, kSlotDisabledExtensionsLast,
     L"disabled_extensions"},
    {kSlotBlacklistedExtensionsFirst, kSlotBlacklistedExtensionsLast,
     L"blacklisted_extensions"},
    {kSlotTerminatedExtensionsFirst, kSlotTerminatedExtensionsLast,
     L"terminated_extensions"},
    {kSlotThirdPartyInstallsFirst, kSlotThirdPartyInstallsLast,
     L"third_party_installs"},
    {kSlotModulesFirst, kSlotModulesLast, L"modules"},
    {kSlotHandleInfoItems, kSlotHandleInfoItems, L"handle_info_items"},
    {kSlotInvalidHandle, kSlotInvalidHandle, L"invalid_handle"},
};

// Bounds used by SetSpreadValue for both ends of a range, so -1 and 96 are rejected.
bool IsValidSlot(int slot) {
  return slot >= 0 && slot < kMetadataSlotCount;
}

// "1" for a 32-bit process on 64-bit Windows, "0" when not, empty when the
// call is missing or fails.
std::wstring GetIsWow64Text() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  // IsWow64Process is looked up at run time, so a kernel32 without that export gives an empty
  // value rather than a failed call.
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  auto is_wow64_process = reinterpret_cast<IsWow64ProcessFunction>(
      kernel32 ? ::GetProcAddress(kernel32, "IsWow64Process") : nullptr);
  BOOL is_wow64 = FALSE;
  if (!is_wow64_process || !is_wow64_process(::GetCurrentProcess(), &is_wow64))
    return std::wstring();
  return is_wow64 ? L"1" : L"0";
}

// "0x%04x" of the user-mode exception policy; empty when unavailable.
std::wstring GetExceptionPolicyText() {
  using GetPolicyFunction = BOOL(WINAPI*)(LPDWORD);
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  auto get_policy = reinterpret_cast<GetPolicyFunction>(
      kernel32 ? ::GetProcAddress(kernel32, "GetProcessUserModeExceptionPolicy")
               : nullptr);
  DWORD flags = 0;
  // A failed lookup and a FALSE return both leave the slot empty; otherwise the flags print as at
  // least four hex digits, e.g. 1 becomes "0x0001".
  if (!get_policy || !get_policy(&flags))
    return std::wstring();
  return base::StringPrintf(L"0x%04x", flags);
}

}  // namespace

// Linear scan with inclusive bounds: slot 10 falls in 6..21 and gets "active_url", while -1 or 96
// match no row and get null.
const wchar_t* GetMetadataSlotKey(int slot) {
  for (const SlotRange& range : kSlotKeys) {
    if (slot >= range.first && slot <= range.last)
      return range.key;
  }
  return nullptr;
}

// static
CrashMetadata* CrashMetadata::Get() {
  // Thread-safe static initialisation; the instance is never destroyed.
  static CrashMetadata* const instance = new CrashMetadata();
  return instance;
}

// The critical section is set up first, so SetSpreadValue can always lock. When VirtualAlloc
// fails, block_ stays null and every setter returns at once. The slots are filled before the block
// is made read-only.
CrashMetadata::CrashMetadata() {
  ::InitializeCriticalSection(&lock_);
  block_ = static_cast<CrashMetadataEntry*>(::VirtualAlloc(
      nullptr, kBlockSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!block_)
    return;
  FillInitialSlots();
  DWORD old_protection;
  ::VirtualProtect(block_, kBlockSize, PAGE_READONLY, &old_protection);
}

void CrashMetadata::FillInitialSlots() {
  for (int slot = 0; slot < kMetadataSlotCount; ++slot) {
    const wchar_t* key = GetMetadataSlotKey(slot);
    // At most 63 characters are copied, so the last character of each key keeps the zero that
    // VirtualAlloc's committed pages start with.
    wcsncpy(block_[slot].key, key, kMetadataKeyLength - 1);
  }
  CopyValue(kSlotVersion,
            base::UTF8ToWide(brivo::product::GetVersion()));
  CopyValue(kSlotBuild,
            base::StringPrintf(L"%d", brivo::product::GetBuildNumber()));
  CopyValue(kSlotBuildset,
            base::StringPrintf(L"%d", brivo::product::GetBuildsetId()));
  CopyValue(kSlotBuildRequestTime,
            base::UTF8ToWide(brivo::product::GetBuildRequestTime()));
  CopyValue(kSlotIsWow64, GetIsWow64Text());
  CopyValue(kSlotExceptionPolicy, GetExceptionPolicyText());
}

// The block must already be writable. The memset clears from the end of the text through the
// terminator: an 11-character text copies 11 characters and zeroes 53, so no tail of a longer
// earlier value survives.
void CrashMetadata::CopyValue(int slot, base::StringPiece16 text) {
  wchar_t* value = block_[slot].value;
  size_t length = std::min(text.size(), kMetadataMaxValueChars);
  if (length)
    memcpy(value, text.data(), length * sizeof(wchar_t));
  memset(value + length, 0, (kMetadataValueLength - length) * sizeof(wchar_t));
}

// True only when VirtualProtect succeeded; callers use it to decide whether writing is allowed.
bool CrashMetadata::Protect(DWORD protection) {
  DWORD old_protection;
  return ::VirtualProtect(block_, kBlockSize, protection, &old_protection) !=
         FALSE;
}

void CrashMetadata::SetValue(int slot, base::StringPiece16 text) {
  SetSpreadValue(slot, slot, text);
}

void CrashMetadata::SetSpreadValue(int first_slot,
                                   int last_slot,
                                   base::StringPiece16 text) {
  // An invalid or reversed range returns before locking, leaving every slot untouched.
  if (!block_ || !IsValidSlot(first_slot) || !IsValidSlot(last_slot) ||
      last_slot < first_slot) {
    return;
  }
  ::EnterCriticalSection(&lock_);
  // When the block cannot be made writable, nothing is written and the lock is still released.
  if (Protect(PAGE_READWRITE)) {
    // Each slot takes up to 63 characters. A 200-character text over slots 6..21 gives 63, 63, 63
    // and 11, and the text is then empty, so slots 10..21 are cleared.
    for (int slot = first_slot; slot <= last_slot; ++slot) {
      size_t piece = std::min(text.size(), kMetadataMaxValueChars);
      CopyValue(slot, base::StringPiece16(text.data(), piece));
      text.remove_prefix(piece);
    }
    // Protection is restored while the lock is still held, so no other writer finds the block
    // read-only in the middle of its copy; a failure here is not reported.
    Protect(PAGE_READONLY);
  }
  ::LeaveCriticalSection(&lock_);
}

// Null entries force a count of zero, so every lookup finds nothing instead of dereferencing null.
CrashMetadataReader::CrashMetadataReader(const CrashMetadataEntry* entries,
                                         size_t count)
    : entries_(entries), count_(entries ? count : 0) {}

// static
base::StringPiece16 CrashMetadataReader::KeyOf(const CrashMetadataEntry& entry) {
  // The bound of 64 means an unterminated key yields all 64 characters instead of running on into
  // the value or the next slot.
  return base::StringPiece16(entry.key, wcsnlen(entry.key, kMetadataKeyLength));
}

// static
base::StringPiece16 CrashMetadataReader::ValueOf(
    const CrashMetadataEntry& entry) {
  return base::StringPiece16(entry.value,
                             wcsnlen(entry.value, kMetadataValueLength));
}

// The first match wins; later entries with the same key are seen only by GetJoinedValue.
const CrashMetadataEntry* CrashMetadataReader::Find(
    base::StringPiece16 key) const {
  for (size_t i = 0; i < count_; ++i) {
    if (KeyOf(entries_[i]) == key)
      return &entries_[i];
  }
  return nullptr;
}

std::wstring CrashMetadataReader::GetValue(base::StringPiece16 key) const {
  const CrashMetadataEntry* entry = Find(key);
  // A missing key and a present but empty value both give an empty string.
  return entry ? ValueOf(*entry).as_string() : std::wstring();
}

bool CrashMetadataReader::GetJoinedValue(base::StringPiece16 key,
                                         std::wstring* value) const {
  value->clear();
  // Values are appended in array order, e.g. "first" then "second" gives "firstsecond". The result
  // is false when no entry matches and also when every matching value is empty.
  for (size_t i = 0; i < count_; ++i) {
    if (KeyOf(entries_[i]) == key)
      ValueOf(entries_[i]).AppendToString(value);
  }
  return !value->empty();
}

// A non-empty first pavlit_test value takes precedence over origin. The origin comparison is exact
// and case-sensitive.
std::wstring CrashMetadataReader::GetOrigin() const {
  if (!GetValue(L"pavlit_test").empty())
    return L"Pavlit";
  if (GetValue(L"origin") == L"Kulp")
    return L"Kulp";
  return std::wstring();
}

}  // namespace crash_reporter
