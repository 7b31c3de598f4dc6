/*
 * Tests the message loop through its public interface on each built-in pump type: ordering of
 * immediate and delayed tasks, quitting when idle, posts from other threads, nested runs and
 * non-nestable deferral, high-resolution tracking, DeleteSoon, task observers, binding and unbound
 * loops, a factory pump, and how destruction releases queued tasks. Tracked and Reposter count
 * their own destruction, so a test can tell whether a posted closure was freed without running.
 */
#include "base/message_loop/message_loop.h"

#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/memory/ref_counted.h"
#include "base/pending_task.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/thread_task_runner_handle.h"
#include "gtest/gtest.h"

namespace base {
namespace {

void RecordOrder(std::vector<int>* order, int value) {
  order->push_back(value);
}

// Records its destruction: tells whether a posted closure was released.
class Tracked : public RefCountedThreadSafe<Tracked> {
 public:
  explicit Tracked(int* destroyed) : destroyed_(destroyed) {}
  void Method() {}

 private:
  friend class RefCountedThreadSafe<Tracked>;
  // Counts rather than sets a flag, so one counter can track several releases.
  ~Tracked() { ++*destroyed_; }
  int* destroyed_;
};

// The delayed queue is a heap with its largest element on top, so a task that should run first
// compares greater. With equal times the sequence number decides, and the cases expect a wrap to
// still count as later: 0x7FFFFFFF precedes the wrapped INT_MIN, and -1 precedes 0.
TEST(PendingTaskTest, HeapOrderByTimeThenSequenceNumberAcrossWrap) {
  const TimeTicks t1 = TimeTicks() + TimeDelta::FromMilliseconds(1);
  const TimeTicks t2 = TimeTicks() + TimeDelta::FromMilliseconds(2);
  struct Case {
    TimeTicks time_a;
    int seq_a;
    TimeTicks time_b;
    int seq_b;
    bool a_runs_first;
  } cases[] = {
      {t1, 5, t2, 1, true},          // Earlier time wins over sequence.
      {t2, 1, t1, 5, false},
      {t1, 1, t1, 2, true},          // Equal times: posting order.
      {t1, 2, t1, 1, false},
      {t1, 0x7FFFFFFF, t1, static_cast<int>(0x80000000u), true},  // Wrapped.
      {t1, -1, t1, 0, true},
  };
  for (const Case& c : cases) {
    PendingTask a(FROM_HERE, Closure(), c.time_a, true);
    a.sequence_num = c.seq_a;
    PendingTask b(FROM_HERE, Closure(), c.time_b, true);
    b.sequence_num = c.seq_b;
    // The task that runs first is the larger one in the heap.
    EXPECT_EQ(c.a_runs_first, b < a) << c.seq_a << " vs " << c.seq_b;
    // Checking both directions makes sure a and b never both compare less than each other.
    EXPECT_EQ(c.a_runs_first, !(a < b)) << c.seq_a << " vs " << c.seq_b;
  }
}

// Each parameterized test gets a fresh loop of the given type, bound to the test thread by
// construction.
class MessageLoopTypeTest : public testing::TestWithParam<MessageLoop::Type> {
 protected:
  MessageLoop loop_{GetParam()};
};

// TYPE_CUSTOM is left out because it needs a pump factory.
INSTANTIATE_TEST_SUITE_P(AllPumps,
                         MessageLoopTypeTest,
                         testing::Values(MessageLoop::TYPE_DEFAULT,
                                         MessageLoop::TYPE_UI,
                                         MessageLoop::TYPE_IO));

// Expected order: the plain, zero-delay and negative-delay tasks in posting order, then 4 at 5 ms,
// then the two 20 ms tasks in posting order; the quit, also at 20 ms, is posted after them and so
// runs last.
TEST_P(MessageLoopTypeTest, TasksRunInPostingOrderAndDelayedByTime) {
  std::vector<int> order;
  loop_.PostDelayedTask(FROM_HERE, Bind(&RecordOrder, &order, 5),
                        TimeDelta::FromMilliseconds(20));
  loop_.PostDelayedTask(FROM_HERE, Bind(&RecordOrder, &order, 4),
                        TimeDelta::FromMilliseconds(5));
  loop_.PostDelayedTask(FROM_HERE, Bind(&RecordOrder, &order, 6),
                        TimeDelta::FromMilliseconds(20));
  loop_.PostTask(FROM_HERE, Bind(&RecordOrder, &order, 1));
  // Zero and negative delays are immediate tasks.
  loop_.PostDelayedTask(FROM_HERE, Bind(&RecordOrder, &order, 2), TimeDelta());
  loop_.PostDelayedTask(FROM_HERE, Bind(&RecordOrder, &order, 3),
                        TimeDelta::FromMilliseconds(-5));
  RunLoop run_loop;
  loop_.PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                        TimeDelta::FromMilliseconds(20));
  run_loop.Run();
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), order);
}

