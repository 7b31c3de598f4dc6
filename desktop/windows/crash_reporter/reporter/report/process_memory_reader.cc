/*
 * Reads another process's memory into one buffer that grows and is reused, counting failed reads
 * and logging only the first kMaxLoggedFailures of them.
 */
#include "desktop/windows/crash_reporter/reporter/report/process_memory_reader.h"

#include "base/logging.h"

namespace crash_reporter {

ProcessMemoryReader::ProcessMemoryReader(HANDLE process) : process_(process) {}

ProcessMemoryReader::~ProcessMemoryReader() = default;

const uint8_t* ProcessMemoryReader::Read(uintptr_t address,
                                         size_t size,
                                         size_t* bytes_read) {
  *bytes_read = 0;
  if (size == 0)
    return nullptr;
  // The buffer only grows, so each call may invalidate the pointer the previous call returned.
  if (buffer_.size() < size)
    buffer_.resize(size);
  SIZE_T read = 0;
  ::ReadProcessMemory(process_, reinterpret_cast<const void*>(address),
                      buffer_.data(), size, &read);
  // Success is judged by the byte count alone, so a partial read of at least one byte returns
  // data.
  if (read >= 1) {
    *bytes_read = read;
    return buffer_.data();
  }
  ++failed_reads_;
  // The counter keeps rising past the limit; the notice is logged once, at exactly the 100th
  // failure.
  if (failed_reads_ <= kMaxLoggedFailures) {
    LOG(WARNING) << "ReadProcessMemory failed for address 0x" << std::hex
                 << address << std::dec << " and size " << size
                 << ", bytes_read=" << read;
    if (failed_reads_ == kMaxLoggedFailures)
      LOG(WARNING) << "Reached limit of logged memory read errors";
  }
  return nullptr;
}

}  // namespace crash_reporter
