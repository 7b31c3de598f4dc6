// Reporter side: the form parameters of crash uploads, built from a client's
// crash metadata, the environment and the product's own constants.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_CRASH_PARAMETERS_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_CRASH_PARAMETERS_H_

#include <windows.h>

#include <map>
#include <string>

#include "base/strings/string_piece.h"

namespace crash_reporter {

class CrashMetadataReader;

// Name -> value, ordered by name. Also the type of the lookup tables.
using ParameterSet = std::map<std::wstring, std::wstring>;

// The reporter's own system values (narrow texts).
struct SystemValues {
  std::string os_version;               // "6.1.7601"; empty on failure
  std::string os_service_pack_version;  // "1.0"; empty without service pack
  std::string cpu_architecture;         // "0x9"
  std::string cpu_level;                // "0x6"
  std::string cpu_revision;             // "0x3a09"
};

class CrashParameterTables {
 public:
  // The process-wide tables, created on first call (concurrent first callers
  // wait) and deleted by the at-exit manager.
  static const CrashParameterTables& Get();

  CrashParameterTables();
  CrashParameterTables(const CrashParameterTables&) = delete;
  CrashParameterTables& operator=(const CrashParameterTables&) = delete;
  ~CrashParameterTables();

  const SystemValues& system_values() const { return system_values_; }
  // Client metadata key -> minidump parameter.
  const ParameterSet& metadata_key_table() const { return metadata_keys_; }
  // Environment variable -> parameter.
  const ParameterSet& minidump_environment_table() const {
    return minidump_environment_;
  }
  const ParameterSet& log_environment_table() const {
    return log_environment_;
  }

 private:
  SystemValues system_values_;
  ParameterSet metadata_keys_;
  ParameterSet minidump_environment_;
  ParameterSet log_environment_;
};

// The system values of this machine (GetVersionExW, GetNativeSystemInfo).
SystemValues ReadSystemValues();
// The same from given records; |version| may be null (the call failed).
SystemValues MakeSystemValues(const OSVERSIONINFOEXW* version,
                              const SYSTEM_INFO& system_info);

// The branding product name in upper case + "_CRASH_EMAIL".
std::wstring GetCrashEmailVariableName();

// For each row of |table|, adds (parameter, value of the variable) when the
// variable holds 1 to 191 characters. Existing parameters are kept.
void AddEnvironmentParameters(const ParameterSet& table,
                              ParameterSet* parameters);

// The four parameter sets; each first empties |parameters|.
// Log of a client crash: environment, "CrashUptime", "origin", "url".
void AddClientLogParameters(const CrashMetadataReader& client,
                            ParameterSet* parameters);
// Log of the reporter's own crash: environment only.
void AddReporterLogParameters(ParameterSet* parameters);
// Minidump of a client crash: environment, mapped metadata, "Origin",
// "BuildID", defaults.
void AddClientMinidumpParameters(const CrashMetadataReader& client,
                                 ParameterSet* parameters);
// Minidump of the reporter's own crash: environment, "ProcessType", defaults.
void AddReporterMinidumpParameters(ParameterSet* parameters);

// Adds "ProductName", "Version", "UBN", "ReleaseChannel", "symbols-package"
// and "BuildID", each only when absent.
void AddDefaultParameters(ParameterSet* parameters);

// The first 8 characters of |build_request_time|, "0" padding up to 6 digits,
// then |build_set|: ("254045", "20160829_081744") -> "20160829254045".
std::wstring MakeBuildId(base::StringPiece16 build_set,
                         base::StringPiece16 build_request_time);
// The build id of a client: its "buildset" and "build_request_time" entries
// where present (even empty), else the product's own values.
std::wstring MakeClientBuildId(const CrashMetadataReader& client);

// 1 to 63 characters, each an ASCII letter or digit, '.', '-' or '_'.
bool IsValidMetadataKey(base::StringPiece16 key);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_CRASH_PARAMETERS_H_
