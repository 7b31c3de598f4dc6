/*
 * Builds the metadata sets printed in text reports. One comes from a crashed client's metadata
 * slots plus this machine's system values and optional memory counters; the other serves the
 * reporter's own logs. Order in the client list: plain entries in slot order, then joined keys in
 * kJoinedKeys order, then system values, then memory counters. Header fields take the client's
 * first "version" and "build" entries, and empty fields fall back to the product's own values.
 */
#include "desktop/windows/crash_reporter/reporter/report/crash_metadata_set.h"

#include "base/strings/string_number_conversions.h"
#include "base/strings/string_piece.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_parameters.h"

namespace crash_reporter {

namespace {

// Keys never listed.
const wchar_t* const kOmittedKeys[] = {
    L"ptime",   L"active_url",        L"crash_guid",     L"modules",
    L"handle_info_items", L"invalid_handle", L"buildset",
    L"build_request_time",
};

// Keys whose values are joined over their slots and listed after the rest.
const wchar_t* const kJoinedKeys[] = {
    L"pavlit_test",           L"enabled_extensions",
    L"disabled_extensions",   L"blacklisted_extensions",
    L"terminated_extensions", L"third_party_installs",
};

// Exact, case-sensitive comparison against each listed key.
template <size_t N>
bool IsOneOf(base::StringPiece16 key, const wchar_t* const (&keys)[N]) {
  for (const wchar_t* candidate : keys) {
    if (key == candidate)
      return true;
  }
  return false;
}

// Only empty fields are filled, so a client's values win. A client "build" entry with an empty
// value leaves build_number empty, and it receives the product's build number here.
void FillMissingHeaderValues(MetadataSet* set) {
  if (set->version.empty())
    set->version = brivo::product::GetVersion();
  if (set->build_number.empty())
    set->build_number = base::IntToString(brivo::product::GetBuildNumber());
  if (set->crash_log_product_suffix.empty())
    set->crash_log_product_suffix = brivo::branding::GetCrashLogProductSuffix();
}

}  // namespace

MetadataSet::MetadataSet() = default;
MetadataSet::MetadataSet(const MetadataSet& other) = default;
MetadataSet::MetadataSet(MetadataSet&& other) = default;
MetadataSet& MetadataSet::operator=(const MetadataSet& other) = default;
MetadataSet& MetadataSet::operator=(MetadataSet&& other) = default;
MetadataSet::~MetadataSet() = default;

MetadataSet MakeClientMetadataSet(const CrashMetadataReader& client,
                                  const ProcessMemoryCounters* counters) {
  MetadataSet set;
  for (size_t i = 0; i < client.count(); ++i) {
    const CrashMetadataEntry& entry = client.entries()[i];
    base::StringPiece16 key = CrashMetadataReader::KeyOf(entry);
    base::StringPiece16 value = CrashMetadataReader::ValueOf(entry);
    // Joined keys are skipped per slot because each is added once below, built from all its slots.
    if (!IsValidMetadataKey(key) || IsOneOf(key, kOmittedKeys) ||
        IsOneOf(key, kJoinedKeys)) {
      continue;
    }
    if (key == L"version") {
      // Only the first occurrence counts; "version" and "build" go into the header, never into the
      // list.
      if (set.version.empty())
        set.version = base::WideToUTF8(value);
      continue;
    }
    if (key == L"build") {
      if (set.build_number.empty())
        set.build_number = base::WideToUTF8(value);
      continue;
    }
    // Entries with empty values are left out of the list.
    if (!value.empty())
      set.list.emplace_back(base::WideToUTF8(key), base::WideToUTF8(value));
  }
  for (const wchar_t* key : kJoinedKeys) {
    std::wstring value;
    // A joined key is listed only when GetJoinedValue reports it present.
    if (client.GetJoinedValue(key, &value))
      set.list.emplace_back(base::WideToUTF8(key), base::WideToUTF8(value));
  }
  // System values describe the reporter's machine, read once by CrashParameterTables, not anything
  // sent by the client.
  const SystemValues& system = CrashParameterTables::Get().system_values();
  set.list.emplace_back("os_version", system.os_version);
  set.list.emplace_back("os_service_pack_version",
                        system.os_service_pack_version);
  set.list.emplace_back("cpu_architecture", system.cpu_architecture);
  set.list.emplace_back("cpu_level", system.cpu_level);
  set.list.emplace_back("cpu_revision", system.cpu_revision);
  FillMissingHeaderValues(&set);
  // Without counters, the three memory keys are absent.
  if (counters) {
    set.list.emplace_back("mem_working_set_size",
                          base::Uint64ToString(counters->working_set_size));
    set.list.emplace_back(
        "mem_peak_working_set_size",
        base::Uint64ToString(counters->peak_working_set_size));
    set.list.emplace_back("mem_private_usage",
                          base::Uint64ToString(counters->private_usage));
  }
  return set;
}

MetadataSet MakeReporterMetadataSet() {
  MetadataSet set;
  set.list.emplace_back("process_type", "crash_reporter");
  FillMissingHeaderValues(&set);
  return set;
}

}  // namespace crash_reporter
