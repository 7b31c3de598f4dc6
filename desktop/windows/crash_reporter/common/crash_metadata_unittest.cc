/*
 * Tests the crash metadata block through the shared singleton, so one test's writes persist into
 * the later ones. The tests check the initial keys and build values, cutting to 63 characters,
 * spreading over slot ranges, read-only protection and serialised concurrent writers. The reader
 * tests build local entry arrays, including an unterminated entry, to check lookups, joining and
 * origin selection.
 */
#include "desktop/windows/crash_reporter/common/crash_metadata.h"

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "base/win/seh_guard.h"
#include "base/win/seh_guard_test_util.h"
#include "desktop/product/product_info.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// Builds the string from the raw value array, relying on the terminating zero that CopyValue
// always leaves.
std::wstring SlotValue(int slot) {
  return CrashMetadata::Get()->entries()[slot].value;
}

// Cycles through a..z, so neighbouring pieces of a long text differ: Letters(28) ends in "ab".
std::wstring Letters(size_t count) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i)
    text.push_back(static_cast<wchar_t>(L'a' + i % 26));
  return text;
}

TEST(CrashMetadataTest, CreatedWithKeysAndBuildValues) {
  const CrashMetadataEntry* entries = CrashMetadata::Get()->entries();
  ASSERT_TRUE(entries);
  EXPECT_EQ(96, CrashMetadata::entry_count());
  // Samples the first and last slot of the multi-slot ranges, so a gap or overlap in kSlotKeys
  // shows up as a wrong key.
  const struct {
    int slot;
    const wchar_t* key;
  } kKeys[] = {{0, L"version"},           {3, L"build_request_time"},
               {5, L"crash_guid"},        {6, L"active_url"},
               {21, L"active_url"},       {22, L"gpu_vendor_id"},
               {32, L"pavlit_test"},      {33, L"origin"},
               {49, L"enabled_extensions"}, {50, L"disabled_extensions"},
               {69, L"blacklisted_extensions"},
               {73, L"terminated_extensions"},
               {77, L"third_party_installs"}, {93, L"modules"},
               {94, L"handle_info_items"}, {95, L"invalid_handle"}};
  for (const auto& expected : kKeys)
    EXPECT_STREQ(expected.key, entries[expected.slot].key) << expected.slot;

  EXPECT_EQ(base::UTF8ToWide(brivo::product::GetVersion()), SlotValue(0));
  EXPECT_EQ(std::to_wstring(brivo::product::GetBuildNumber()), SlotValue(1));
  EXPECT_EQ(std::to_wstring(brivo::product::GetBuildsetId()), SlotValue(2));
  EXPECT_EQ(L"20160829_081744", SlotValue(3));
  // A 32-bit process: "0" or "1" wherever IsWow64Process exists.
  EXPECT_TRUE(SlotValue(kSlotIsWow64) == L"0" ||
              SlotValue(kSlotIsWow64) == L"1");
  // Either empty, or six characters as "0x%04x" prints for flags below 0x10000.
  std::wstring policy = SlotValue(kSlotExceptionPolicy);
  EXPECT_TRUE(policy.empty() || (policy.size() == 6 && policy[1] == L'x'))
      << policy;
}

TEST(CrashMetadataTest, ValuesAreCutTo63Characters) {
  CrashMetadata* metadata = CrashMetadata::Get();
  // Lengths around the limit: 0 empties the slot, 63 is kept whole, 64 loses one character and 300
  // loses 237.
  for (size_t length : {0u, 1u, 63u, 64u, 300u}) {
    metadata->SetValue(kSlotOrigin, Letters(length));
    EXPECT_EQ(Letters(std::min<size_t>(length, 63)), SlotValue(kSlotOrigin));
    EXPECT_STREQ(L"origin", metadata->entries()[kSlotOrigin].key);
  }
  // Out-of-range slots are ignored, the neighbours untouched.
  metadata->SetValue(kSlotOrigin, L"kept");
  // -1 and 96 lie just outside 0..95.
  metadata->SetValue(-1, L"x");
  metadata->SetValue(96, L"x");
  // A last slot below the first slot is rejected like an out-of-range one.
  metadata->SetSpreadValue(kSlotOrigin, kSlotOrigin - 1, L"x");
  EXPECT_EQ(L"kept", SlotValue(kSlotOrigin));
}

