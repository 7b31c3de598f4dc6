#include "desktop/xp_installer/request_deadline.h"

namespace xp_installer {

RequestDeadline::RequestDeadline(ScopedInternetHandle request,
                                 DWORD timeout_ms,
                                 std::function<void()> on_time_up)
    : request_(std::move(request)), on_time_up_(std::move(on_time_up)) {
  // A pool thread closes the request: the timer thread stays free for the
  // task poster's timers while WinINet tears the request down.
  if (!::CreateTimerQueueTimer(&timer_, nullptr, &RequestDeadline::OnTimeUp,
                               this, timeout_ms, 0, WT_EXECUTEONLYONCE)) {
    timer_ = nullptr;
  }
}

RequestDeadline::~RequestDeadline() {
  Stop();
}

ScopedInternetHandle RequestDeadline::Stop() {
  if (timer_) {
    // Returns once a callback under way has ended.
    ::DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    timer_ = nullptr;
  }
  std::lock_guard<std::mutex> hold(lock_);
  return std::move(request_);
}

// static
void CALLBACK RequestDeadline::OnTimeUp(void* self, BOOLEAN /*fired*/) {
  auto* deadline = static_cast<RequestDeadline*>(self);
  std::lock_guard<std::mutex> hold(deadline->lock_);
  deadline->on_time_up_();
  deadline->request_.reset();
}

}  // namespace xp_installer
