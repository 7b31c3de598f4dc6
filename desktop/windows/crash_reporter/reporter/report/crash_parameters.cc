/*
 * Builds the form parameters for four kinds of upload: client and reporter logs, and client and
 * reporter minidumps. Each builder first empties the map. It then adds values in precedence order,
 * because AddIfAbsent never overwrites: environment variables, then client metadata, then origin
 * and build id, and finally product defaults. CrashParameterTables holds the lookup tables and
 * this machine's system values, built once on first use.
 */
#include "desktop/windows/crash_reporter/reporter/report/crash_parameters.h"

#include <atomic>

#include "base/at_exit.h"
#include "base/lazy_instance.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"

namespace crash_reporter {

namespace {

// Environment values of this many characters or more are ignored.
constexpr DWORD kEnvironmentBufferChars = 192;

base::LazyInstance<CrashParameterTables> g_tables = LAZY_INSTANCE_INITIALIZER;

// std::map::emplace leaves an existing name untouched, so the first value added for a name wins.
void AddIfAbsent(const std::wstring& name,
                 const std::wstring& value,
                 ParameterSet* parameters) {
  parameters->emplace(name, value);
}

// Lower-case hex with a 0x prefix: 9 gives "0x9", 0x3A09 gives "0x3a09".
std::string HexText(unsigned value) {
  return base::StringPrintf("0x%x", value);
}

}  // namespace

// static
const CrashParameterTables& CrashParameterTables::Get() {
  return g_tables.Get();
}

// System values are read once here and never refreshed.
CrashParameterTables::CrashParameterTables()
    : system_values_(ReadSystemValues()) {
  const wchar_t* const kMetadataKeys[][2] = {
      {L"version", L"Version"},
      {L"build", L"UBN"},
      {L"process_type", L"ProcessType"},
      {L"active_url", L"URL"},
      {L"gpu_vendor_id", L"gpu_vendor_id"},
      {L"gpu_device_id", L"gpu_device_id"},
      {L"gpu_driver_version", L"gpu_driver_version"},
      {L"gpu_pixel_shader_version", L"gpu_pixel_shader_version"},
      {L"gpu_vertex_shader_version", L"gpu_vertex_shader_version"},
  };
  // Column 0 is the client metadata key; column 1 is the minidump parameter name.
  for (const auto& row : kMetadataKeys)
    metadata_keys_[row[0]] = row[1];
  // The same e-mail variable feeds both tables: "Email" for minidumps and "email" for logs.
  const std::wstring email_variable = GetCrashEmailVariableName();
  minidump_environment_[email_variable] = L"Email";
  log_environment_[email_variable] = L"email";
}

CrashParameterTables::~CrashParameterTables() = default;

SystemValues ReadSystemValues() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  // If the call fails, the record is passed as null and both OS texts stay empty.
  bool have_version =
      ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)) != FALSE;
  SYSTEM_INFO system_info = {};
  ::GetNativeSystemInfo(&system_info);
  return MakeSystemValues(have_version ? &version : nullptr, system_info);
}

SystemValues MakeSystemValues(const OSVERSIONINFOEXW* version,
                              const SYSTEM_INFO& system_info) {
  SystemValues values;
  if (version) {
    values.os_version = base::StringPrintf(
        "%lu.%lu.%lu", version->dwMajorVersion, version->dwMinorVersion,
        version->dwBuildNumber);
    // The service pack text appears only when the major number is non-zero; major 1 with minor 0
    // gives "1.0".
    if (version->wServicePackMajor != 0) {
      values.os_service_pack_version = base::StringPrintf(
          "%u.%u", version->wServicePackMajor, version->wServicePackMinor);
    }
  }
  values.cpu_architecture = HexText(system_info.wProcessorArchitecture);
  values.cpu_level = HexText(system_info.wProcessorLevel);
  values.cpu_revision = HexText(system_info.wProcessorRevision);
  return values;
}

std::wstring GetCrashEmailVariableName() {
  return base::UTF8ToWide(
      base::ToUpperASCII(brivo::branding::GetProductName()) + "_CRASH_EMAIL");
}

void AddEnvironmentParameters(const ParameterSet& table,
                              ParameterSet* parameters) {
  for (const auto& row : table) {
    wchar_t buffer[kEnvironmentBufferChars];
    // The call returns 0 for an unset or empty variable, so neither adds a parameter. A
    // 191-character value returns 191 and is added. A 192-character value needs 193 slots, so the
    // call returns 193 and the value is skipped.
    DWORD length = ::GetEnvironmentVariableW(row.first.c_str(), buffer,
                                             kEnvironmentBufferChars);
    // A value that does not fit returns the size it needs (>= 192).
    if (length >= 1 && length < kEnvironmentBufferChars)
      AddIfAbsent(row.second, std::wstring(buffer, length), parameters);
  }
}

void AddClientLogParameters(const CrashMetadataReader& client,
                            ParameterSet* parameters) {
  parameters->clear();
  AddEnvironmentParameters(CrashParameterTables::Get().log_environment_table(),
                           parameters);
  std::wstring uptime = client.GetValue(L"ptime");
  // Only 4 to 13 characters are taken, and the last three are dropped. "1000" gives "1" and
  // "1234567890123" gives "1234567890"; "999" and any 14-character value add nothing.
  if (uptime.size() >= 4 && uptime.size() <= 13)
    AddIfAbsent(L"CrashUptime", uptime.substr(0, uptime.size() - 3),
                parameters);
  std::wstring origin = client.GetOrigin();
  if (!origin.empty())
    AddIfAbsent(L"origin", origin, parameters);
  std::wstring url;
  // A browser process never gets "url". Other processes get it when active_url has a value joined
  // across its slots.
  if (client.GetValue(L"process_type") != L"browser" &&
      client.GetJoinedValue(L"active_url", &url)) {
    AddIfAbsent(L"url", url, parameters);
  }
}

