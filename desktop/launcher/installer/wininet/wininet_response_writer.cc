#include "desktop/launcher/installer/wininet/wininet_response_writer.h"

#include "base/logging.h"

namespace brivo {
namespace installer {

WininetFileResponseWriter::~WininetFileResponseWriter() {
  Close();
}

bool WininetFileResponseWriter::Open(const base::FilePath& path) {
  Close();
  file_ = CreateFileW(path.value().c_str(), GENERIC_WRITE, 0, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    LOG(ERROR) << "Could not open download file for writing " << GetLastError();
    return false;
  }
  return true;
}

bool WininetFileResponseWriter::Write(const char* data, size_t size) {
  if (size_limit_ && size > size_limit_ - written_) {
    failure_ = "the body is larger than its cap of " +
               std::to_string(size_limit_) + " bytes";
    return false;
  }
  DWORD written = 0;
  if (file_ == INVALID_HANDLE_VALUE ||
      !WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) ||
      written != size) {
    failure_ = "Could not write the body: error " +
               std::to_string(GetLastError());
    LOG(ERROR) << "Failed writing response to downloading file: " << failure_;
    return false;
  }
  written_ += size;
  return true;
}

bool WininetFileResponseWriter::Restart() {
  if (file_ == INVALID_HANDLE_VALUE ||
      SetFilePointer(file_, 0, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(file_)) {
    LOG(ERROR) << "Failed writing response to downloading file "
               << GetLastError();
    return false;
  }
  written_ = 0;
  return true;
}

void WininetFileResponseWriter::Close() {
  if (file_ != INVALID_HANDLE_VALUE) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
}

bool WininetStringResponseWriter::Write(const char* data, size_t size) {
  output_->append(data, size);
  return true;
}

bool WininetStringResponseWriter::Restart() {
  output_->resize(initial_size_);
  return true;
}

}  // namespace installer
}  // namespace brivo
