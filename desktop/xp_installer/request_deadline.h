// Bounds a synchronous WinINet call as a whole: holds the request that the
// call waits on and, when its time runs out, ends it from a pool thread.
// Closing a request's handle ends a call blocked on it on Windows; Wine's
// WinINet finishes the call first, which only the end of the request's
// connection brings about, so the owner is called on to end that first.
#ifndef DESKTOP_XP_INSTALLER_REQUEST_DEADLINE_H_
#define DESKTOP_XP_INSTALLER_REQUEST_DEADLINE_H_

#include <windows.h>

#include <functional>
#include <mutex>

#include "desktop/xp_installer/scoped_handle.h"

namespace xp_installer {

class RequestDeadline {
 public:
  // Holds `request`; after `timeout_ms`, unless Stop() comes first, calls
  // `on_time_up` on a pool thread and closes the request. When no timer
  // can be made, running() is false and the request stays open until
  // Stop().
  RequestDeadline(ScopedInternetHandle request, DWORD timeout_ms,
                  std::function<void()> on_time_up);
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
  const std::function<void()> on_time_up_;
  HANDLE timer_ = nullptr;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_REQUEST_DEADLINE_H_
