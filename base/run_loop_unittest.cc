/*
 * Tests RunLoop on the default, UI and IO pump types, each test with a fresh MessageLoop of that
 * type. The tests record task order in a vector to check several cases: a quit before Run, stale
 * quit closures, an outer quit during a nested run, three-deep nesting, and Quit stopping a run
 * before later tasks. A last test runs a RunLoop with no MessageLoop.
 */
#include "base/run_loop.h"

#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "gtest/gtest.h"

namespace base {
namespace {

void RecordOrder(std::vector<int>* order, int value) {
  order->push_back(value);
}

class RunLoopTest : public testing::TestWithParam<MessageLoop::Type> {
 protected:
  // This member is built before the test body, so each RunLoop's constructor finds it as
  // MessageLoop::current().
  MessageLoop loop_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(AllPumps,
                         RunLoopTest,
                         testing::Values(MessageLoop::TYPE_DEFAULT,
                                         MessageLoop::TYPE_UI,
                                         MessageLoop::TYPE_IO));

TEST_P(RunLoopTest, QuitBeforeRunReturnsAtOnce) {
  bool ran = false;
  loop_.PostTask(FROM_HERE, Bind([](bool* ran) { *ran = true; }, &ran));
  RunLoop run_loop;
  run_loop.Quit();
  // quit_called_ is already set, so BeforeRun returns false and the posted task waits for the
  // RunUntilIdle below.
  run_loop.Run();
  EXPECT_FALSE(run_loop.running());
  EXPECT_FALSE(ran);
  RunLoop().RunUntilIdle();
  EXPECT_TRUE(ran);
}

TEST_P(RunLoopTest, QuitClosureEndsRunAndIsHarmlessOnceRunLoopIsGone) {
  Closure stale_quit;
  {
    RunLoop run_loop;
    stale_quit = run_loop.QuitClosure();
    loop_.PostTask(FROM_HERE, run_loop.QuitClosure());
    run_loop.Run();
  }
  // Runs as a task of a later run: nothing happens to that run.
  std::vector<int> order;
  // ~RunLoop invalidated the closure's weak pointer, so this task does nothing and task 1 still
  // runs.
  loop_.PostTask(FROM_HERE, stale_quit);
  loop_.PostTask(FROM_HERE, Bind(&RecordOrder, &order, 1));
  RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<int>{1}, order);
}

TEST_P(RunLoopTest, OuterQuitDuringNestedRunTakesEffectWhenNestedReturns) {
  std::vector<int> order;
  RunLoop outer;
  loop_.PostTask(
      FROM_HERE,
      Bind(
          [](MessageLoop* loop, RunLoop* outer, std::vector<int>* order) {
            RunLoop nested;
            // Quit the outer run from inside the nested one: only noted.
            loop->PostTask(FROM_HERE, outer->QuitClosure());
            loop->PostTask(FROM_HERE, Bind(&RecordOrder, order, 1));
            // Posted last, so task 1 and the outer quit run before the nested run goes idle.
            loop->PostTask(FROM_HERE, nested.QuitWhenIdleClosure());
            nested.Run();
            order->push_back(2);
            // Posted after the outer quit: must not run in the outer run.
            loop->PostTask(FROM_HERE, Bind(&RecordOrder, order, 99));
          },
          &loop_, &outer, &order));
  outer.Run();
  EXPECT_EQ((std::vector<int>{1, 2}), order);
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<int>{1, 2, 99}), order);
}

TEST_P(RunLoopTest, NestingThreeDeepUnwindsInOrder) {
  std::vector<int> order;
  struct Nest {
    static void Run(MessageLoop* loop, std::vector<int>* order, int depth) {
      order->push_back(depth);
      if (depth < 3) {
        RunLoop nested;
        loop->PostTask(FROM_HERE, Bind(&Nest::Run, loop, order, depth + 1));
        // The quit is posted after the deeper task, so each level runs its child first; unwinding
        // then records -3, -2, -1.
        loop->PostTask(FROM_HERE, nested.QuitWhenIdleClosure());
        nested.Run();
      }
      order->push_back(-depth);
    }
  };
  loop_.PostTask(FROM_HERE, Bind(&Nest::Run, &loop_, &order, 1));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<int>{1, 2, 3, -3, -2, -1}), order);
}

TEST_P(RunLoopTest, QuitNowEndsRunBeforeLaterTasks) {
  std::vector<int> order;
  RunLoop run_loop;
  loop_.PostTask(FROM_HERE, Bind(&RecordOrder, &order, 1));
  // Quit on the running innermost loop calls QuitNow, so task 2 stays queued.
  loop_.PostTask(FROM_HERE, run_loop.QuitClosure());
  loop_.PostTask(FROM_HERE, Bind(&RecordOrder, &order, 2));
  run_loop.Run();
  EXPECT_EQ(std::vector<int>{1}, order);
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<int>{1, 2}), order);
}

TEST(RunLoopWithoutLoopTest, RunReturnsAtOnce) {
  RunLoop run_loop;
  // loop_ is null here; BeforeRun logs an error and returns false.
  run_loop.Run();
  EXPECT_FALSE(run_loop.running());
}

}  // namespace
}  // namespace base