TEST(CrashMetadataTest, SpreadValueFillsSlotsAndEmptiesTheRest) {
  CrashMetadata* metadata = CrashMetadata::Get();
  // The reader points at the live block, so it sees later writes without being rebuilt.
  CrashMetadataReader reader(metadata->entries(), 96);
  // Fill every slot first, so emptying is visible.
  metadata->SetSpreadValue(kSlotActiveUrlFirst, kSlotActiveUrlLast,
                           Letters(16 * 63));
  // 200 characters split as 63 + 63 + 63 + 11 over slots 6 to 9.
  const std::wstring url = Letters(200);
  metadata->SetSpreadValue(kSlotActiveUrlFirst, kSlotActiveUrlLast, url);
  EXPECT_EQ(url.substr(0, 63), SlotValue(6));
  EXPECT_EQ(url.substr(63, 63), SlotValue(7));
  EXPECT_EQ(url.substr(126, 63), SlotValue(8));
  EXPECT_EQ(url.substr(189), SlotValue(9));
  // These slots held letters from the first write and must now be empty.
  for (int slot = 10; slot <= 21; ++slot)
    EXPECT_EQ(L"", SlotValue(slot)) << slot;
  std::wstring joined;
  EXPECT_TRUE(reader.GetJoinedValue(L"active_url", &joined));
  EXPECT_EQ(url, joined);
  // The spread write stops at slot 21 and leaves the next slot's key intact.
  EXPECT_EQ(L"gpu_vendor_id", std::wstring(metadata->entries()[22].key));

  // Text beyond the last slot is dropped.
  metadata->SetSpreadValue(kSlotPavlitTestFirst, kSlotPavlitTestLast,
                           Letters(300));
  EXPECT_TRUE(reader.GetJoinedValue(L"pavlit_test", &joined));
  // 300 characters over four slots keep 4 * 63 = 252; the other 48 are dropped.
  EXPECT_EQ(Letters(4 * 63), joined);
  metadata->SetSpreadValue(kSlotPavlitTestFirst, kSlotPavlitTestLast, L"");
  // Empty text clears all four slots, and an all-empty join returns false.
  EXPECT_FALSE(reader.GetJoinedValue(L"pavlit_test", &joined));
}

TEST(CrashMetadataTest, BlockIsReadOnlyOutsideTheSetters) {
  CrashMetadata* metadata = CrashMetadata::Get();
  metadata->SetValue(kSlotCrashGuid, L"before");
  // The const_cast lets the test write to the block directly, bypassing the setter.
  wchar_t* value =
      const_cast<wchar_t*>(metadata->entries()[kSlotCrashGuid].value);
  using base::win::test::RecordingFilter;
  base::win::test::g_seen_code = 0;
  // The write faults; the recording filter stores the code and handles the exception, so the call
  // returns false.
  EXPECT_FALSE(base::win::CallWithExceptionFilter(
      [value] { value[0] = L'X'; },
      &RecordingFilter<EXCEPTION_EXECUTE_HANDLER>));
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            base::win::test::g_seen_code);
  EXPECT_EQ(L"before", SlotValue(kSlotCrashGuid));

  MEMORY_BASIC_INFORMATION region = {};
  ASSERT_TRUE(::VirtualQuery(metadata->entries(), &region, sizeof(region)));
  EXPECT_EQ(static_cast<DWORD>(PAGE_READONLY), region.Protect);
  // VirtualQuery may report a region longer than the block when later pages share its protection,
  // hence at-least.
  EXPECT_GE(region.RegionSize, 96u * 256u);
}

