#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_RESPONSE_WRITER_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_RESPONSE_WRITER_H_

#include <windows.h>
#include <stddef.h>

#include <string>

#include "base/files/file_path.h"

namespace brivo {
namespace installer {

// Receives a response body. The base accepts and drops everything.
class WininetResponseWriter {
 public:
  virtual ~WininetResponseWriter() = default;
  virtual bool Write(const char* data, size_t size) { return true; }
  // Drops what was written so far: the body starts again from its first
  // byte (a server answered a resumed request with the whole body).
  virtual bool Restart() { return true; }
  virtual void Close() {}
  // Why the last Write failed.
  virtual std::string failure() const { return "Could not write the body"; }
};

// Writes the body to a file created (or truncated) by Open; refuses a body
// larger than |size_limit| bytes (0: any size).
class WininetFileResponseWriter : public WininetResponseWriter {
 public:
  explicit WininetFileResponseWriter(size_t size_limit = 0)
      : size_limit_(size_limit) {}
  ~WininetFileResponseWriter() override;
  WininetFileResponseWriter(const WininetFileResponseWriter&) = delete;
  WininetFileResponseWriter& operator=(const WininetFileResponseWriter&) =
      delete;

  bool Open(const base::FilePath& path);
  bool Write(const char* data, size_t size) override;
  bool Restart() override;
  void Close() override;
  std::string failure() const override { return failure_; }

 private:
  const size_t size_limit_;
  size_t written_ = 0;
  std::string failure_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Appends the body to a caller's string, which must outlive the writer.
class WininetStringResponseWriter : public WininetResponseWriter {
 public:
  explicit WininetStringResponseWriter(std::string* output)
      : output_(output), initial_size_(output->size()) {}
  bool Write(const char* data, size_t size) override;
  bool Restart() override;

 private:
  std::string* output_;
  size_t initial_size_;  // Restart keeps what the string held before.
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_RESPONSE_WRITER_H_
