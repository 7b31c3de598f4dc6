/*
 * Exercises SequencedWorkerPool from a MessageLoop on the test thread by posting tasks that record
 * events, block on WaitableEvents or hold a ReleaseProbe, then checking recorded order, worker
 * names, refusal and release of tasks, and which thread deletes the pool. The fixture makes a
 * TestPool whose destructor stores its thread id and calls back into the fixture, so
 * ReleasePoolAndWaitForDestruction can run the loop until a deletion posted from a worker arrives.
 * TearDown shuts down and releases any pool a test leaves behind.
 */
#include "base/threading/sequenced_worker_pool.h"

#include <objbase.h>

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"

namespace base {

namespace {

// Collects events from any thread.
class Recorder {
 public:
  // Locked because workers and the test thread add events concurrently.
  void Add(const std::string& event) {
    AutoLock lock(lock_);
    events_.push_back(event);
  }
  // Returns a copy taken under the lock, so the test can compare it while workers may still be
  // adding.
  std::vector<std::string> Get() {
    AutoLock lock(lock_);
    return events_;
  }

 private:
  Lock lock_;
  std::vector<std::string> events_;
};

void Record(Recorder* recorder, const std::string& event) {
  recorder->Add(event);
}

// Holds a worker busy: |started| tells the test the task has begun, then the task blocks until
// |gate| is signalled.
void SignalAndWait(WaitableEvent* started, WaitableEvent* gate) {
  started->Signal();
  gate->Wait();
}

// Tells when the bound closure has been released.
class ReleaseProbe : public RefCountedThreadSafe<ReleaseProbe> {
 public:
  // Bound into a closure through a scoped_refptr, so |*released| turns true only once every copy
  // of that closure has been destroyed; Run does nothing.
  explicit ReleaseProbe(bool* released) : released_(released) {}
  void Run() {}

 private:
  friend class RefCountedThreadSafe<ReleaseProbe>;
  ~ReleaseProbe() { *released_ = true; }
  bool* released_;
};

// Opens |gate| when Shutdown starts to wait.
class GateOpener : public SequencedWorkerPool::TestingObserver {
 public:
  explicit GateOpener(WaitableEvent* gate) : gate_(gate) {}
  // Releases a task blocked in SignalAndWait, so that task goes on only after Shutdown is already
  // waiting.
  void WillWaitForShutdown() override { gate_->Signal(); }

 private:
  WaitableEvent* gate_;
};

// Reports the thread it is destroyed on.
class TestPool : public SequencedWorkerPool {
 public:
  TestPool(size_t max_threads,
           const std::string& prefix,
           PlatformThreadId* destroyed_on,
           Closure on_destroyed)
      : SequencedWorkerPool(max_threads, prefix),
        destroyed_on_(destroyed_on),
        on_destroyed_(on_destroyed) {}

 private:
  // The id is stored before the callback runs, so the fixture can read destroyed_on_ as soon as it
  // is told.
  ~TestPool() override {
    *destroyed_on_ = PlatformThread::CurrentId();
    on_destroyed_.Run();
  }

  PlatformThreadId* destroyed_on_;
  Closure on_destroyed_;
};

class SequencedWorkerPoolTest : public testing::Test {
 protected:
  void CreatePool(size_t max_threads, const std::string& prefix) {
    // Binds the raw fixture pointer; the fixture outlives every pool it creates because each is
    // released before the test ends.
    pool_ = new TestPool(
        max_threads, prefix, &destroyed_on_,
        Bind(&SequencedWorkerPoolTest::OnPoolDestroyed, this));
  }