TEST(CrashMetadataTest, ConcurrentWritersKeepTheBlockConsistent) {
  // Unserialised writers would re-protect the block under each other's
  // copies and fault.
  CrashMetadata* metadata = CrashMetadata::Get();
  // Four distinct slots, one thread each, 500 writes apiece. The last write wins, so slot 22 must
  // end as "22499".
  const int kSlots[] = {kSlotGpuVendorId, kSlotGpuDeviceId,
                        kSlotGpuDriverVersion, kSlotGpuPixelShaderVersion};
  std::vector<std::thread> writers;
  for (int slot : kSlots) {
    writers.emplace_back([metadata, slot] {
      for (int i = 0; i < 500; ++i)
        metadata->SetValue(slot, std::to_wstring(slot * 1000 + i));
    });
  }
  for (std::thread& writer : writers)
    writer.join();
  for (int slot : kSlots)
    EXPECT_EQ(std::to_wstring(slot * 1000 + 499), SlotValue(slot));
  MEMORY_BASIC_INFORMATION region = {};
  ASSERT_TRUE(::VirtualQuery(metadata->entries(), &region, sizeof(region)));
  // Once every writer has finished, the block must be read-only again.
  EXPECT_EQ(static_cast<DWORD>(PAGE_READONLY), region.Protect);
}

TEST(CrashMetadataReaderTest, LookupsOverClientEntries) {
  std::vector<CrashMetadataEntry> entries(5);
  memset(entries.data(), 0, entries.size() * sizeof(CrashMetadataEntry));
  auto set = [&](size_t i, const wchar_t* key, const wchar_t* value) {
    // Copying at most 63 characters into zeroed entries keeps each string terminated.
    wcsncpy(entries[i].key, key, 63);
    wcsncpy(entries[i].value, value, 63);
  };
  set(0, L"origin", L"first");
  set(1, L"origin", L"second");
  set(2, L"process_type", L"");
  // A key and value without terminator, as a lying process may leave them.
  for (wchar_t& c : entries[3].key)
    c = L'k';
  // Filling all 64 characters leaves no terminator in the key or the value.
  for (wchar_t& c : entries[3].value)
    c = L'v';
  set(4, L"ptime", L"1234");

  // Includes a "ptime" entry, as the server's copy of a client's entries does.
  CrashMetadataReader reader(entries.data(), entries.size());
  EXPECT_EQ(&entries[0], reader.Find(L"origin"));
  EXPECT_EQ(L"first", reader.GetValue(L"origin"));
  EXPECT_TRUE(reader.Find(L"process_type"));
  EXPECT_EQ(nullptr, reader.Find(L"missing"));
  EXPECT_EQ(L"", reader.GetValue(L"missing"));
  EXPECT_EQ(L"1234", reader.GetValue(L"ptime"));
  const std::wstring long_key(64, L'k');
  // A 64-character key matches the unterminated entry because KeyOf stops at the slot's end.
  EXPECT_EQ(&entries[3], reader.Find(long_key));
  EXPECT_EQ(std::wstring(64, L'v'), reader.GetValue(long_key));
  std::wstring joined;
  EXPECT_TRUE(reader.GetJoinedValue(L"origin", &joined));
  EXPECT_EQ(L"firstsecond", joined);
  // The key is present but its value is empty, so the join is empty and false.
  EXPECT_FALSE(reader.GetJoinedValue(L"process_type", &joined));
  // Null entries with a count of 3 become a count of 0, so Find returns null.
  EXPECT_FALSE(CrashMetadataReader(nullptr, 3).Find(L"origin"));
}

// Covers precedence and the exact, case-sensitive origin match: a lower-case origin gives empty.
TEST(CrashMetadataReaderTest, Origin) {
  const struct {
    const wchar_t* pavlit_test;
    const wchar_t* origin;
    const wchar_t* expected;
  } kCases[] = {
      {L"", L"", L""},
      {L"", L"Kulp", L"Kulp"},
      {L"", L"kulp", L""},
      {L"", L"Other", L""},
      {L"1", L"Kulp", L"Pavlit"},
      {L"yes", L"", L"Pavlit"},
  };
  for (const auto& test : kCases) {
    // Zero-initialised so every copied string ends inside its slot.
    CrashMetadataEntry entries[2] = {};
    wcscpy(entries[0].key, L"pavlit_test");
    wcscpy(entries[0].value, test.pavlit_test);
    wcscpy(entries[1].key, L"origin");
    wcscpy(entries[1].value, test.origin);
    EXPECT_EQ(test.expected, CrashMetadataReader(entries, 2).GetOrigin())
        << test.pavlit_test << "/" << test.origin;
  }
}

}  // namespace
}  // namespace crash_reporter
