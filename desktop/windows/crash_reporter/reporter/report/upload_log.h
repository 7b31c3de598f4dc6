// The upload log of a crashed reporter: a short text head (product, crashed
// program, exception, metadata) followed by the raw bytes of its minidump,
// uploaded as one file.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_UPLOAD_LOG_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_UPLOAD_LOG_H_

#include <windows.h>

#include <stdint.h>

#include <string>

#include "base/files/file_path.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_metadata_set.h"

namespace crash_reporter {

// Everything an upload log says.
struct UploadLogContent {
  UploadLogContent();
  UploadLogContent(const UploadLogContent& other);
  ~UploadLogContent();

  // Header values and the (key, value) list.
  MetadataSet metadata;
  // Base name of the crashed program's file.
  std::wstring program_name;
  uint32_t exception_code = 0;
  uint64_t exception_address = 0;
  // The raw dump.
  std::string minidump;
};

// The bytes of an upload log.
std::string FormatUploadLog(const UploadLogContent& content);

// Writes the upload log of the crashed reporter |process_id|, whose
// exception-information block lies at |block_address| in its memory, to
// |path|; the embedded dump is capped at |byte_cap| bytes. Nothing is left
// at |path| on failure.
bool WriteReporterUploadLog(DWORD process_id,
                            uintptr_t block_address,
                            const base::FilePath& path,
                            uint64_t byte_cap);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_UPLOAD_LOG_H_
