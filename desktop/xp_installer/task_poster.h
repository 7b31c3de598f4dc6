// A per-run task poster over thread messages and a timer queue, with the
// message loop that runs the posted tasks on the posting thread.
#ifndef DESKTOP_XP_INSTALLER_TASK_POSTER_H_
#define DESKTOP_XP_INSTALLER_TASK_POSTER_H_

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace xp_installer {

// The thread message that carries a task; lParam is the target.
constexpr UINT kTaskMessage = WM_USER + 1;

// An object that accepts posted tasks.
class TaskTarget {
 public:
  virtual ~TaskTarget() = default;
  virtual void OnTask() = 0;
};

// Used on one thread. Targets must be added before tasks for them run and
// removed before they die; tasks for removed targets are dropped.
class TaskPoster {
 public:
  TaskPoster();
  ~TaskPoster();
  TaskPoster(const TaskPoster&) = delete;
  TaskPoster& operator=(const TaskPoster&) = delete;

  void AddTarget(TaskTarget* target);
  void RemoveTarget(TaskTarget* target);

  // Posts a task to `target` on the calling thread, now or after `delay_ms`.
  bool PostTask(DWORD delay_ms, TaskTarget* target);

  // Runs until WM_QUIT; true only when the quit code is 0.
  bool RunLoop();

 private:
  struct DelayedTask {
    TaskPoster* poster;
    DWORD thread_id;
    TaskTarget* target;
    HANDLE timer;
  };
  static void CALLBACK OnTimer(void* parameter, BOOLEAN fired);

  HANDLE queue_;
  std::set<TaskTarget*> targets_;
  std::mutex timers_lock_;
  std::map<DelayedTask*, std::unique_ptr<DelayedTask>> timers_;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_TASK_POSTER_H_
