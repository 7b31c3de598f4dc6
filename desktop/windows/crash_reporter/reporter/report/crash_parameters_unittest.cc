/*
 * Tests the upload-parameter and metadata-set builders against hand-built client metadata.
 * ClientEntries packs entries in slot order and hands them to a CrashMetadataReader.
 * ScopedEmailVariable sets the crash e-mail variable for one scope and deletes it afterwards. Get
 * turns a missing parameter into "<absent>", so absence compares like any value. Several
 * expectations depend on the product's own constants, such as its build id, channel, version and
 * build number.
 */
#include "desktop/windows/crash_reporter/reporter/report/crash_parameters.h"

#include <string.h>
#include <wchar.h>

#include <string>
#include <utility>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_metadata_set.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// Client entries built in slot order.
class ClientEntries {
 public:
  // Zero-fills the entry and copies at most length minus one characters, so key and value always
  // end in a terminator even when truncated.
  ClientEntries& Add(const std::wstring& key, const std::wstring& value) {
    CrashMetadataEntry entry;
    memset(&entry, 0, sizeof(entry));
    wcsncpy(entry.key, key.c_str(), kMetadataKeyLength - 1);
    wcsncpy(entry.value, value.c_str(), kMetadataValueLength - 1);
    entries_.push_back(entry);
    return *this;
  }
  CrashMetadataReader reader() const {
    return CrashMetadataReader(entries_.data(), entries_.size());
  }

 private:
  std::vector<CrashMetadataEntry> entries_;
};

// Sets the crash e-mail variable while it exists.
class ScopedEmailVariable {
 public:
  // A null value deletes the variable, which the first environment case uses to mean unset.
  explicit ScopedEmailVariable(const wchar_t* value)
      : name_(GetCrashEmailVariableName()) {
    ::SetEnvironmentVariableW(name_.c_str(), value);
  }
  // Deleting the variable on exit keeps it out of later tests; ReporterParameters expects an empty
  // log set.
  ~ScopedEmailVariable() { ::SetEnvironmentVariableW(name_.c_str(), nullptr); }

 private:
  std::wstring name_;
};

std::wstring Get(const ParameterSet& parameters, const wchar_t* name) {
  auto it = parameters.find(name);
  return it == parameters.end() ? L"<absent>" : it->second;
}

// Cases: a six-digit build set, padding a shorter one, an empty build set that becomes six zeros,
// a seven-digit build set kept whole, and a request time shorter than 8 characters.
TEST(CrashParametersTest, MakeBuildId) {
  const struct {
    const wchar_t* build_set;
    const wchar_t* request_time;
    const wchar_t* expected;
  } kCases[] = {
      {L"254045", L"20160829_081744", L"20160829254045"},
      {L"123", L"20160829_081744", L"20160829000123"},
      {L"", L"20160829_081744", L"20160829000000"},
      {L"1234567", L"20160829_081744", L"201608291234567"},
      {L"12", L"2016", L"2016000012"},
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(test.expected, MakeBuildId(test.build_set, test.request_time))
        << test.build_set;
  }
}

TEST(CrashParametersTest, IsValidMetadataKey) {
  // Boundaries: 63 characters pass and 64 fail; a blank, a non-ASCII letter and a slash each fail.
  const std::pair<std::wstring, bool> kCases[] = {
      {L"", false},
      {L"a", true},
      {L"Az09.-_", true},
      {std::wstring(63, L'k'), true},
      {std::wstring(64, L'k'), false},
      {L"with blank", false},
      {L"caf\u00e9", false},
      {L"a/b", false},
  };
  for (const auto& test : kCases)
    EXPECT_EQ(test.second, IsValidMetadataKey(test.first)) << test.first;
}

TEST(CrashParametersTest, SystemValues) {
  OSVERSIONINFOEXW version = {};
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 1;
  version.dwBuildNumber = 7601;
  SYSTEM_INFO system_info = {};
  system_info.wProcessorArchitecture = 9;
  system_info.wProcessorLevel = 6;
  system_info.wProcessorRevision = 0x3A09;

  SystemValues values = MakeSystemValues(&version, system_info);
  EXPECT_EQ("6.1.7601", values.os_version);
  EXPECT_EQ("", values.os_service_pack_version);
  EXPECT_EQ("0x9", values.cpu_architecture);
  EXPECT_EQ("0x6", values.cpu_level);
  EXPECT_EQ("0x3a09", values.cpu_revision);

  // Raising the major service-pack number to 1, with minor still 0, gives "1.0". Passing a null
  // version then empties both OS texts.
  version.wServicePackMajor = 1;
  EXPECT_EQ("1.0", MakeSystemValues(&version, system_info)
                       .os_service_pack_version);
  values = MakeSystemValues(nullptr, system_info);
  EXPECT_EQ("", values.os_version);
  EXPECT_EQ("", values.os_service_pack_version);
}

