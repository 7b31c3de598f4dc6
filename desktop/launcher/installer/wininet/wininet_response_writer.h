#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_RESPONSE_WRITER_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_RESPONSE_WRITER_H_

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/files/file_path.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

// Receives a response body. The base accepts and drops everything.
class WininetResponseWriter {
 public:
  // |size_limit|: the most body bytes this writer takes (0: no bound of its
  // own); the downloader ends a download that announces or brings more.
  explicit WininetResponseWriter(uint64_t size_limit = 0)
      : size_limit_(size_limit) {}
  virtual ~WininetResponseWriter() = default;
  virtual bool Write(const char* data, size_t size) { return true; }
  // Drops what was written so far: the body starts again from its first
  // byte (a server answered a resumed request with the whole body).
  virtual bool Restart() { return true; }
  virtual void Close() {}
  // Why the last Write failed.
  virtual std::string failure() const { return "Could not write the body"; }
  uint64_t size_limit() const { return size_limit_; }

 private:
  const uint64_t size_limit_;
};

// Writes the body to a file created (or truncated) by Open.
class WininetFileResponseWriter : public WininetResponseWriter {
 public:
  explicit WininetFileResponseWriter(uint64_t size_limit = 0)
      : WininetResponseWriter(size_limit) {}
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
  std::string failure_;
  base::win::ScopedHandle file_;
};

// Appends the body to a caller's string, which must outlive the writer.
class WininetStringResponseWriter : public WininetResponseWriter {
 public:
  WininetStringResponseWriter(std::string* output, uint64_t size_limit = 0)
      : WininetResponseWriter(size_limit),
        output_(output),
        initial_size_(output->size()) {}
  bool Write(const char* data, size_t size) override;
  bool Restart() override;

 private:
  std::string* output_;
  size_t initial_size_;  // Restart keeps what the string held before.
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_RESPONSE_WRITER_H_
