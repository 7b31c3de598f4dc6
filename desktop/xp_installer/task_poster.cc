#include "desktop/xp_installer/task_poster.h"

namespace xp_installer {

TaskPoster::TaskPoster() : queue_(::CreateTimerQueue()) {}

TaskPoster::~TaskPoster() {
  if (queue_)
    ::DeleteTimerQueueEx(queue_, INVALID_HANDLE_VALUE);
  std::lock_guard<std::mutex> hold(timers_lock_);
  timers_.clear();
}

void TaskPoster::AddTarget(TaskTarget* target) {
  targets_.insert(target);
}

void TaskPoster::RemoveTarget(TaskTarget* target) {
  targets_.erase(target);
}

bool TaskPoster::PostTask(DWORD delay_ms, TaskTarget* target) {
  if (delay_ms == 0) {
    return ::PostThreadMessageW(::GetCurrentThreadId(), kTaskMessage, 0,
                                reinterpret_cast<LPARAM>(target)) != FALSE;
  }
  if (!queue_)
    return false;
  auto task = std::make_unique<DelayedTask>(
      DelayedTask{this, ::GetCurrentThreadId(), target, nullptr});
  DelayedTask* raw = task.get();
  // The lock keeps the callback from reading the record before the timer
  // handle is stored.
  std::lock_guard<std::mutex> hold(timers_lock_);
  if (!::CreateTimerQueueTimer(&raw->timer, queue_, &TaskPoster::OnTimer, raw,
                               delay_ms, 0, WT_EXECUTEINTIMERTHREAD)) {
    return false;
  }
  timers_[raw] = std::move(task);
  return true;
}

// static
void CALLBACK TaskPoster::OnTimer(void* parameter, BOOLEAN /*fired*/) {
  auto* task = static_cast<DelayedTask*>(parameter);
  TaskPoster* poster = task->poster;
  std::lock_guard<std::mutex> hold(poster->timers_lock_);
  ::PostThreadMessageW(task->thread_id, kTaskMessage, 0,
                       reinterpret_cast<LPARAM>(task->target));
  // Fails with ERROR_IO_PENDING from inside the callback, which still
  // deletes the timer once the callback returns.
  ::DeleteTimerQueueTimer(poster->queue_, task->timer, nullptr);
  poster->timers_.erase(task);
}

bool TaskPoster::RunLoop() {
  MSG message;
  for (;;) {
    BOOL result = ::GetMessageW(&message, nullptr, 0, 0);
    if (result == -1)
      return false;
    if (result == 0)
      return message.wParam == 0;
    if (message.hwnd) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      continue;
    }
    if (message.message != kTaskMessage)
      continue;
    // A quit request comes out of GetMessageW only once no other message
    // is posted, which never happens while tasks keep posting tasks.
    MSG quit;
    if (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      return quit.wParam == 0;
    auto* target = reinterpret_cast<TaskTarget*>(message.lParam);
    if (targets_.count(target))
      target->OnTask();
  }
}

}  // namespace xp_installer
