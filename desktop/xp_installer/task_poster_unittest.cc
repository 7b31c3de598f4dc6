#include "desktop/xp_installer/task_poster.h"

#include <string>

#include "gtest/gtest.h"

namespace xp_installer {
namespace {

// Appends its name to a shared log; quits with `quit_code` when asked.
class LoggingTarget : public TaskTarget {
 public:
  LoggingTarget(std::string* log, char name, int quit_code = -1)
      : log_(log), name_(name), quit_code_(quit_code) {}
  void OnTask() override {
    *log_ += name_;
    if (quit_code_ >= 0)
      ::PostQuitMessage(quit_code_);
  }

 private:
  std::string* log_;
  char name_;
  int quit_code_;
};

TEST(TaskPosterTest, RunsImmediateBeforeDelayedTasksAndDropsRemovedTargets) {
  std::string log;
  TaskPoster poster;
  LoggingTarget immediate(&log, 'a');
  LoggingTarget removed(&log, 'x');
  LoggingTarget delayed(&log, 'b', 0);
  poster.AddTarget(&immediate);
  poster.AddTarget(&removed);
  poster.AddTarget(&delayed);
  ASSERT_TRUE(poster.PostTask(30, &delayed));
  ASSERT_TRUE(poster.PostTask(0, &removed));
  ASSERT_TRUE(poster.PostTask(0, &immediate));
  poster.RemoveTarget(&removed);
  EXPECT_TRUE(poster.RunLoop());
  EXPECT_EQ("ab", log);
}

TEST(TaskPosterTest, NonZeroQuitCodeEndsTheLoopWithFalse) {
  std::string log;
  TaskPoster poster;
  LoggingTarget cancel(&log, 'c', 1);
  poster.AddTarget(&cancel);
  ASSERT_TRUE(poster.PostTask(0, &cancel));
  EXPECT_FALSE(poster.RunLoop());
  EXPECT_EQ("c", log);
}

// Posts itself again on every task, like a download in progress.
class EndlessTarget : public TaskTarget {
 public:
  explicit EndlessTarget(TaskPoster* poster) : poster_(poster) {}
  void OnTask() override {
    if (++runs_ == 3)
      ::PostQuitMessage(1);  // As a closed dialog does.
    poster_->PostTask(0, this);
  }
  int runs_ = 0;

 private:
  TaskPoster* poster_;
};

TEST(TaskPosterTest, QuitEndsTheLoopWhileTasksKeepComing) {
  TaskPoster poster;
  EndlessTarget endless(&poster);
  poster.AddTarget(&endless);
  ASSERT_TRUE(poster.PostTask(0, &endless));
  EXPECT_FALSE(poster.RunLoop());
  EXPECT_EQ(3, endless.runs_);
}

TEST(TaskPosterTest, DestroyingThePosterCancelsPendingTimers) {
  std::string log;
  {
    TaskPoster poster;
    LoggingTarget late(&log, 'l');
    poster.AddTarget(&late);
    ASSERT_TRUE(poster.PostTask(60000, &late));
  }
  // A task for a target of a finished poster must not run in a later loop.
  TaskPoster next;
  LoggingTarget quit(&log, 'q', 0);
  next.AddTarget(&quit);
  ASSERT_TRUE(next.PostTask(0, &quit));
  EXPECT_TRUE(next.RunLoop());
  EXPECT_EQ("q", log);
}

}  // namespace
}  // namespace xp_installer
