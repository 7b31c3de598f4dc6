// Minidumps of another (crashed) process, written from outside with a hard
// limit on the file size.
//
//   ExceptionInformation block = ...;  // read out of the crashed process
//   crash_reporter::WriteCappedMinidump(process, pid, block, file, 3072000);
//
// The dump is tried first with indirectly referenced memory and, when that
// is too large, again as a normal dump.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_H_

#include <windows.h>

#include <dbghelp.h>
#include <stddef.h>
#include <stdint.h>

#include "base/files/file_path.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"

namespace crash_reporter {

// User stream with the product version and build number ("<version> <build>").
constexpr ULONG kVersionStreamType = 0x10000;
// User stream with the assertion record of an invalid parameter.
constexpr ULONG kAssertionStreamType = 0x10001;

// The exception-information block of a crashed process, as it lies in that
// process's memory (784 bytes): the requesting thread, the address of its
// EXCEPTION_POINTERS (in the crashed process) and the assertion record.
struct ExceptionInformation {
  uint32_t thread_id;
  uint32_t exception_pointers;
  AssertionRecord assertion;
};
static_assert(sizeof(ExceptionInformation) == 784,
              "the block's layout is shared with the crashed process");

// Reads exactly |size| bytes at |address| of |process|; false on a short
// or failed read.
bool ReadRemoteMemory(HANDLE process,
                      uintptr_t address,
                      void* buffer,
                      size_t size);

// Opens |process_id| for reading its memory; invalid (with a warning logged)
// on failure.
base::win::ScopedHandle OpenProcessForReading(DWORD process_id);

// Reads the whole exception-information block at |address| of |process|;
// false, with a warning naming |process_id|, on failure.
bool ReadExceptionInformation(HANDLE process,
                              DWORD process_id,
                              uintptr_t address,
                              ExceptionInformation* block);

// Writes one dump of a given type; a seam for tests.
class MinidumpWriter {
 public:
  virtual ~MinidumpWriter() {}
  // MiniDumpWriteDump's arguments. On failure returns false with the
  // error (GetLastError() of the call) in |error|.
  virtual bool WriteDump(HANDLE process,
                         DWORD process_id,
                         HANDLE file,
                         MINIDUMP_TYPE type,
                         MINIDUMP_EXCEPTION_INFORMATION* exception,
                         MINIDUMP_USER_STREAM_INFORMATION* user_streams,
                         DWORD* error) = 0;
};

// The cap-and-retry loop over |writer|: dump types 0x40 then 0; a dump of
// at most |byte_cap| bytes ends with true; one too large, or a write failing
// with E_INVALIDARG, empties the file and tries the next type. Any other
// failure, or a dump still too large as a normal dump, gives false.
bool WriteCappedMinidumpWith(MinidumpWriter* writer,
                             HANDLE process,
                             DWORD process_id,
                             const ExceptionInformation& block,
                             HANDLE file,
                             uint64_t byte_cap);

// The same with dbghelp's MiniDumpWriteDump, loaded for this call only.
// False when dbghelp or the function is missing.
bool WriteCappedMinidump(HANDLE process,
                         DWORD process_id,
                         const ExceptionInformation& block,
                         HANDLE file,
                         uint64_t byte_cap);

// Creates |path| and writes the capped dump into it; the file is deleted on
// failure.
bool WriteMinidumpFile(HANDLE process,
                       DWORD process_id,
                       const ExceptionInformation& block,
                       const base::FilePath& path,
                       uint64_t byte_cap);

// The dump of a crashed pipe client: the requesting thread id, exception
// pointers and (when |assertion_address| is not 0) the assertion record are
// read at the given addresses in the client.
bool WriteClientMinidump(DWORD process_id,
                         uintptr_t thread_id_address,
                         uintptr_t exception_pointers_address,
                         uintptr_t assertion_address,
                         const base::FilePath& path,
                         uint64_t byte_cap);

// The dump of a crashed reporter whose exception-information block lies at
// |block_address|.
bool WriteReporterMinidump(DWORD process_id,
                           uintptr_t block_address,
                           const base::FilePath& path,
                           uint64_t byte_cap);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_H_