void AddReporterLogParameters(ParameterSet* parameters) {
  parameters->clear();
  AddEnvironmentParameters(CrashParameterTables::Get().log_environment_table(),
                           parameters);
}

void AddClientMinidumpParameters(const CrashMetadataReader& client,
                                 ParameterSet* parameters) {
  parameters->clear();
  const CrashParameterTables& tables = CrashParameterTables::Get();
  AddEnvironmentParameters(tables.minidump_environment_table(), parameters);
  const ParameterSet& metadata_keys = tables.metadata_key_table();
  for (size_t i = 0; i < client.count(); ++i) {
    const CrashMetadataEntry& entry = client.entries()[i];
    // Entries go in slot order and bypass AddIfAbsent. operator[] creates an empty parameter
    // first, so repeated keys concatenate, and active_url slots become one URL. An empty value
    // still creates its parameter: a "build" entry of "" yields UBN "", which the defaults then
    // leave alone.
    auto row = metadata_keys.find(CrashMetadataReader::KeyOf(entry).as_string());
    if (row == metadata_keys.end())
      continue;
    CrashMetadataReader::ValueOf(entry).AppendToString(
        &(*parameters)[row->second]);
  }
  std::wstring origin = client.GetOrigin();
  if (!origin.empty())
    AddIfAbsent(L"Origin", origin, parameters);
  // Added before AddDefaultParameters, so the client's build id takes precedence over the
  // product's.
  AddIfAbsent(L"BuildID", MakeClientBuildId(client), parameters);
  AddDefaultParameters(parameters);
}

void AddReporterMinidumpParameters(ParameterSet* parameters) {
  parameters->clear();
  AddEnvironmentParameters(
      CrashParameterTables::Get().minidump_environment_table(), parameters);
  // Added before the defaults, so AddDefaultParameters finds a non-test type and picks the browser
  // symbols package.
  AddIfAbsent(L"ProcessType", L"crash_reporter", parameters);
  AddDefaultParameters(parameters);
}

void AddDefaultParameters(ParameterSet* parameters) {
  AddIfAbsent(L"ProductName", L"BrivoDesktop", parameters);
  AddIfAbsent(L"Version", base::UTF8ToWide(brivo::product::GetVersion()),
              parameters);
  AddIfAbsent(L"UBN",
              base::StringPrintf(L"%d", brivo::product::GetBuildNumber()),
              parameters);
  std::wstring channel;
  // Stream ids 2 and 4 get fixed channel names; every other id uses the product's channel name.
  switch (brivo::product::GetStreamId()) {
    case 2:
      channel = L"nightly";
      break;
    case 4:
      channel = L"release";
      break;
    default:
      channel = base::UTF8ToWide(brivo::product::GetChannelName());
      break;
  }
  AddIfAbsent(L"ReleaseChannel", channel, parameters);
  // Reads the ProcessType the caller already added, so this must run after the client or reporter
  // values.
  auto process_type = parameters->find(L"ProcessType");
  bool browser_tests = process_type != parameters->end() &&
                       process_type->second == L"browser_tests";
  AddIfAbsent(L"symbols-package",
              browser_tests ? L"tests-syms" : L"browser-syms", parameters);
  // Because of AddIfAbsent, this product build id applies only when the caller added none.
  AddIfAbsent(
      L"BuildID",
      MakeBuildId(base::StringPrintf(L"%d", brivo::product::GetBuildsetId()),
                  base::UTF8ToWide(brivo::product::GetBuildRequestTime())),
      parameters);
}

std::wstring MakeBuildId(base::StringPiece16 build_set,
                         base::StringPiece16 build_request_time) {
  // A request time shorter than 8 characters is taken whole: ("12", "2016") gives "2016000012".
  std::wstring id =
      build_request_time.substr(0, 8).as_string();
  // Pads the build set to 6 digits but never cuts it: "1234567" stays whole, giving a 15-character
  // id.
  if (build_set.size() < 6)
    id.append(6 - build_set.size(), L'0');
  build_set.AppendToString(&id);
  return id;
}

std::wstring MakeClientBuildId(const CrashMetadataReader& client) {
  // Find separates a missing entry from an empty one. With both entries present but empty, the id
  // is "000000".
  const CrashMetadataEntry* build_set = client.Find(L"buildset");
  const CrashMetadataEntry* request_time = client.Find(L"build_request_time");
  return MakeBuildId(
      build_set ? CrashMetadataReader::ValueOf(*build_set).as_string()
                : base::StringPrintf(L"%d", brivo::product::GetBuildsetId()),
      request_time
          ? CrashMetadataReader::ValueOf(*request_time).as_string()
          : base::UTF8ToWide(brivo::product::GetBuildRequestTime()));
}

bool IsValidMetadataKey(base::StringPiece16 key) {
  // A 64-character key, a blank or any non-ASCII character makes the key invalid.
  if (key.empty() || key.size() > 63)
    return false;
  for (wchar_t c : key) {
    bool valid = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                 (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' ||
                 c == L'_';
    if (!valid)
      return false;
  }
  return true;
}

}  // namespace crash_reporter
