// Packs a crash log into a new zip archive for upload: one entry
// "crashlog.txt", deflated at level 9, without extra fields or comments.
//
//   if (crash_reporter::ZipLogFile(log_path, log_path + L".zip")) ...

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_LOG_ZIP_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_LOG_ZIP_H_

#include <stddef.h>

#include <string>

namespace crash_reporter {

// The log is read in pieces of at most this many bytes.
constexpr size_t kLogZipReadPiece = 1048576;

// Creates |zip_path| (replacing any file there) holding |log_path|. True
// only when the log is not empty, every piece was read and written and the
// archive closed cleanly; otherwise |zip_path| is deleted.
bool ZipLogFile(const std::wstring& log_path, const std::wstring& zip_path);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_LOG_ZIP_H_