// Unset and empty variables add nothing. The lengths then straddle the 192-character buffer: 191
// fits, while 192 and 500 do not, for both the log name "email" and the minidump name "Email".
TEST(CrashParametersTest, EnvironmentValueLengths) {
  const struct {
    const wchar_t* value;  // null: unset
    bool added;
  } kCases[] = {
      {nullptr, false},
      {L"", false},
      {L"a@b", true},
  };
  const CrashParameterTables& tables = CrashParameterTables::Get();
  for (const auto& test : kCases) {
    ScopedEmailVariable email(test.value);
    ParameterSet parameters;
    AddEnvironmentParameters(tables.minidump_environment_table(), &parameters);
    EXPECT_EQ(test.added ? test.value : L"<absent>",
              Get(parameters, L"Email"));
  }
  for (size_t length : {191u, 192u, 500u}) {
    std::wstring value(length, L'e');
    ScopedEmailVariable email(value.c_str());
    ParameterSet parameters;
    AddClientLogParameters(ClientEntries().reader(), &parameters);
    EXPECT_EQ(length < 192 ? value : L"<absent>", Get(parameters, L"email"))
        << length;
    // The map is reused; each builder clears it first, so this check sees only the minidump call's
    // result.
    AddReporterMinidumpParameters(&parameters);
    EXPECT_EQ(length < 192 ? value : L"<absent>", Get(parameters, L"Email"))
        << length;
  }
}

TEST(CrashParametersTest, ClientLogParameters) {
  const struct {
    const wchar_t* ptime;
    const wchar_t* uptime;
  } kUptimes[] = {
      {L"999", L"<absent>"},
      {L"1000", L"1"},
      {L"1234567890123", L"1234567890"},
      {L"12345678901234", L"<absent>"},
  };
  // Each case starts with a "stale" parameter to show that the builder empties the map.
  for (const auto& test : kUptimes) {
    ClientEntries client;
    client.Add(L"ptime", test.ptime);
    ParameterSet parameters = {{L"stale", L"x"}};
    AddClientLogParameters(client.reader(), &parameters);
    EXPECT_EQ(test.uptime, Get(parameters, L"CrashUptime")) << test.ptime;
    EXPECT_EQ(L"<absent>", Get(parameters, L"stale"));
  }

  ClientEntries client;
  // The two active_url slots are joined into one url because the process is not a browser.
  client.Add(L"process_type", L"renderer")
      .Add(L"active_url", L"https://")
      .Add(L"active_url", L"example.com/")
      .Add(L"origin", L"Kulp");
  ParameterSet parameters;
  AddClientLogParameters(client.reader(), &parameters);
  EXPECT_EQ(L"https://example.com/", Get(parameters, L"url"));
  EXPECT_EQ(L"Kulp", Get(parameters, L"origin"));

  ClientEntries browser;
  browser.Add(L"process_type", L"browser").Add(L"active_url", L"https://x/");
  // Reusing the map: the earlier url and origin disappear because the map is cleared, and a
  // browser process gets no url.
  AddClientLogParameters(browser.reader(), &parameters);
  EXPECT_EQ(L"<absent>", Get(parameters, L"url"));
  EXPECT_EQ(L"<absent>", Get(parameters, L"origin"));
}

