/*
 * Opens the report with _wfopen, runs the caller's writer on it and closes it; if the write or the
 * close fails, the partial file is deleted and false is returned with a warning.
 */
#include "desktop/windows/crash_reporter/reporter/report/report_file.h"

#include "base/files/file_util.h"
#include "base/logging.h"

namespace crash_reporter {

bool WriteReportFile(const base::FilePath& path,
                     const wchar_t* mode,
                     const std::function<bool(FILE*)>& write) {
  FILE* file = ::_wfopen(path.value().c_str(), mode);
  if (!file) {
    LOG(WARNING) << "Could not open " << path.value();
    return false;
  }
  const bool written = write(file);
  // The close is checked even after a failed write, because fclose flushes buffered data and can
  // fail on its own.
  const bool closed = fclose(file) == 0;
  if (!written || !closed) {
    LOG(WARNING) << "Could not write " << path.value();
    base::DeleteFile(path, false);
    return false;
  }
  return true;
}

}  // namespace crash_reporter
