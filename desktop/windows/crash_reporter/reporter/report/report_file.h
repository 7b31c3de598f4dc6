// Writing a crash report file in one go through stdio.
//
//   WriteReportFile(path, L"wb", [&data](FILE* file) {
//     return fwrite(data.data(), 1, data.size(), file) == data.size();
//   });

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_REPORT_FILE_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_REPORT_FILE_H_

#include <stdio.h>

#include <functional>

#include "base/files/file_path.h"

namespace crash_reporter {

// Opens |path| with the _wfopen |mode|, hands the file to |write| and closes
// it. When |write| or the close fails the file is deleted; every failure is
// logged as a warning and gives false.
bool WriteReportFile(const base::FilePath& path,
                     const wchar_t* mode,
                     const std::function<bool(FILE*)>& write);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_REPORT_FILE_H_
