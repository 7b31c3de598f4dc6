// Bounds a synchronous WinINet call as a whole: holds the request that the
// call waits on and closes it from a timer thread when its time runs out.
// On Windows, closing a request's handle from another thread ends a call
// blocked on it; Wine's WinINet finishes the call first (see README).
#ifndef DESKTOP_XP_INSTALLER_REQUEST_DEADLINE_H_
#define DESKTOP_XP_INSTALLER_REQUEST_DEADLINE_H_

#include <windows.h>

#include <mutex>

#include "desktop/xp_installer/scoped_handle.h"

namespace xp_installer {

class RequestDeadline {
 public:
  // Holds `request` and closes it after `timeout_ms` unless Stop() comes
  // first. When no timer can be made, running() is false and the request
  // stays open until Stop().
  RequestDeadline(ScopedInternetHandle request, DWORD timeout_ms);
  ~RequestDeadline();
  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;

  bool running() const { return timer_ != nullptr; }

  // Stops the time, waiting for a close under way, and gives the request
  // back: an empty owner when the time ran out and the request was closed.
  ScopedInternetHandle Stop();

 private:
  static void CALLBACK OnTimeUp(void* self, BOOLEAN fired);

  std::mutex lock_;
  ScopedInternetHandle request_;
  HANDLE timer_ = nullptr;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_REQUEST_DEADLINE_H_
