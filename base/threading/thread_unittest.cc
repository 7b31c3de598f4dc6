/*
 * Tests base::Thread end to end: each test starts a Thread, posts closures through its
 * task_runner(), stops it and then checks values that the closures wrote through pointers into the
 * test's stack. Stop() joins the thread, and that join is what makes those writes visible, so
 * every check on task output comes after a Stop or a destruction. RecordingThread overrides Init
 * and CleanUp to log, under its own lock, the order in which the thread runs them around the
 * tasks. Other cases cover draining queued tasks, refusing late posts, restarting, failing to
 * start, COM apartment setup and the loop types chosen through Options.
 */
#include "base/threading/thread.h"

#include <objbase.h>

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/message_loop/message_pump_default.h"
#include "base/strings/string_number_conversions.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/thread_task_runner_handle.h"
#include "base/threading/thread_id_name_manager.h"
#include "gtest/gtest.h"

namespace base {

namespace {

// Records, on its own thread, the order of Init, tasks and CleanUp.
class RecordingThread : public Thread {
 public:
  explicit RecordingThread(const std::string& name) : Thread(name) {}
  // Stopping here, while the object is still a RecordingThread, lets the thread's CleanUp reach
  // this class's override while the lock and vector it uses are still alive.
  ~RecordingThread() override { Stop(); }

  // Called on the started thread from Init, tasks and CleanUp, while events() is called from the
  // test thread, so both take the lock.
  void Record(const std::string& event) {
    AutoLock lock(lock_);
    events_.push_back(event);
  }
  // Returns a copy made under the lock, so the caller never reads the vector while the thread is
  // appending to it.
  std::vector<std::string> events() {
    AutoLock lock(lock_);
    return events_;
  }

 protected:
  void Init() override {
    Record("init");
    // Records whether the loop already exists and is current when Init runs on the new thread; the
    // test reads this flag only after Stop has joined.
    init_had_loop_ = MessageLoop::current() == message_loop();
  }
  void CleanUp() override {
    // The two strings let the test tell from the event list which answer GetThreadWasQuitProperly
    // gave at cleanup.
    Record(GetThreadWasQuitProperly() ? "cleanup quit properly"
                                      : "cleanup quit otherwise");
  }

 public:
  bool init_had_loop_ = false;

