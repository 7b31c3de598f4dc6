// One crash file to upload: a zipped or plain crash log to the configured
// upload URL, or a minidump to the minidump collector. Run it where it was
// made (Upload(), then destroy) or on the system thread pool (QueueUpload).
//
//   auto upload = std::make_unique<crash_reporter::LogUpload>(true);
//   *upload->parameters() = log_parameters;
//   crash_reporter::QueueUpload(std::move(upload), log_path, !keep_logs,
//                               base::Bind(&ReleasePendingWork));

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_JOB_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_JOB_H_

#include <memory>
#include <string>

#include "base/callback.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload.h"

namespace crash_reporter {

class CrashUpload {
 public:
  CrashUpload(const CrashUpload&) = delete;
  CrashUpload& operator=(const CrashUpload&) = delete;
  // Deletes the file when asked to, whether or not it was uploaded (uploads
  // are never retried). Then runs the destruction callback.
  virtual ~CrashUpload();

  // Sends the file with the parameters; never retried.
  bool Upload();

  void set_file(const std::wstring& path, bool delete_when_destroyed) {
    file_path_ = path;
    delete_file_when_destroyed_ = delete_when_destroyed;
  }
  const std::wstring& file_path() const { return file_path_; }
  UploadParameters* parameters() { return &parameters_; }
  // Run at the end of the destructor (the caller's pending-work count).
  void set_destruction_callback(const base::Closure& callback) {
    destruction_callback_ = callback;
  }

 protected:
  CrashUpload();

  virtual bool DoUpload() = 0;

  const UploadParameters& upload_parameters() const { return parameters_; }

 private:
  std::wstring file_path_;
  bool delete_file_when_destroyed_ = false;
  UploadParameters parameters_;
  base::Closure destruction_callback_;
};

// A crash log, sent as file part "file" to GetUploadConfig().url. Zipped
// into file path + ".zip" first when asked; that zip is deleted afterwards
// whatever happened, and a log that cannot be zipped is not sent.
class LogUpload : public CrashUpload {
 public:
  explicit LogUpload(bool zip);

 private:
  bool DoUpload() override;

  bool zip_;
};

// A minidump, sent as file part "upload_file_minidump" to
// GetUploadConfig().minidump_url, or to |collector_url|.
class MinidumpUpload : public CrashUpload {
 public:
  MinidumpUpload();
  explicit MinidumpUpload(const std::wstring& collector_url);

 private:
  bool DoUpload() override;

  std::wstring collector_url_;
};

// Runs |upload| on the system thread pool (a long function) and destroys it
// there. |on_destroyed| runs when the object is destroyed: after the upload,
// or at once when queuing fails, which is then reported as false.
bool QueueUpload(std::unique_ptr<CrashUpload> upload,
                 const std::wstring& file_path,
                 bool delete_file,
                 const base::Closure& on_destroyed);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_CRASH_UPLOAD_JOB_H_