TEST(CrashParametersTest, ClientMinidumpParameters) {
  // Three 63-character runs plus "tail" make 193 characters. They are split into slots of 63, 63,
  // 63 and 4, which the minidump mapping concatenates back into URL.
  const std::wstring url = std::wstring(63, L'u') + std::wstring(63, L'r') +
                           std::wstring(63, L'l') + L"tail";
  ClientEntries client;
  // The client "version" overrides the product's version, and the empty "build" gives an empty
  // UBN. "buildset" 123, padded and prefixed with the product's request time, forms BuildID.
  // Unmapped keys such as crash_guid, pavlit_test and ptime are not copied.
  client.Add(L"version", L"1.2.3.4")
      .Add(L"build", L"")
      .Add(L"buildset", L"123")
      .Add(L"process_type", L"renderer")
      .Add(L"gpu_vendor_id", L"0x10de")
      .Add(L"crash_guid", L"guid");
  for (size_t offset = 0; offset < url.size(); offset += 63)
    client.Add(L"active_url", url.substr(offset, 63));
  client.Add(L"pavlit_test", L"1").Add(L"ptime", L"5000");

  ParameterSet parameters;
  AddClientMinidumpParameters(client.reader(), &parameters);
  const ParameterSet expected = {
      {L"BuildID", L"20160829000123"},
      {L"Origin", L"Pavlit"},
      {L"ProcessType", L"renderer"},
      {L"ProductName", L"BrivoDesktop"},
      {L"ReleaseChannel", L"release"},
      {L"UBN", L""},
      {L"URL", url},
      {L"Version", L"1.2.3.4"},
      {L"gpu_vendor_id", L"0x10de"},
      {L"symbols-package", L"browser-syms"},
  };
  EXPECT_EQ(expected, parameters);

  // Without build entries the product's own values give the build id.
  ClientEntries tests;
  // A browser_tests process type selects the tests symbols package.
  tests.Add(L"process_type", L"browser_tests");
  AddClientMinidumpParameters(tests.reader(), &parameters);
  EXPECT_EQ(L"20160829254045", Get(parameters, L"BuildID"));
  EXPECT_EQ(L"tests-syms", Get(parameters, L"symbols-package"));
  EXPECT_EQ(base::UTF8ToWide(brivo::product::GetVersion()),
            Get(parameters, L"Version"));
  EXPECT_EQ(std::to_wstring(brivo::product::GetBuildNumber()),
            Get(parameters, L"UBN"));
  EXPECT_EQ(L"<absent>", Get(parameters, L"Origin"));

  // Present but empty entries still count as the client's.
  ClientEntries empty_build;
  // With both entries empty there is no date prefix, and the empty build set pads to six zeros.
  empty_build.Add(L"buildset", L"").Add(L"build_request_time", L"");
  AddClientMinidumpParameters(empty_build.reader(), &parameters);
  EXPECT_EQ(L"000000", Get(parameters, L"BuildID"));
}

TEST(CrashParametersTest, ReporterParameters) {
  ParameterSet parameters = {{L"stale", L"x"}};
  AddReporterMinidumpParameters(&parameters);
  EXPECT_EQ(L"crash_reporter", Get(parameters, L"ProcessType"));
  EXPECT_EQ(L"20160829254045", Get(parameters, L"BuildID"));
  EXPECT_EQ(L"<absent>", Get(parameters, L"stale"));
  // The reporter log builder adds only environment values, so the map ends empty while no e-mail
  // variable is set.
  AddReporterLogParameters(&parameters);
  EXPECT_TRUE(parameters.empty());
}

TEST(CrashMetadataSetTest, ClientList) {
  ClientEntries client;
  // Exercises every filter. Keys with a blank or a non-ASCII letter are invalid, gpu_vendor_id has
  // an empty value, and crash_guid, modules, buildset and ptime are omitted. The two
  // enabled_extensions slots are joined and listed after the plain entries.
  client.Add(L"version", L"9.9.9.9")
      .Add(L"process_type", L"renderer")
      .Add(L"with blank", L"dropped")
      .Add(L"caf\u00e9", L"dropped")
      .Add(L"gpu_vendor_id", L"")
      .Add(L"crash_guid", L"guid")
      .Add(L"modules", L"m")
      .Add(L"buildset", L"1")
      .Add(L"third_party_installs", L"tp")
      .Add(L"enabled_extensions", L"e1,")
      .Add(L"enabled_extensions", L"e2")
      .Add(L"my.key", L"v\u00e9")
      .Add(L"ptime", L"77");
  ProcessMemoryCounters counters;
  counters.working_set_size = 4096;
  counters.peak_working_set_size = 8192;
  // private_usage stays 0 but is still listed, because counters is not null. The version comes
  // from the client; build_number comes from the product, since the client gave no "build".
  MetadataSet set = MakeClientMetadataSet(client.reader(), &counters);

  EXPECT_EQ("9.9.9.9", set.version);
  EXPECT_EQ(std::to_string(brivo::product::GetBuildNumber()),
            set.build_number);
  const SystemValues& system = CrashParameterTables::Get().system_values();
  const MetadataList expected = {
      {"process_type", "renderer"},
      {"my.key", "v\xc3\xa9"},
      {"enabled_extensions", "e1,e2"},
      {"third_party_installs", "tp"},
      {"os_version", system.os_version},
      {"os_service_pack_version", system.os_service_pack_version},
      {"cpu_architecture", system.cpu_architecture},
      {"cpu_level", system.cpu_level},
      {"cpu_revision", system.cpu_revision},
      {"mem_working_set_size", "4096"},
      {"mem_peak_working_set_size", "8192"},
      {"mem_private_usage", "0"},
  };
  EXPECT_EQ(expected, set.list);

  MetadataSet reporter = MakeReporterMetadataSet();
  // The reporter set lists only its process type, with the product's header values.
  EXPECT_EQ((MetadataList{{"process_type", "crash_reporter"}}), reporter.list);
  EXPECT_EQ(brivo::product::GetVersion(), reporter.version);
}

}  // namespace
}  // namespace crash_reporter
