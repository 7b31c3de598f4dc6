/*
 * Runs one crash-file upload: Upload calls the subclass's DoUpload, which posts the file and its
 * parameters through PostMultipart. Destruction then deletes the file when asked and runs the
 * callback. QueueUpload passes ownership to a pool thread that does both.
 */
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_job.h"

#include <windows.h>

#include <utility>

#include "base/logging.h"
#include "desktop/windows/crash_reporter/reporter/upload/log_zip.h"

namespace crash_reporter {

namespace {

// Takes back ownership of the object that QueueUpload released, so the file clean-up and the
// callback run on this pool thread once Upload returns, whatever it returned.
DWORD WINAPI RunQueuedUpload(void* context) {
  std::unique_ptr<CrashUpload> upload(static_cast<CrashUpload*>(context));
  upload->Upload();
  return 0;
}

}  // namespace

CrashUpload::CrashUpload() = default;

// A failed delete is only logged, and the callback still runs, so a caller counting pending work
// is released even when the file stays.
CrashUpload::~CrashUpload() {
  if (delete_file_when_destroyed_ && !file_path_.empty() &&
      !DeleteFileW(file_path_.c_str())) {
    LOG(WARNING) << "Could not delete crash file, error "
                 << GetLastError();
  }
  if (!destruction_callback_.is_null())
    destruction_callback_.Run();
}

bool CrashUpload::Upload() {
  return DoUpload();
}

LogUpload::LogUpload(bool zip) : zip_(zip) {}

bool LogUpload::DoUpload() {
  const UploadConfig& config = GetUploadConfig();
  if (!zip_) {
    return PostMultipart(config.user_agent_suffix, config.url,
                         upload_parameters(), {{L"file", file_path()}}, nullptr,
                         nullptr, nullptr);
  }
  std::wstring zip_path = file_path() + L".zip";
  if (!ZipLogFile(file_path(), zip_path))
    return false;
  bool posted =
      PostMultipart(config.user_agent_suffix, config.url, upload_parameters(),
                    {{L"file", zip_path}}, nullptr, nullptr, nullptr);
  // The zip is removed whatever the post returned; the log itself is left to the destructor.
  DeleteFileW(zip_path.c_str());
  return posted;
}

MinidumpUpload::MinidumpUpload() = default;

MinidumpUpload::MinidumpUpload(const std::wstring& collector_url)
    : collector_url_(collector_url) {}

bool MinidumpUpload::DoUpload() {
  const std::wstring& url =
      collector_url_.empty() ? GetUploadConfig().minidump_url : collector_url_;
  // No suffix here, so minidump posts carry the bare kCrashUserAgent.
  return PostMultipart(std::wstring(), url, upload_parameters(),
                       {{L"upload_file_minidump", file_path()}}, nullptr,
                       nullptr, nullptr);
}

bool QueueUpload(std::unique_ptr<CrashUpload> upload,
                 const std::wstring& file_path,
                 bool delete_file,
                 const base::Closure& on_destroyed) {
  upload->set_file(file_path, delete_file);
  upload->set_destruction_callback(on_destroyed);
  if (QueueUserWorkItem(&RunQueuedUpload, upload.get(),
                        WT_EXECUTELONGFUNCTION)) {
    // Ownership passes to the pool only on success. On failure the unique_ptr destroys the upload
    // on return, so on_destroyed runs before false comes back.
    upload.release();
    return true;
  }
  LOG(WARNING) << "Could not queue crash upload, error " << GetLastError();
  return false;
}

}  // namespace crash_reporter
