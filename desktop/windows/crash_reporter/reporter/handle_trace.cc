/*
 * Reads a crashed client's handle-trace ring out of its memory and logs it. LogClientHandleTrace
 * takes the ring's address from the client's metadata as hex text, copies the whole ring from the
 * process and passes it to FormatHandleTrace, filtered to one handle when "invalid_handle" parses.
 * FormatHandleTrace walks backwards from the newest index, one line per record.
 */
#include "desktop/windows/crash_reporter/reporter/handle_trace.h"

#include <memory>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump.h"

namespace crash_reporter {

namespace {

// False when the entry is missing or empty or the hex parse fails; "0x1A2B" and "1a2b" both give
// 0x1A2B.
bool ReadHexValue(const CrashMetadataReader& client,
                  const wchar_t* key,
                  uint32_t* value) {
  std::wstring text = client.GetValue(key);
  if (text.empty())
    return false;
  if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
    text = text.substr(2);
  return base::HexStringToUInt(base::WideToUTF8(text), value);
}

std::string FormatRecord(const HandleTraceRecord& record) {
  // The info field may fill all 32 bytes with no terminating zero, so its length is bounded by
  // strnlen.
  std::string info(record.info, strnlen(record.info, sizeof(record.info)));
  std::string line = base::StringPrintf(
      "Handle %x, timestamp %u, info %s, type %u, thread id %u, inherit %u, "
      "protect from close %u, backtrace",
      record.handle, record.timestamp, info.c_str(), record.type,
      record.thread_id, record.inherit, record.protect_from_close);
  // The backtrace ends at the first zero address, or after 20 entries.
  for (uint32_t address : record.backtrace) {
    if (!address)
      break;
    base::StringAppendF(&line, " %x", address);
  }
  return line;
}

}  // namespace

std::vector<std::string> FormatHandleTrace(const HandleTraceRing& ring,
                                           const uint32_t* only_handle) {
  std::vector<std::string> lines;
  // Both indices come from the client's memory and are checked before any record is indexed.
  if (ring.newest >= kHandleTraceRecordCount ||
      ring.oldest >= kHandleTraceRecordCount) {
    return lines;
  }
  uint32_t index = ring.newest;
  for (size_t visited = 0;
       index != ring.oldest && visited < kHandleTraceRecordCount &&
       lines.size() < kMaxListedHandleRecords;
       ++visited) {
    // Steps back before reading, since newest is one past the newest record; index 0 wraps to
    // record 499.
    index = index ? index - 1 : kHandleTraceRecordCount - 1;
    const HandleTraceRecord& record = ring.records[index];
    if (!only_handle || record.handle == *only_handle)
      lines.push_back(FormatRecord(record));
  }
  return lines;
}

void LogClientHandleTrace(HANDLE process, const CrashMetadataReader& client) {
  uint32_t address = 0;
  // A zero address is treated like a missing entry.
  if (!ReadHexValue(client, L"handle_info_items", &address) || !address)
    return;
  auto ring = std::make_unique<HandleTraceRing>();
  if (!ReadRemoteMemory(process, address, ring.get(), sizeof(*ring))) {
    LOG(WARNING) << "Cannot read the handle trace";
    return;
  }
  uint32_t invalid_handle = 0;
  // Without a parsable invalid_handle, every record is listed.
  bool filtered = ReadHexValue(client, L"invalid_handle", &invalid_handle);
  for (const std::string& line :
       FormatHandleTrace(*ring, filtered ? &invalid_handle : nullptr)) {
    LOG(INFO) << line;
  }
}

}  // namespace crash_reporter