 private:
  Lock lock_;
  std::vector<std::string> events_;
};

TEST(ThreadTest, RunsTasksOnANamedThreadBetweenInitAndCleanUp) {
  RecordingThread thread("Test thread");
  // A Thread that has not started has no task runner yet.
  EXPECT_FALSE(thread.task_runner());
  ASSERT_TRUE(thread.Start());
  // Waiting here means the id, name and runner checks below run against a thread that has begun,
  // not one still being created.
  thread.WaitUntilThreadStarted();
  EXPECT_TRUE(thread.IsRunning());
  ASSERT_TRUE(thread.task_runner());
  // The runner belongs to the new thread, so it answers false when asked from the test thread.
  EXPECT_FALSE(thread.task_runner()->RunsTasksOnCurrentThread());

  const PlatformThreadId id = thread.GetThreadId();
  EXPECT_NE(PlatformThread::CurrentId(), id);
  // The name given to the constructor is registered for the thread's id.
  EXPECT_STREQ("Test thread", ThreadIdNameManager::GetInstance()->GetName(id));

  // Written by the task on the thread and read only after Stop has joined it.
  PlatformThreadId task_thread = 0;
  bool runs_on_current = false;
  bool has_handle = false;
  EXPECT_TRUE(thread.task_runner()->PostTask(
      FROM_HERE, Bind(
                     [](RecordingThread* t, PlatformThreadId* task_thread,
                        bool* runs_on_current, bool* has_handle) {
                       t->Record("task");
                       *task_thread = PlatformThread::CurrentId();
                       *runs_on_current =
                           t->task_runner()->RunsTasksOnCurrentThread();
                       *has_handle = ThreadTaskRunnerHandle::Get() ==
                                     t->task_runner();
                     },
                     &thread, &task_thread, &runs_on_current, &has_handle)));
  // Stop lets the task posted above run first, as the event list later shows, and then joins, so
  // the task's outputs can be read safely.
  thread.Stop();

  EXPECT_FALSE(thread.IsRunning());
  // After Stop, both the loop and the runner are cleared.
  EXPECT_EQ(nullptr, thread.message_loop());
  EXPECT_FALSE(thread.task_runner());
  EXPECT_TRUE(thread.init_had_loop_);
  EXPECT_EQ(id, task_thread);
  EXPECT_TRUE(runs_on_current);
  EXPECT_TRUE(has_handle);
  // Init comes first, then the task, and CleanUp comes last with the thread reported as quit
  // properly.
  EXPECT_EQ((std::vector<std::string>{"init", "task", "cleanup quit properly"}),
            thread.events());
}

TEST(ThreadTest, StopRunsTheTasksAlreadyQueued) {
  Thread thread("Queue");
  ASSERT_TRUE(thread.Start());
  // Hold the thread so that every task is queued before the stop.
  WaitableEvent gate(true, false);
  thread.task_runner()->PostTask(
      FROM_HERE, Bind([](WaitableEvent* gate) { gate->Wait(); }, &gate));
  // Only the thread writes to this vector; the test reads it after Stop has joined.
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) {
    thread.task_runner()->PostTask(
        FROM_HERE,
        Bind([](std::vector<int>* order, int i) { order->push_back(i); },
             &order, i));
  }
  // The stop is requested while the gate still holds the thread, so the test requires all twenty
  // tasks queued before it to run, in posting order.
  thread.StopSoon();
  thread.StopSoon();  // Once only.
  // The gate opens only after both stop requests, so the thread finds the whole queue and the stop
  // already in place.
  gate.Signal();
  thread.Stop();
  ASSERT_EQ(20u, order.size());
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(i, order[i]);
}

TEST(ThreadTest, TasksPostedAfterTheLoopEndedAreRefusedAndReleased) {
  Thread thread("Late");
  ASSERT_TRUE(thread.Start());
  // The extra reference keeps the runner usable for posting after Stop has ended the thread's
  // loop.
  scoped_refptr<SingleThreadTaskRunner> runner = thread.task_runner();
  thread.Stop();

  // The bound object is released when the post is refused.
  struct Tracker : public RefCountedThreadSafe<Tracker> {
    explicit Tracker(bool* destroyed) : destroyed(destroyed) {}
    void Touch() {}
    bool* destroyed;

   private:
    friend class RefCountedThreadSafe<Tracker>;
    ~Tracker() { *destroyed = true; }
  };
  bool destroyed = false;
  {
    scoped_refptr<Tracker> tracker(new Tracker(&destroyed));
    // The bound closure holds the second reference, and a refused post must release it; leaving
    // this scope then drops the last reference and runs ~Tracker.
    EXPECT_FALSE(runner->PostTask(FROM_HERE, Bind(&Tracker::Touch, tracker)));
  }
  EXPECT_TRUE(destroyed);
}

// Stop and StopSoon on a thread that never started must do nothing. The loop then starts the same
// Thread twice and checks that a second Stop after a finished one is harmless.
TEST(ThreadTest, StopWithoutStartAndRestart) {
  Thread thread("Restart");
  thread.Stop();
  thread.StopSoon();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(thread.Start());
    bool ran = false;
    thread.task_runner()->PostTask(
        FROM_HERE, Bind([](bool* ran) { *ran = true; }, &ran));
    thread.Stop();
    // The round is streamed so that a failure shows which start it came from.
    EXPECT_TRUE(ran) << round;
    thread.Stop();
  }
}

TEST(ThreadTest, StartFailureIsReportedAndLeavesNoLoop) {
  Thread thread("Huge stack");
  Thread::Options options;
  // More address space than a 32-bit process has.
  options.stack_size = static_cast<size_t>(0xFFF00000u);
  // A failed start must leave no loop or runner behind, and Stop and a later plain Start must
  // still work.
  EXPECT_FALSE(thread.StartWithOptions(options));
  EXPECT_EQ(nullptr, thread.message_loop());
  EXPECT_FALSE(thread.task_runner());
  thread.Stop();
  // Still usable.
  EXPECT_TRUE(thread.Start());
}