// Tasks that are not yet due do not keep RunUntilIdle running: only the immediate task runs.
TEST_P(MessageLoopTypeTest, QuitWhenIdleLeavesFarDelayedTasksQueued) {
  std::vector<int> order;
  loop_.PostDelayedTask(FROM_HERE, Bind(&RecordOrder, &order, 2),
                        TimeDelta::Max());
  loop_.PostDelayedTask(FROM_HERE, Bind(&RecordOrder, &order, 3),
                        TimeDelta::FromDays(365));
  loop_.PostTask(FROM_HERE, Bind(&RecordOrder, &order, 1));
  RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<int>{1}, order);
}

// Four threads post 500 tasks each at once after a shared start signal; every count must reach
// 500. The counters are only changed by tasks on the loop thread.
TEST_P(MessageLoopTypeTest, TasksPostedFromOtherThreadsAllRun) {
  const int kThreads = 4;
  const int kTasksPerThread = 500;
  std::vector<int> counts(kThreads, 0);
  scoped_refptr<SingleThreadTaskRunner> runner = loop_.task_runner();
  // Manual-reset and unsignaled, so one Signal releases every waiting thread.
  WaitableEvent go(true, false);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.Wait();
      for (int i = 0; i < kTasksPerThread; ++i) {
        runner->PostTask(FROM_HERE, Bind([](int* count) { ++*count; },
                                         &counts[t]));
      }
    });
  }
  go.Signal();
  for (std::thread& thread : threads)
    thread.join();
  // Joining first means all 2000 posts are queued before the loop runs.
  RunLoop().RunUntilIdle();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(kTasksPerThread, counts[t]);
}

// If the wake-up from the other thread were lost, Run() would never return.
TEST_P(MessageLoopTypeTest, PostFromAnotherThreadWakesSleepingLoop) {
  RunLoop run_loop;
  scoped_refptr<SingleThreadTaskRunner> runner = loop_.task_runner();
  WaitableEvent loop_running(true, false);
  loop_.PostTask(FROM_HERE,
                 Bind([](WaitableEvent* e) { e->Signal(); }, &loop_running));
  std::thread poster([&] {
    // Posted only once the loop runs, so it may well be asleep.
    loop_running.Wait();
    runner->PostTask(FROM_HERE, run_loop.QuitClosure());
  });
  run_loop.Run();
  poster.join();
}

// Inside the outer task the nested RunLoop runs task 2 and its quit, while the non-nestable task 4
// waits until the outer task has returned, giving 1, 2, 3, 4.
TEST_P(MessageLoopTypeTest, NestedRunLoopRunsTasksAndDefersNonNestable) {
  std::vector<int> order;
  loop_.PostTask(
      FROM_HERE,
      Bind(
          [](MessageLoop* loop, std::vector<int>* order) {
            order->push_back(1);
            RunLoop nested;
            loop->PostNonNestableTask(FROM_HERE, Bind(&RecordOrder, order, 4));
            loop->PostTask(FROM_HERE, Bind(&RecordOrder, order, 2));
            loop->PostTask(FROM_HERE, nested.QuitWhenIdleClosure());
            EXPECT_TRUE(MessageLoop::current()->NestableTasksAllowed() == false);
            nested.Run();
            // Once the nested run returns, only the outer run is left, although its task is still
            // running.
            EXPECT_TRUE(loop->IsNested() == false);
            order->push_back(3);
          },
          &loop_, &order));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), order);
}

// 32 ms does not count as high resolution, 10 ms does. After the 10 ms quit has run, the answer is
// false again while the 32 ms task is still queued.
TEST_P(MessageLoopTypeTest, HighResolutionOnlyBelow32Milliseconds) {
  EXPECT_FALSE(loop_.HasHighResolutionTasks());
  loop_.PostDelayedTask(FROM_HERE, Closure(Bind([] {})),
                        TimeDelta::FromMilliseconds(32));
  EXPECT_FALSE(loop_.HasHighResolutionTasks());
  RunLoop run_loop;
  loop_.PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                        TimeDelta::FromMilliseconds(10));
  EXPECT_TRUE(loop_.HasHighResolutionTasks());
  run_loop.Run();
  EXPECT_FALSE(loop_.HasHighResolutionTasks());
}

