// Test-only reading of minidump files.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_TEST_UTIL_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_TEST_UTIL_H_

#include <windows.h>

#include <dbghelp.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>

namespace crash_reporter {
namespace test {

// The streams of a dump file by type; empty when it is not a minidump.
inline std::map<ULONG32, std::string> ReadMinidumpStreams(
    const std::string& dump) {
  std::map<ULONG32, std::string> streams;
  MINIDUMP_HEADER header;
  if (dump.size() < sizeof(header))
    return streams;
  memcpy(&header, dump.data(), sizeof(header));
  if (header.Signature != 0x504D444D)  // "MDMP"
    return streams;
  for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
    MINIDUMP_DIRECTORY entry;
    const size_t offset = header.StreamDirectoryRva + i * sizeof(entry);
    if (offset + sizeof(entry) > dump.size())
      break;
    memcpy(&entry, dump.data() + offset, sizeof(entry));
    if (uint64_t{entry.Location.Rva} + entry.Location.DataSize > dump.size())
      continue;
    streams[entry.StreamType] =
        dump.substr(entry.Location.Rva, entry.Location.DataSize);
  }
  return streams;
}

}  // namespace test
}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_TEST_UTIL_H_
