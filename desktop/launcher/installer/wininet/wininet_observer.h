#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_OBSERVER_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_OBSERVER_H_

#include <stdint.h>

#include <string>

namespace brivo {
namespace installer {

// Events of a download, for statistics. A chunk is one request of the
// download: the first one and each resume. Called on WinINet's threads and
// on the downloading thread, one call at a time. The base records nothing.
class WininetObserver {
 public:
  virtual ~WininetObserver() = default;
  virtual void OnChunkStart(uint64_t offset) {}
  // The server's address as text.
  virtual void OnConnected(const std::string& address) {}
  virtual void OnRedirect(const std::wstring& url) {}
  virtual void OnHeader(const std::wstring& name, const std::wstring& value) {}
  virtual void OnWininetError(unsigned long code) {}
  virtual void OnHttpStatus(unsigned long status) {}
  virtual void OnRetry(int count) {}
  virtual void OnChunkEnd(uint64_t offset) {}
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_OBSERVER_H_
