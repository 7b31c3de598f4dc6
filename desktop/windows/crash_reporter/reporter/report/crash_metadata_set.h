// Reporter side: the metadata of a text report or upload log: the header
// values and the ordered (key, value) list printed under "metadata:".

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_CRASH_METADATA_SET_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_CRASH_METADATA_SET_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace crash_reporter {

class CrashMetadataReader;

// UTF-8 (key, value) pairs in print order.
using MetadataList = std::vector<std::pair<std::string, std::string>>;

struct MetadataSet {
  MetadataSet();
  MetadataSet(const MetadataSet& other);
  MetadataSet(MetadataSet&& other);
  MetadataSet& operator=(const MetadataSet& other);
  MetadataSet& operator=(MetadataSet&& other);
  ~MetadataSet();

  // Header values: the crashed program's version and build number, and the
  // crash-log product suffix of the branding.
  std::string version;
  std::string build_number;
  std::string crash_log_product_suffix;
  MetadataList list;
};

// Memory counters of a crashed process, in bytes.
struct ProcessMemoryCounters {
  uint64_t working_set_size = 0;
  uint64_t peak_working_set_size = 0;
  uint64_t private_usage = 0;
};

// The set of a client's text report: the client's valid entries, the joined
// extension values, the reporter's system values, the header (the client's
// "version" and "build", else the reporter's own), then the memory counters
// of the crashed process when |counters| is not null.
MetadataSet MakeClientMetadataSet(const CrashMetadataReader& client,
                                  const ProcessMemoryCounters* counters);

// The set of the reporter's own logs: ("process_type", "crash_reporter") and
// the reporter's header values.
MetadataSet MakeReporterMetadataSet();

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_CRASH_METADATA_SET_H_
