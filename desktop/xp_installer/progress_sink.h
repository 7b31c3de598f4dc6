// Receives download progress.
#ifndef DESKTOP_XP_INSTALLER_PROGRESS_SINK_H_
#define DESKTOP_XP_INSTALLER_PROGRESS_SINK_H_

namespace xp_installer {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // 0 means the total is unknown.
  virtual void SetTotal(int total) = 0;
  virtual void SetCurrent(int position) = 0;
  // The download keeps failing and is waiting to retry.
  virtual void NotifyStalled() = 0;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_PROGRESS_SINK_H_