// Both the loop's and the runner's DeleteSoon post the delete as a task instead of deleting at
// once.
TEST_P(MessageLoopTypeTest, DeleteSoonDeletesInALaterTask) {
  int destroyed = 0;
  struct Deletable {
    explicit Deletable(int* destroyed) : destroyed(destroyed) {}
    ~Deletable() { ++*destroyed; }
    int* destroyed;
  };
  loop_.DeleteSoon(FROM_HERE, new Deletable(&destroyed));
  loop_.task_runner()->DeleteSoon(FROM_HERE, new Deletable(&destroyed));
  EXPECT_EQ(0, destroyed);
  RunLoop().RunUntilIdle();
  EXPECT_EQ(2, destroyed);
}

class RecordingTaskObserver : public MessageLoop::TaskObserver {
 public:
  void WillProcessTask(const PendingTask&) override { ++will; }
  void DidProcessTask(const PendingTask&) override { ++did; }
  int will = 0;
  int did = 0;
};

// Each of the three tasks is reported once before and once after it runs.
TEST_P(MessageLoopTypeTest, TaskObserversSeeEveryTask) {
  RecordingTaskObserver observer;
  loop_.AddTaskObserver(&observer);
  for (int i = 0; i < 3; ++i)
    loop_.PostTask(FROM_HERE, Bind([] {}));
  RunLoop().RunUntilIdle();
  loop_.RemoveTaskObserver(&observer);
  EXPECT_EQ(3, observer.will);
  EXPECT_EQ(3, observer.did);
}

// Constructing a loop makes it current and sets the thread's task runner handle; destroying it
// clears both. The UI accessor is null because the loop is TYPE_IO.
TEST(MessageLoopTest, CurrentAndHandleFollowTheLoop) {
  EXPECT_EQ(nullptr, MessageLoop::current());
  EXPECT_FALSE(ThreadTaskRunnerHandle::IsSet());
  {
    MessageLoopForIO loop;
    EXPECT_EQ(&loop, MessageLoop::current());
    EXPECT_EQ(&loop, MessageLoopForIO::current());
    EXPECT_EQ(nullptr, MessageLoopForUI::current());
    EXPECT_EQ(loop.task_runner(), ThreadTaskRunnerHandle::Get());
    EXPECT_TRUE(loop.task_runner()->RunsTasksOnCurrentThread());
  }
  EXPECT_EQ(nullptr, MessageLoop::current());
  EXPECT_FALSE(ThreadTaskRunnerHandle::IsSet());
}

// An unbound loop accepts posts at once but its runner claims no thread until binding, and then
// only the binding thread. The runner outlives the loop but refuses posts afterwards.
TEST(MessageLoopTest, UnboundLoopQueuesTasksUntilBound) {
  std::unique_ptr<MessageLoop> loop =
      MessageLoop::CreateUnbound(MessageLoop::TYPE_DEFAULT,
                                 MessageLoop::MessagePumpFactoryCallback());
  scoped_refptr<SingleThreadTaskRunner> runner = loop->task_runner();
  bool other_thread_result = true;
  std::thread([&] { other_thread_result = runner->RunsTasksOnCurrentThread(); })
      .join();
  EXPECT_FALSE(other_thread_result);
  EXPECT_FALSE(runner->RunsTasksOnCurrentThread());

  std::vector<int> order;
  EXPECT_TRUE(runner->PostTask(FROM_HERE, Bind(&RecordOrder, &order, 1)));

  // Bound on another thread, which runs it.
  std::thread([&] {
    loop->BindToCurrentThread();
    EXPECT_TRUE(runner->RunsTasksOnCurrentThread());
    RunLoop().RunUntilIdle();
    // Destroyed on the thread it was bound to.
    loop.reset();
  }).join();
  EXPECT_EQ(std::vector<int>{1}, order);
  EXPECT_FALSE(runner->RunsTasksOnCurrentThread());
  // The loop is gone: posting is refused.
  EXPECT_FALSE(runner->PostTask(FROM_HERE, Bind(&RecordOrder, &order, 2)));
}

