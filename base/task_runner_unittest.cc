/*
 * Tests PostTaskAndReply: which thread runs the task and the reply, and which thread releases
 * their bound state when the task runs, is refused, or is dropped by a loop that goes away. Also
 * tests that a runner's last release goes through OnDestruct, and that ThreadTaskRunnerHandle is
 * per thread. ThreadRecorder writes the id of the thread that destroys it, and the tests treat 0
 * as not yet destroyed. LoopThread runs a message loop on a thread of its own.
 */
#include "base/task_runner.h"

#include <memory>
#include <thread>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/waitable_event.h"
#include "base/thread_task_runner_handle.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Records on which thread it was destroyed.
class ThreadRecorder : public RefCountedThreadSafe<ThreadRecorder> {
 public:
  explicit ThreadRecorder(DWORD* destroyed_on) : destroyed_on_(destroyed_on) {}
  void Method() {}

 private:
  friend class RefCountedThreadSafe<ThreadRecorder>;
  // Runs when the last reference goes and stores the current thread id through the pointer given
  // at construction.
  ~ThreadRecorder() { *destroyed_on_ = ::GetCurrentThreadId(); }
  DWORD* destroyed_on_;
};

// A message loop on a thread of its own.
class LoopThread {
 public:
  // The constructor blocks on |started_| until the new thread has published runner_, thread_id_
  // and quit_, so those fields can be read once it returns.
  LoopThread() : started_(true, false) {
    thread_ = std::thread([this] {
      MessageLoop loop;
      runner_ = loop.task_runner();
      thread_id_ = ::GetCurrentThreadId();
      RunLoop run_loop;
      quit_ = run_loop.QuitClosure();
      started_.Signal();
      run_loop.Run();
    });
    started_.Wait();
  }
  ~LoopThread() {
    // Quitting through a posted task lets every task queued earlier run first. The join then waits
    // for the loop thread to end.
    runner_->PostTask(FROM_HERE, quit_);
    thread_.join();
  }

  scoped_refptr<SingleThreadTaskRunner> runner_;
  DWORD thread_id_ = 0;

 private:
  WaitableEvent started_;
  Closure quit_;
  std::thread thread_;
};

TEST(PostTaskAndReplyTest, ReplyRunsOnOriginAfterTaskWasReleased) {
  MessageLoop loop;
  LoopThread destination;
  DWORD task_ran_on = 0;
  DWORD task_destroyed_on = 0;
  DWORD reply_ran_on = 0;
  bool task_destroyed_before_reply = false;
  RunLoop run_loop;

  // The scoped_refptr bound into the task holds the only reference, so the recorder is destroyed
  // wherever the task closure is released.
  ThreadRecorder* recorder = new ThreadRecorder(&task_destroyed_on);
  Closure quit = run_loop.QuitClosure();
  // The reply marks whether the task's recorder had already been destroyed when it ran, then stops
  // the main thread's run loop.
  EXPECT_TRUE(destination.runner_->PostTaskAndReply(
      FROM_HERE,
      Bind(
          [](DWORD* ran_on, scoped_refptr<ThreadRecorder>) {
            *ran_on = ::GetCurrentThreadId();
          },
          &task_ran_on, scoped_refptr<ThreadRecorder>(recorder)),
      Bind(
          [](DWORD* ran_on, DWORD* task_destroyed_on, bool* before,
             const Closure& quit) {
            *ran_on = ::GetCurrentThreadId();
            *before = *task_destroyed_on != 0;
            quit.Run();
          },
          &reply_ran_on, &task_destroyed_on, &task_destroyed_before_reply,
          quit)));
  // Runs this thread's loop until the reply quits it. The reply reaches the origin thread through
  // this loop.
  run_loop.Run();

  EXPECT_EQ(destination.thread_id_, task_ran_on);
  EXPECT_EQ(::GetCurrentThreadId(), reply_ran_on);
  EXPECT_TRUE(task_destroyed_before_reply);
  EXPECT_EQ(::GetCurrentThreadId(), task_destroyed_on);
}

// Refuses every task.
class RefusingTaskRunner : public TaskRunner {
 public:
  // Refuses every post, so PostTaskAndReply takes its failure path.
  bool PostDelayedTask(const tracked_objects::Location&,
                       const Closure&,
                       TimeDelta) override {
    return false;
  }
  bool RunsTasksOnCurrentThread() const override { return false; }
};

// A task and a reply that note the thread their bound state is released on.
Closure RecordingTask(DWORD* destroyed_on) {
  // The recorder is bound as the method's receiver. The tests expect it to be destroyed when this
  // closure is released.
  return Bind(&ThreadRecorder::Method, new ThreadRecorder(destroyed_on));
}
Closure RecordingReply(bool* ran, DWORD* destroyed_on) {
  return Bind([](bool* ran, scoped_refptr<ThreadRecorder>) { *ran = true; },
              ran,
              scoped_refptr<ThreadRecorder>(new ThreadRecorder(destroyed_on)));
}