  // Drops the test's reference and runs the loop until the pool is gone
  // (its deletion may come as a task from a worker).
  void ReleasePoolAndWaitForDestruction() {
    // quit_ is set before the reference is dropped: if that drop deletes the pool at once,
    // OnPoolDestroyed runs inside it, pool_destroyed_ is already true and the loop is skipped;
    // otherwise the loop runs until the posted deletion calls quit_.
    RunLoop run_loop;
    quit_ = run_loop.QuitClosure();
    pool_ = nullptr;
    if (!pool_destroyed_)
      run_loop.Run();
    // Cleared so a later destruction never runs a quit closure of a finished RunLoop.
    quit_.Reset();
    EXPECT_TRUE(pool_destroyed_);
  }

  // Covers tests that leave pool_ set; tests that already released it skip this.
  void TearDown() override {
    if (pool_) {
      pool_->Shutdown();
      ReleasePoolAndWaitForDestruction();
    }
  }

  MessageLoop loop_;
  scoped_refptr<SequencedWorkerPool> pool_;
  PlatformThreadId destroyed_on_ = 0;
  bool pool_destroyed_ = false;

 private:
  void OnPoolDestroyed() {
    pool_destroyed_ = true;
    // quit_ is null when the pool dies outside ReleasePoolAndWaitForDestruction, as in
    // ShutdownLeavesTheLastReferenceToTheCaller.
    if (!quit_.is_null())
      quit_.Run();
  }

