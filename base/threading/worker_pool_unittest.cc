/*
 * Checks WorkerPool from the posting side. Tasks must land on a thread other than the test's and
 * see RunsTasksOnCurrentThread as true there, for slow and fast posts alike, while the test thread
 * sees it as false. The reply test runs a MessageLoop on the test thread and posts a task that
 * holds a ref-counted Probe, together with a reply that quits the RunLoop. It then checks that the
 * reply ran on the test thread, after the task's Probe had already been released.
 */
#include "base/threading/worker_pool.h"

#include "base/bind.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"

namespace base {

namespace {

struct TaskRecord {
  PlatformThreadId thread = 0;
  bool runs_tasks_on_current_thread = false;
};

void RecordTask(TaskRecord* record, WaitableEvent* done) {
  record->thread = PlatformThread::CurrentId();
  // Records the pool flag as it is seen from inside the task.
  record->runs_tasks_on_current_thread = WorkerPool::RunsTasksOnCurrentThread();
  done->Signal();
}

TEST(WorkerPoolTest, RunsTasksOnPoolThreads) {
  for (bool task_is_slow : {false, true}) {
    TaskRecord record;
    // The task signals last, so every field of the record is filled in once Wait returns.
    WaitableEvent done(true, false);
    ASSERT_TRUE(WorkerPool::PostTask(
        FROM_HERE, Bind(&RecordTask, &record, &done), task_is_slow));
    done.Wait();
    EXPECT_NE(0u, record.thread);
    EXPECT_NE(PlatformThread::CurrentId(), record.thread);
    EXPECT_TRUE(record.runs_tasks_on_current_thread) << task_is_slow;
  }
  EXPECT_FALSE(WorkerPool::RunsTasksOnCurrentThread());
}

// Tells whether it is still alive; bound into the task.
class Probe : public RefCountedThreadSafe<Probe> {
 public:
  explicit Probe(bool* alive) : alive_(alive) { *alive_ = true; }
  void Run() { ran_on_ = PlatformThread::CurrentId(); }
  PlatformThreadId ran_on() const { return ran_on_; }

 private:
  friend class RefCountedThreadSafe<Probe>;
  ~Probe() { *alive_ = false; }

  bool* alive_;
  PlatformThreadId ran_on_ = 0;
};

struct ReplyRecord {
  bool ran = false;
  PlatformThreadId thread = 0;
  bool task_released_before_reply = false;
};

TEST(WorkerPoolTest, PostTaskAndReplyRepliesOnThePostingThread) {
  // The reply needs a task runner on the posting thread; this loop provides one, and run_loop.Run
  // drives it until the reply calls quit.
  MessageLoop loop;
  RunLoop run_loop;
  bool probe_alive = false;
  // The raw pointer is handed to make_scoped_refptr below, so the closure's reference is the only
  // one, and the Probe dies when the task closure is released.
  Probe* probe = new Probe(&probe_alive);
  PlatformThreadId task_thread = 0;
  ReplyRecord reply;

  ASSERT_TRUE(WorkerPool::PostTaskAndReply(
      FROM_HERE,
      Bind(
          [](scoped_refptr<Probe> probe, PlatformThreadId* task_thread) {
            probe->Run();
            *task_thread = PlatformThread::CurrentId();
          },
          make_scoped_refptr(probe), &task_thread),
      Bind(
          [](ReplyRecord* reply, const bool* probe_alive, Closure quit) {
            reply->ran = true;
            reply->thread = PlatformThread::CurrentId();
            // Reading probe_alive here shows whether the task closure, and with it the Probe, was
            // already gone before the reply ran.
            reply->task_released_before_reply = !*probe_alive;
            quit.Run();
          },
          &reply, &probe_alive, run_loop.QuitClosure()),
      true));
  run_loop.Run();

  EXPECT_TRUE(reply.ran);
  EXPECT_EQ(PlatformThread::CurrentId(), reply.thread);
  EXPECT_NE(0u, task_thread);
  EXPECT_NE(PlatformThread::CurrentId(), task_thread);
  EXPECT_TRUE(reply.task_released_before_reply);
}

}  // namespace

}  // namespace base
