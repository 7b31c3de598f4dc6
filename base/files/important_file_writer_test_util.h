#ifndef BASE_FILES_IMPORTANT_FILE_WRITER_TEST_UTIL_H_
#define BASE_FILES_IMPORTANT_FILE_WRITER_TEST_UTIL_H_

#include "base/callback.h"
#include "base/location.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "gtest/gtest.h"

namespace base {

// A commit timer for ImportantFileWriter::SetTimerForTesting that fires only
// when the test calls Fire.
class ManualCommitTimer : public Timer {
 public:
  ManualCommitTimer() : Timer(false, false), running_(false), starts_(0) {}

  bool IsRunning() const override { return running_; }
  void Start(const tracked_objects::Location&,
             TimeDelta delay,
             const Closure& task) override {
    running_ = true;
    delay_ = delay;
    task_ = task;
    ++starts_;
  }
  void Stop() override {
    running_ = false;
    task_.Reset();
  }
  void Reset() override {}

  // Runs the scheduled task as the expiring timer would.
  void Fire() {
    ASSERT_TRUE(running_);
    Closure task = task_;
    Stop();
    task.Run();
  }

  TimeDelta delay() const { return delay_; }
  int starts() const { return starts_; }

 private:
  bool running_;
  TimeDelta delay_;
  Closure task_;
  int starts_;
};

}  // namespace base

#endif  // BASE_FILES_IMPORTANT_FILE_WRITER_TEST_UTIL_H_