  Closure quit_;
};

// Records "index thread-name thread-id", which the order test parses.
void RecordThread(Recorder* recorder, int index) {
  recorder->Add(IntToString(index) + " " + PlatformThread::GetName() + " " +
                UintToString(PlatformThread::CurrentId()));
}

TEST_F(SequencedWorkerPoolTest, OneWorkerRunsTasksInOrderUnderItsName) {
  CreatePool(1, "Prefix");
  Recorder recorder;
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(pool_->PostWorkerTask(FROM_HERE, Bind(&RecordThread,
                                                      &recorder, i)));
  pool_->FlushForTesting();

  const std::vector<std::string> events = recorder.Get();
  ASSERT_EQ(10u, events.size());
  // Takes the thread id from the last field of the first event, e.g. "0 PrefixWorker1/1234 1234"
  // gives "1234"; every event must then show the same single worker named after the prefix.
  const std::string tid = events[0].substr(events[0].rfind(' ') + 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(IntToString(i) + " PrefixWorker1/" + tid + " " + tid,
              events[i]);
  }
}

TEST_F(SequencedWorkerPoolTest, TasksOfOneTokenNeverOverlap) {
  CreatePool(2, "Seq");
  const SequencedWorkerPool::SequenceToken token =
      SequencedWorkerPool::GetSequenceToken();
  Recorder recorder;
  // Manual-reset events that start unsignalled.
  WaitableEvent first_started(true, false);
  WaitableEvent gate(true, false);
  WaitableEvent other_ran(true, false);

  ASSERT_TRUE(pool_->PostSequencedWorkerTask(
      token, FROM_HERE, Bind(
                            [](Recorder* r, WaitableEvent* started,
                               WaitableEvent* gate) {
                              r->Add("first begins");
                              SignalAndWait(started, gate);
                              r->Add("first ends");
                            },
                            &recorder, &first_started, &gate)));
  ASSERT_TRUE(pool_->PostSequencedWorkerTask(
      token, FROM_HERE, Bind(&Record, &recorder, "second")));
  // Waiting here ensures the second task of the sequence is queued behind a running first task.
  first_started.Wait();

  // A task without a token runs on the second worker, although the second
  // task of the sequence was queued before it.
  ASSERT_TRUE(pool_->PostWorkerTask(
      FROM_HERE, Bind([](WaitableEvent* ran) { ran->Signal(); }, &other_ran)));
  other_ran.Wait();
  // The unsequenced task ran, yet the second sequenced task did not start while the first was
  // blocked.
  EXPECT_EQ(std::vector<std::string>{"first begins"}, recorder.Get());

  gate.Signal();
  // The flush returns only after the second task has run, so the full order can be checked.
  pool_->FlushForTesting();
  EXPECT_EQ((std::vector<std::string>{"first begins", "first ends", "second"}),
            recorder.Get());
}

TEST_F(SequencedWorkerPoolTest, ShutdownRunsBlockingTasksAndDropsTheRest) {
  CreatePool(1, "Shut");
  Recorder recorder;
  WaitableEvent started(true, false);
  WaitableEvent gate(true, false);
  GateOpener opener(&gate);
  // With the observer set, the only worker stays busy until Shutdown waits, so every task below is
  // still queued when Shutdown begins.
  pool_->SetTestingObserverForTesting(&opener);

  // Keeps the only worker busy until Shutdown waits.
  ASSERT_TRUE(pool_->PostWorkerTask(
      FROM_HERE, Bind(&SignalAndWait, &started, &gate)));
  started.Wait();

  bool delayed_released = false;
  ASSERT_TRUE(pool_->PostWorkerTaskWithShutdownBehavior(
      FROM_HERE, Bind(&Record, &recorder, "block"),
      SequencedWorkerPool::BLOCK_SHUTDOWN));
  ASSERT_TRUE(pool_->PostWorkerTaskWithShutdownBehavior(
      FROM_HERE, Bind(&Record, &recorder, "skip"),
      SequencedWorkerPool::SKIP_ON_SHUTDOWN));
  ASSERT_TRUE(pool_->PostWorkerTaskWithShutdownBehavior(
      FROM_HERE, Bind(&Record, &recorder, "continue"),
      SequencedWorkerPool::CONTINUE_ON_SHUTDOWN));
  // A delayed task is SKIP_ON_SHUTDOWN; delayed_released checks its closure is freed even though
  // it never runs.
  ASSERT_TRUE(pool_->PostDelayedTask(
      FROM_HERE,
      Bind(&ReleaseProbe::Run, make_scoped_refptr(
                                   new ReleaseProbe(&delayed_released))),
      TimeDelta::FromMilliseconds(1)));

  pool_->Shutdown();
  EXPECT_TRUE(pool_->IsShutdownInProgress());
  // Only the BLOCK_SHUTDOWN task ran; the queued SKIP and CONTINUE tasks were never started.
  EXPECT_EQ(std::vector<std::string>{"block"}, recorder.Get());

  // Refused after Shutdown(0), and released at once.
  bool refused_released = false;
  const SequencedWorkerPool::WorkerShutdown kBehaviors[] = {
      SequencedWorkerPool::CONTINUE_ON_SHUTDOWN,
      SequencedWorkerPool::SKIP_ON_SHUTDOWN,
      SequencedWorkerPool::BLOCK_SHUTDOWN};
  for (auto behavior : kBehaviors) {
    // Reset per behavior so each check sees only its own probe's release.
    refused_released = false;
    EXPECT_FALSE(pool_->PostWorkerTaskWithShutdownBehavior(
        FROM_HERE,
        Bind(&ReleaseProbe::Run,
             make_scoped_refptr(new ReleaseProbe(&refused_released))),
        behavior))
        << behavior;
    EXPECT_TRUE(refused_released) << behavior;
  }

  // The observer is cleared before release so the pool holds no pointer to the local opener.
  pool_->SetTestingObserverForTesting(nullptr);
  ReleasePoolAndWaitForDestruction();
  EXPECT_EQ(std::vector<std::string>{"block"}, recorder.Get());
  // By deletion the delayed task's closure has been released.
  EXPECT_TRUE(delayed_released);
}

// A task running while Shutdown waits posts two BLOCK_SHUTDOWN tasks.
struct PostDuringShutdown {
  SequencedWorkerPool* pool;
  Recorder* recorder;
  WaitableEvent* started;
  WaitableEvent* gate;
  bool first_posted = false;
  bool second_posted = false;
};

// Both posts happen after the gate opens, that is while Shutdown is waiting for this task, and use
// the default BLOCK_SHUTDOWN behavior.
void PostTwoAfterGate(PostDuringShutdown* p) {
  SignalAndWait(p->started, p->gate);
  p->first_posted = p->pool->PostWorkerTask(
      FROM_HERE, Bind(&Record, p->recorder, "posted during shutdown"));
  p->second_posted = p->pool->PostWorkerTask(
      FROM_HERE, Bind(&Record, p->recorder, "over the allowance"));
}

TEST_F(SequencedWorkerPoolTest, BlockingTasksPostedDuringShutdown) {
  // Each case runs on a fresh pool; first_posted is whether the first post during shutdown should
  // be accepted.
  const struct {
    SequencedWorkerPool::WorkerShutdown poster_behavior;
    bool first_posted;
  } kCases[] = {
      {SequencedWorkerPool::BLOCK_SHUTDOWN, true},
      // A task that does not block shutdown may not add work that does.
      {SequencedWorkerPool::SKIP_ON_SHUTDOWN, false},
  };
  for (const auto& c : kCases) {
    CreatePool(1, "Allowance");
    Recorder recorder;
    WaitableEvent started(true, false);
    WaitableEvent gate(true, false);
    GateOpener opener(&gate);
    pool_->SetTestingObserverForTesting(&opener);
    PostDuringShutdown poster{pool_.get(), &recorder, &started, &gate};
    ASSERT_TRUE(pool_->PostWorkerTaskWithShutdownBehavior(
        FROM_HERE, Bind(&PostTwoAfterGate, &poster), c.poster_behavior));
    started.Wait();

    // An allowance of one: the second post is always over it, and the first is refused when the
    // poster is SKIP_ON_SHUTDOWN.
    pool_->Shutdown(1);
    EXPECT_EQ(c.first_posted, poster.first_posted) << c.poster_behavior;
    EXPECT_FALSE(poster.second_posted) << c.poster_behavior;
    // Shutdown waited for the accepted task.
    EXPECT_EQ(c.first_posted ? std::vector<std::string>{"posted during shutdown"}
                             : std::vector<std::string>{},
              recorder.Get());
    pool_->SetTestingObserverForTesting(nullptr);
    ReleasePoolAndWaitForDestruction();
    // Reset so the next case's release waits for its own pool rather than seeing this one's flag.
    pool_destroyed_ = false;
  }
}

TEST_F(SequencedWorkerPoolTest, SequenceTokens) {
  CreatePool(1, "Tokens");
  const SequencedWorkerPool::SequenceToken a =
      SequencedWorkerPool::GetSequenceToken();
  const SequencedWorkerPool::SequenceToken b =
      SequencedWorkerPool::GetSequenceToken();
  EXPECT_TRUE(a.IsValid());
  EXPECT_FALSE(a.Equals(b));
  // The default token has id 0 and is therefore not a sequence.
  EXPECT_FALSE(SequencedWorkerPool::SequenceToken().IsValid());

  const SequencedWorkerPool::SequenceToken named =
      pool_->GetNamedSequenceToken("prefs");
  EXPECT_TRUE(named.IsValid());
  EXPECT_TRUE(named.Equals(pool_->GetNamedSequenceToken("prefs")));
  EXPECT_FALSE(named.Equals(pool_->GetNamedSequenceToken("other")));
  // A named token never equals one from GetSequenceToken.
  EXPECT_FALSE(named.Equals(a));

  // A named post joins the named sequence.
  bool in_sequence = false;
  // The task checks from the inside that it runs as part of the "prefs" sequence.
  ASSERT_TRUE(pool_->PostNamedSequencedWorkerTask(
      "prefs", FROM_HERE,
      Bind(
          [](SequencedWorkerPool* pool, SequencedWorkerPool::SequenceToken t,
             bool* in_sequence) {
            *in_sequence = pool->IsRunningSequenceOnCurrentThread(t);
          },
          pool_.get(), named, &in_sequence)));
  pool_->FlushForTesting();
  EXPECT_TRUE(in_sequence);
}

struct RunsOn {
  bool pool = false;
  bool own_runner = false;
  // Starts opposite to the expected results, so each expectation passes only when CheckRunsOn
  // wrote the field.
  bool other_runner = true;
};

void CheckRunsOn(SequencedWorkerPool* pool,
                 SequencedTaskRunner* own,
                 SequencedTaskRunner* other,
                 RunsOn* result,
                 WaitableEvent* done) {
  result->pool = pool->RunsTasksOnCurrentThread();
  result->own_runner = own->RunsTasksOnCurrentThread();
  result->other_runner = other->RunsTasksOnCurrentThread();
  done->Signal();
}

TEST_F(SequencedWorkerPoolTest, SequencedRunnersRunTheirSequence) {
  CreatePool(2, "Runner");
  scoped_refptr<SequencedTaskRunner> runner_a = pool_->GetSequencedTaskRunner(
      SequencedWorkerPool::GetSequenceToken());
  scoped_refptr<SequencedTaskRunner> runner_b = pool_->GetSequencedTaskRunner(
      SequencedWorkerPool::GetSequenceToken());
  EXPECT_FALSE(pool_->RunsTasksOnCurrentThread());
  EXPECT_FALSE(runner_a->RunsTasksOnCurrentThread());

  // Immediate and delayed (not flushed: a flush drops delayed tasks).
  for (TimeDelta delay : {TimeDelta(), TimeDelta::FromMilliseconds(2)}) {
    RunsOn result;
    WaitableEvent done(true, false);
    ASSERT_TRUE(runner_a->PostDelayedTask(
        FROM_HERE,
        Bind(&CheckRunsOn, pool_.get(), runner_a.get(), runner_b.get(),
             &result, &done),
        delay));
    // The event, not a flush, waits for the task, so the delayed case still runs.
    done.Wait();
    EXPECT_TRUE(result.pool);
    EXPECT_TRUE(result.own_runner);
    EXPECT_FALSE(result.other_runner);
  }
}

TEST_F(SequencedWorkerPoolTest, PostTaskAndReplyThroughThePool) {
  CreatePool(1, "Reply");
  RunLoop run_loop;
  PlatformThreadId task_thread = 0;
  PlatformThreadId reply_thread = 0;
  // The task runs on a worker; the reply is posted back to this thread's loop, which run_loop.Run
  // services until the reply quits it.
  ASSERT_TRUE(pool_->PostTaskAndReply(
      FROM_HERE,
      Bind([](PlatformThreadId* t) { *t = PlatformThread::CurrentId(); },
           &task_thread),
      Bind(
          [](PlatformThreadId* t, Closure quit) {
            *t = PlatformThread::CurrentId();
            quit.Run();
          },
          &reply_thread, run_loop.QuitClosure())));
  run_loop.Run();
  EXPECT_NE(0u, task_thread);
  // A nonzero id on another thread shows the task ran on a worker rather than here.
  EXPECT_NE(PlatformThread::CurrentId(), task_thread);
  EXPECT_EQ(PlatformThread::CurrentId(), reply_thread);
}

TEST_F(SequencedWorkerPoolTest, WorkersUseASingleThreadedApartment) {
  CreatePool(1, "Com");
  // E_FAIL is only a starting value; CoInitializeEx overwrites it.
  HRESULT result = E_FAIL;
  ASSERT_TRUE(pool_->PostWorkerTask(
      FROM_HERE, Bind(
                     [](HRESULT* result) {
                       *result = ::CoInitializeEx(nullptr,
                                                  COINIT_MULTITHREADED);
                       // Asking for a multithreaded apartment on a thread already in a
                       // single-threaded one returns RPC_E_CHANGED_MODE; CoUninitialize is called
                       // only when initialisation succeeded, to balance it.
                       if (SUCCEEDED(*result))
                         ::CoUninitialize();
                     },
                     &result)));
  pool_->FlushForTesting();
  EXPECT_EQ(RPC_E_CHANGED_MODE, result);
}

TEST_F(SequencedWorkerPoolTest, WorkerCreationFailureIsReportedWithoutHanging) {
  CreatePool(1, "Huge");
  // More address space than a 32-bit process has.
  pool_->SetWorkerStackSizeForTesting(static_cast<size_t>(0xFFF00000u));
  bool released = false;
  EXPECT_FALSE(pool_->PostWorkerTask(
      FROM_HERE,
      Bind(&ReleaseProbe::Run, make_scoped_refptr(new ReleaseProbe(&released)))));
  EXPECT_TRUE(released);
  // The flush must return even though no worker exists to run anything.
  pool_->FlushForTesting();

  // Workers that can be made run the tasks.
  pool_->SetWorkerStackSizeForTesting(0);
  bool ran = false;
  ASSERT_TRUE(pool_->PostWorkerTask(
      FROM_HERE, Bind([](bool* ran) { *ran = true; }, &ran)));
  pool_->FlushForTesting();
  EXPECT_TRUE(ran);
}

TEST_F(SequencedWorkerPoolTest, ShutdownWithoutWorkersDoesNotWait) {
  CreatePool(1, "None");
  // With no worker ever created, Shutdown has nothing to wait for or join.
  pool_->SetWorkerStackSizeForTesting(static_cast<size_t>(0xFFF00000u));
  EXPECT_FALSE(pool_->PostWorkerTask(FROM_HERE, Bind([] {})));
  pool_->Shutdown();
  // The second Shutdown returns immediately.
  pool_->Shutdown();  // A second call returns at once.
}

TEST_F(SequencedWorkerPoolTest, ShutdownLeavesTheLastReferenceToTheCaller) {
  // Without a loop on the creating thread (as at process exit) a pool whose
  // last reference went on a worker could not be deleted at all.
  CreatePool(2, "Idle");
  Recorder recorder;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool_->PostWorkerTask(
        FROM_HERE, Bind(&Record, &recorder, IntToString(i))));
  }
  // After the flush both workers are idle, so Shutdown can join them and they drop their
  // references.
  pool_->FlushForTesting();
  pool_->Shutdown();
  // Only the test's reference remains, so dropping it deletes the pool synchronously on this
  // thread.
  EXPECT_TRUE(pool_->HasOneRef());
  pool_ = nullptr;
  EXPECT_TRUE(pool_destroyed_);
  EXPECT_EQ(PlatformThread::CurrentId(), destroyed_on_);
}