// For each case, COM is set up (or not) through init_com_with_mta before Start, and a task reads
// the loop type and asks CoInitializeEx for the opposite model. In case two, STA is asked for, so
// the loop is TYPE_UI, and the multithreaded request fails with RPC_E_CHANGED_MODE; in case one
// there is no COM, so the request gives S_OK.
TEST(ThreadTest, LoopTypeAndCom) {
  const struct {
    bool init_com;
    bool use_mta;
    MessageLoop::Type expected_type;
    HRESULT other_apartment_result;  // CoInitializeEx of the other model.
  } kCases[] = {
      {false, false, MessageLoop::TYPE_DEFAULT, S_OK},
      {true, false, MessageLoop::TYPE_UI, RPC_E_CHANGED_MODE},
      {true, true, MessageLoop::TYPE_DEFAULT, RPC_E_CHANGED_MODE},
  };
  for (const auto& c : kCases) {
    Thread thread("COM");
    if (c.init_com)
      thread.init_com_with_mta(c.use_mta);
    ASSERT_TRUE(thread.Start());
    MessageLoop::Type type = MessageLoop::TYPE_CUSTOM;
    HRESULT result = E_FAIL;
    thread.task_runner()->PostTask(
        FROM_HERE,
        Bind(
            [](bool use_mta, MessageLoop::Type* type, HRESULT* result) {
              *type = MessageLoop::current()->type();
              // Asks for the model the thread does not have.
              *result = ::CoInitializeEx(nullptr,
                                         use_mta ? COINIT_APARTMENTTHREADED
                                                 : COINIT_MULTITHREADED);
              // Only a successful init is balanced with CoUninitialize, so the thread's COM state
              // ends as it began.
              if (SUCCEEDED(*result))
                ::CoUninitialize();
            },
            c.use_mta, &type, &result));
    thread.Stop();
    EXPECT_EQ(c.expected_type, type);
    EXPECT_EQ(c.other_apartment_result, result);
  }
}

std::unique_ptr<MessagePump> CreateDefaultPump(int* calls) {
  // Counts the calls so the test can see how many times the factory ran.
  ++*calls;
  return std::unique_ptr<MessagePump>(new MessagePumpDefault());
}

TEST(ThreadTest, OptionsChooseTheLoopType) {
  const MessageLoop::Type kTypes[] = {MessageLoop::TYPE_DEFAULT,
                                      MessageLoop::TYPE_UI,
                                      MessageLoop::TYPE_IO};
  for (MessageLoop::Type type : kTypes) {
    Thread thread("Typed");
    ASSERT_TRUE(thread.StartWithOptions(Thread::Options(type, 0)));
    MessageLoop::Type seen = MessageLoop::TYPE_CUSTOM;
    thread.task_runner()->PostTask(
        FROM_HERE,
        Bind([](MessageLoop::Type* seen) {
          *seen = MessageLoop::current()->type();
        }, &seen));
    thread.Stop();
    EXPECT_EQ(type, seen);
  }

  // A pump factory makes a TYPE_CUSTOM loop, whatever the type asked for.
  int factory_calls = 0;
  Thread thread("Custom");
  Thread::Options options(MessageLoop::TYPE_UI, 0);
  // Binding the counter lets the test check that the factory runs exactly once for the one thread
  // started.
  options.message_pump_factory = Bind(&CreateDefaultPump, &factory_calls);
  ASSERT_TRUE(thread.StartWithOptions(options));
  MessageLoop::Type seen = MessageLoop::TYPE_DEFAULT;
  thread.task_runner()->PostTask(
      FROM_HERE, Bind([](MessageLoop::Type* seen) {
        *seen = MessageLoop::current()->type();
      }, &seen));
  thread.Stop();
  EXPECT_EQ(MessageLoop::TYPE_CUSTOM, seen);
  EXPECT_EQ(1, factory_calls);
}

// Leaving the scope destroys the Thread, and the task posted just before must have run by then, so
// destruction stops the thread the way Stop does.
TEST(ThreadTest, DestructorStops) {
  bool ran = false;
  {
    Thread thread("Destroyed");
    ASSERT_TRUE(thread.Start());
    thread.task_runner()->PostTask(
        FROM_HERE, Bind([](bool* ran) { *ran = true; }, &ran));
  }
  EXPECT_TRUE(ran);
}

}  // namespace

}  // namespace base