// The factory supplies the pump at bind time; an I/O pump made this way still runs posted tasks.
TEST(MessageLoopTest, PumpFromFactory) {
  std::unique_ptr<MessageLoop> loop = MessageLoop::CreateUnbound(
      MessageLoop::TYPE_CUSTOM,
      Bind([]() -> std::unique_ptr<MessagePump> {
        return std::unique_ptr<MessagePump>(new MessagePumpForIO());
      }));
  loop->BindToCurrentThread();
  EXPECT_NE(nullptr, dynamic_cast<MessagePumpForIO*>(loop->pump()));
  bool ran = false;
  loop->PostTask(FROM_HERE, Bind([](bool* ran) { *ran = true; }, &ran));
  RunLoop().RunUntilIdle();
  EXPECT_TRUE(ran);
}

// Posts to the dying loop from its destruction notification.
class PostingDestructionObserver : public MessageLoop::DestructionObserver {
 public:
  explicit PostingDestructionObserver(int* destroyed) : destroyed_(destroyed) {}
  void WillDestroyCurrentMessageLoop() override {
    notified = true;
    posted = MessageLoop::current()->PostTask(
        FROM_HERE, Bind(&Tracked::Method, new Tracked(destroyed_)));
  }
  bool notified = false;
  bool posted = false;
  int* destroyed_;
};

// Destruction must release queued tasks without running them, including one already moved into the
// delayed heap and one posted by a destruction observer.
TEST(MessageLoopTest, DestroyingReleasesQueuedTasksWithoutRunningThem) {
  int destroyed = 0;
  int ran = 0;
  PostingDestructionObserver observer(&destroyed);
  scoped_refptr<SingleThreadTaskRunner> runner;
  {
    MessageLoop loop;
    runner = loop.task_runner();
    loop.AddDestructionObserver(&observer);
    loop.PostTask(FROM_HERE, Bind(&Tracked::Method, new Tracked(&destroyed)));
    loop.PostDelayedTask(FROM_HERE,
                         Bind(&Tracked::Method, new Tracked(&destroyed)),
                         TimeDelta::FromDays(1));
    loop.PostNonNestableTask(FROM_HERE,
                             Bind([](int* ran) { ++*ran; }, &ran));
    // One delayed task already in the heap.
    RunLoop().RunUntilIdle();
    loop.PostTask(FROM_HERE, Bind(&Tracked::Method, new Tracked(&destroyed)));
    EXPECT_EQ(1, ran);
  }
  EXPECT_EQ(1, ran);
  EXPECT_TRUE(observer.notified);
  // A post from a destruction observer is still accepted, and released
  // without running with the rest.
  EXPECT_TRUE(observer.posted);
  // One Tracked was freed after its task ran; three more without running: the day-delayed one, the
  // one posted after RunUntilIdle and the observer's.
  EXPECT_EQ(4, destroyed);
  // After destruction: refused, and the task released at once.
  int late = 0;
  EXPECT_FALSE(
      runner->PostTask(FROM_HERE, Bind(&Tracked::Method, new Tracked(&late))));
  // The refused closure is already released when PostTask returns.
  EXPECT_EQ(1, late);
}

// A task whose release posts another such task to the current loop.
class Reposter : public RefCountedThreadSafe<Reposter> {
 public:
  Reposter(int* released, int* refused) : released_(released), refused_(refused) {}
  void Method() {}

 private:
  friend class RefCountedThreadSafe<Reposter>;
  ~Reposter() {
    ++*released_;
    // Released inside our own post: the post was refused. Stop the chain.
    static bool posting = false;
    if (posting) {
      ++*refused_;
      return;
    }
    posting = true;
    MessageLoop::current()->PostTask(
        FROM_HERE, Bind(&Reposter::Method, new Reposter(released_, refused_)));
    posting = false;
  }
  int* released_;
  int* refused_;
};

// Each released Reposter posts another from its destructor. The test expects destruction to end
// after one refused post, with more than 100 and at most 202 releases.
TEST(MessageLoopTest, TasksThatKeepPostingAreCleanedInBoundedPasses) {
  int released = 0;
  int refused = 0;
  {
    MessageLoop loop;
    loop.PostTask(FROM_HERE,
                  Bind(&Reposter::Method, new Reposter(&released, &refused)));
  }
  // The chain ends with a refused post, after at most 100 passes of two
  // releases each plus the last one.
  EXPECT_EQ(1, refused);
  EXPECT_LE(released, 2 * 100 + 2);
  EXPECT_GT(released, 100);
}

}  // namespace
}  // namespace base
