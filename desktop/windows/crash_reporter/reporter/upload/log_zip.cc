/*
 * Packs one log file into a fresh zip archive holding a single deflated entry. ZipLogFile opens
 * the log, creates the archive through minizip's wide-character Win32 file functions and hands
 * both to WriteLogEntry, which streams the log in fixed-size pieces into the entry. The archive is
 * closed even when writing failed, and on any failure it is deleted, so a failed call leaves no
 * archive behind.
 */
#include "desktop/windows/crash_reporter/reporter/upload/log_zip.h"

#include <stdio.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "base/logging.h"
#include "minizip/zip.h"

#include "minizip/iowin32.h"  // after zip.h, whose declarations it uses

namespace crash_reporter {

namespace {

// Deleter for ScopedFile; std::unique_ptr calls it only for a non-null FILE*, so fclose never sees
// null.
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

// Writes the whole log into the open archive's single entry.
bool WriteLogEntry(zipFile zip, FILE* log) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  zip_fileinfo info = {};
  info.tmz_date.tm_sec = now.wSecond;
  info.tmz_date.tm_min = now.wMinute;
  info.tmz_date.tm_hour = now.wHour;
  info.tmz_date.tm_mday = now.wDay;
  // SYSTEMTIME months run 1..12, while tm_mon counts from 0.
  info.tmz_date.tm_mon = now.wMonth - 1;
  info.tmz_date.tm_year = now.wYear;
  if (zipOpenNewFileInZip(zip, "crashlog.txt", &info, nullptr, 0, nullptr, 0,
                          nullptr, Z_DEFLATED, 9) != ZIP_OK) {
    return false;
  }
  std::vector<char> piece(kLogZipReadPiece);
  size_t total = 0;
  bool written = true;
  for (;;) {
    // A read shorter than the piece means end of file or an error; ferror below tells them apart.
    size_t read = fread(piece.data(), 1, piece.size(), log);
    // A zero-byte read writes nothing. For a log that is an exact multiple of the piece size, the
    // last pass reads 0 and only ends the loop.
    if (read > 0 &&
        zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(read)) !=
            ZIP_OK) {
      written = false;
      break;
    }
    total += read;
    // For a log of kLogZipReadPiece + 1000 bytes: the first pass reads a full piece and loops, and
    // the second reads 1000 and stops.
    if (read < piece.size())
      break;
  }
  bool read_all = !ferror(log);
  // The entry is closed even after a failed write, so zipClose later sees no open entry.
  bool entry_closed = zipCloseFileInZip(zip) == ZIP_OK;
  // total > 0 rejects an empty log even though every call succeeded.
  return written && read_all && entry_closed && total > 0;
}

}  // namespace

bool ZipLogFile(const std::wstring& log_path, const std::wstring& zip_path) {
  ScopedFile log(_wfopen(log_path.c_str(), L"rb"));
  if (!log) {
    LOG(WARNING) << "Could not open crash log for zipping";
    return false;
  }
  zlib_filefunc64_def file_functions;
  // With the W functions, minizip treats the path argument as a wchar_t string, so
  // zip_path.c_str() can be passed as is.
  fill_win32_filefunc64W(&file_functions);
  // APPEND_STATUS_CREATE makes a new archive, replacing any file already at zip_path.
  zipFile zip = zipOpen2_64(zip_path.c_str(), APPEND_STATUS_CREATE, nullptr,
                            &file_functions);
  if (!zip) {
    LOG(WARNING) << "Could not create crash log zip";
    return false;
  }
  bool entry_ok = WriteLogEntry(zip, log.get());
  // Closing comes before the result check so the file handle is released before DeleteFileW.
  bool closed = zipClose(zip, nullptr) == ZIP_OK;
  if (entry_ok && closed)
    return true;
  LOG(WARNING) << "Could not zip crash log";
  DeleteFileW(zip_path.c_str());
  return false;
}

}  // namespace crash_reporter
