// Reads memory of another process into a reusable buffer.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_PROCESS_MEMORY_READER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_PROCESS_MEMORY_READER_H_

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace crash_reporter {

class MemoryReader {
 public:
  virtual ~MemoryReader() = default;
  // Reads up to |size| bytes at |address|. Returns the bytes (valid until
  // the next call) and their count in |bytes_read| when at least one byte
  // was read; else null.
  virtual const uint8_t* Read(uintptr_t address,
                              size_t size,
                              size_t* bytes_read) = 0;
};

// The first 100 failed reads are logged, then once
// "Reached limit of logged memory read errors".
class ProcessMemoryReader : public MemoryReader {
 public:
  static constexpr int kMaxLoggedFailures = 100;

  // |process| is borrowed and must outlive the reader.
  explicit ProcessMemoryReader(HANDLE process);
  ProcessMemoryReader(const ProcessMemoryReader&) = delete;
  ProcessMemoryReader& operator=(const ProcessMemoryReader&) = delete;
  ~ProcessMemoryReader() override;

  const uint8_t* Read(uintptr_t address,
                      size_t size,
                      size_t* bytes_read) override;

  int failed_reads() const { return failed_reads_; }

 private:
  HANDLE process_;
  std::vector<uint8_t> buffer_;
  int failed_reads_ = 0;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_PROCESS_MEMORY_READER_H_