TEST(PostTaskAndReplyTest, RefusedTaskReleasesBothHereAndNeverReplies) {
  MessageLoop loop;
  scoped_refptr<TaskRunner> refusing = new RefusingTaskRunner();
  DWORD task_destroyed_on = 0;
  DWORD reply_destroyed_on = 0;
  bool reply_ran = false;
  EXPECT_FALSE(refusing->PostTaskAndReply(
      FROM_HERE, RecordingTask(&task_destroyed_on),
      RecordingReply(&reply_ran, &reply_destroyed_on)));
  // After a refusal, both closures are released here during the call, before any loop runs.
  EXPECT_EQ(::GetCurrentThreadId(), task_destroyed_on);
  EXPECT_EQ(::GetCurrentThreadId(), reply_destroyed_on);
  // Running the loop until idle shows that no reply was queued for later.
  RunLoop().RunUntilIdle();
  EXPECT_FALSE(reply_ran);
}

TEST(PostTaskAndReplyTest, DestinationGoneBeforeRunningReleasesBothOnOrigin) {
  MessageLoop loop;
  DWORD task_destroyed_on = 0;
  DWORD reply_destroyed_on = 0;
  bool reply_ran = false;
  std::unique_ptr<MessageLoop> destination = MessageLoop::CreateUnbound(
      MessageLoop::TYPE_DEFAULT, MessageLoop::MessagePumpFactoryCallback());
  // The unbound loop accepts the post even though it will never run the task.
  EXPECT_TRUE(destination->task_runner()->PostTaskAndReply(
      FROM_HERE, RecordingTask(&task_destroyed_on),
      RecordingReply(&reply_ran, &reply_destroyed_on)));
  // Destroyed on another thread with the task still queued.
  std::thread([&] { destination.reset(); }).join();
  // Destroying the destination on another thread releases neither closure there.
  EXPECT_EQ(0u, task_destroyed_on);
  EXPECT_EQ(0u, reply_destroyed_on);
  // The releases were queued back to this thread's loop and happen only when it runs.
  RunLoop().RunUntilIdle();
  EXPECT_EQ(::GetCurrentThreadId(), task_destroyed_on);
  EXPECT_EQ(::GetCurrentThreadId(), reply_destroyed_on);
  EXPECT_FALSE(reply_ran);
}

TEST(PostTaskAndReplyTest, OwnLoopDestroyedWithTheTaskQueuedReleasesBoth) {
  DWORD task_destroyed_on = 0;
  DWORD reply_destroyed_on = 0;
  bool reply_ran = false;
  {
    MessageLoop loop;
    // The loop is both destination and origin. Destroying it with the task still queued releases
    // both closures on this thread, and the reply never runs.
    EXPECT_TRUE(loop.task_runner()->PostTaskAndReply(
        FROM_HERE, RecordingTask(&task_destroyed_on),
        RecordingReply(&reply_ran, &reply_destroyed_on)));
  }
  EXPECT_EQ(::GetCurrentThreadId(), task_destroyed_on);
  EXPECT_EQ(::GetCurrentThreadId(), reply_destroyed_on);
  EXPECT_FALSE(reply_ran);
}

// Counts its deletion and lets a subclass decide where it happens.
class CountingDestructRunner : public RefusingTaskRunner {
 public:
  explicit CountingDestructRunner(int* on_destruct) : on_destruct_(on_destruct) {}

 private:
  // Counts each call, then defers to the base class, which deletes the runner.
  void OnDestruct() const override {
    ++*on_destruct_;
    TaskRunner::OnDestruct();
  }
  int* on_destruct_;
};

TEST(TaskRunnerTest, LastReleaseGoesThroughOnDestruct) {
  int on_destruct = 0;
  {
    scoped_refptr<TaskRunner> runner = new CountingDestructRunner(&on_destruct);
    // Two references exist, but OnDestruct runs only on the last release, so the count ends at 1.
    scoped_refptr<TaskRunner> copy = runner;
  }
  EXPECT_EQ(1, on_destruct);
}

// The handle is installed on this thread for its scope only.
TEST(ThreadTaskRunnerHandleTest, InstallsAndRemovesTheThreadsRunner) {
  EXPECT_FALSE(ThreadTaskRunnerHandle::IsSet());
  EXPECT_FALSE(ThreadTaskRunnerHandle::Get());
  std::unique_ptr<MessageLoop> unbound = MessageLoop::CreateUnbound(
      MessageLoop::TYPE_DEFAULT, MessageLoop::MessagePumpFactoryCallback());
  {
    ThreadTaskRunnerHandle handle(unbound->task_runner());
    EXPECT_TRUE(ThreadTaskRunnerHandle::IsSet());
    EXPECT_EQ(unbound->task_runner(), ThreadTaskRunnerHandle::Get());
    // Another thread has none.
    bool other_has_one = true;
    // The slot is thread-local, so another thread sees no handle while this one has one.
    std::thread([&] { other_has_one = ThreadTaskRunnerHandle::IsSet(); })
        .join();
    EXPECT_FALSE(other_has_one);
  }
  EXPECT_FALSE(ThreadTaskRunnerHandle::IsSet());
}

}  // namespace
}  // namespace base
