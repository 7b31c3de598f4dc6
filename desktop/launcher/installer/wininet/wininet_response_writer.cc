/*
 * Writes a response body to a file or appends it to a caller's string; Restart lets a body start
 * over by truncating the file or cutting the string back.
 */
#include "desktop/launcher/installer/wininet/wininet_response_writer.h"

#include "base/logging.h"

namespace brivo {
namespace installer {

WininetFileResponseWriter::~WininetFileResponseWriter() = default;

bool WininetFileResponseWriter::Open(const base::FilePath& path) {
  file_.Set(CreateFileW(path.value().c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_.IsValid()) {
    LOG(ERROR) << "Could not open download file for writing " << GetLastError();
    return false;
  }
  return true;
}

bool WininetFileResponseWriter::Write(const char* data, size_t size) {
  DWORD written = 0;
  // A short write counts as a failure too, and the error text is kept for failure().
  if (!file_.IsValid() ||
      !WriteFile(file_.Get(), data, static_cast<DWORD>(size), &written,
                 nullptr) ||
      written != size) {
    failure_ = "Could not write the body: error " +
               std::to_string(GetLastError());
    LOG(ERROR) << "Failed writing response to downloading file: " << failure_;
    return false;
  }
  return true;
}

bool WininetFileResponseWriter::Restart() {
  // Moves to the file's start and truncates there, so later writes replace the dropped body.
  if (!file_.IsValid() ||
      SetFilePointer(file_.Get(), 0, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(file_.Get())) {
    LOG(ERROR) << "Failed writing response to downloading file "
               << GetLastError();
    return false;
  }
  return true;
}

void WininetFileResponseWriter::Close() {
  file_.Close();
}

bool WininetStringResponseWriter::Write(const char* data, size_t size) {
  output_->append(data, size);
  return true;
}

bool WininetStringResponseWriter::Restart() {
  // Cuts back to the length the string had when the writer was made, keeping the caller's earlier
  // text.
  output_->resize(initial_size_);
  return true;
}

}  // namespace installer
}  // namespace brivo