TEST_F(SequencedWorkerPoolTest, LastReferenceReleasedOnAWorkerDeletesOnTheCreator) {
  CreatePool(1, "Last");
  WaitableEvent started(true, false);
  WaitableEvent gate(true, false);
  // CONTINUE_ON_SHUTDOWN lets Shutdown return without waiting, leaving the worker blocked and
  // holding a reference.
  ASSERT_TRUE(pool_->PostWorkerTaskWithShutdownBehavior(
      FROM_HERE, Bind(&SignalAndWait, &started, &gate),
      SequencedWorkerPool::CONTINUE_ON_SHUTDOWN));
  started.Wait();
  // Not waited for: the task continues on shutdown.
  pool_->Shutdown();

  // The worker, blocked in its task, now holds the last reference; it drops
  // it when its loop ends, and the deletion arrives as a task of this
  // thread's loop.
  pool_ = nullptr;
  // The blocked worker still holds a reference, so the pool is alive.
  EXPECT_FALSE(pool_destroyed_);
  gate.Signal();
  // Opening the gate ends the task; the worker drops the last reference and the deletion is posted
  // here, which this call runs the loop to receive.
  ReleasePoolAndWaitForDestruction();
  EXPECT_EQ(PlatformThread::CurrentId(), destroyed_on_);
}

}  // namespace

}  // namespace base
