// The handle trace of a crashed client: the ring of recent handle
// operations that the client's handle verifier keeps, read out of the
// client and listed as log lines.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_HANDLE_TRACE_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_HANDLE_TRACE_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace crash_reporter {

class CrashMetadataReader;

constexpr size_t kHandleTraceRecordCount = 500;
constexpr size_t kMaxListedHandleRecords = 200;
constexpr size_t kHandleTraceBacktraceLength = 20;

// One record of the ring, as the client lays it out (136 bytes).
struct HandleTraceRecord {
  uint32_t handle;
  uint32_t timestamp;
  char info[32];
  uint32_t type;
  uint32_t thread_id;
  uint32_t inherit;
  uint32_t protect_from_close;
  uint32_t backtrace[kHandleTraceBacktraceLength];
};
static_assert(sizeof(HandleTraceRecord) == 136, "a ring record is 136 bytes");

// The ring and its two indices (68008 bytes).
struct HandleTraceRing {
  HandleTraceRecord records[kHandleTraceRecordCount];
  uint32_t newest;  // one past the newest record
  uint32_t oldest;
};
static_assert(sizeof(HandleTraceRing) == 68008, "the ring is 68008 bytes");

// The lines of |ring|, newest first, back to the oldest index, at most 200;
// only records of |*only_handle| when it is not null. Empty when an index
// is out of range.
std::vector<std::string> FormatHandleTrace(const HandleTraceRing& ring,
                                           const uint32_t* only_handle);

// Reads the ring at the client's "handle_info_items" address and logs its
// lines (informational). Does nothing without that entry or on a short read.
void LogClientHandleTrace(HANDLE process, const CrashMetadataReader& client);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_HANDLE_TRACE_H_
