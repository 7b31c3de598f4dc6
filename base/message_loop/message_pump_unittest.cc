/*
 * Tests the Windows pumps directly and through message loops: coalesced wake-ups of the UI and I/O
 * pumps, short delayed work, WM_QUIT in nested runs, dispatchers, messages posted or sent around
 * tasks, a native modal loop, a flood of tasks against messages or completions, and filtering and
 * delivery of I/O completions. Helper delegates, windows and handlers count what reaches them.
 * Tests drain the messages they leave, since all share the thread's message queue.
 */
#include "base/message_loop/message_pump_win.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/message_loop/message_pump_default.h"
#include "base/run_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/waitable_event.h"
#include "base/time/time.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Takes every wake-up message of the pump from the thread's queue.
int DrainWakeUpMessages() {
  int count = 0;
  MSG msg;
  // Both filter bounds are kMsgHaveWork, so every other message stays queued.
  while (::PeekMessageW(&msg, nullptr, MessagePumpForUI::kMsgHaveWork,
                        MessagePumpForUI::kMsgHaveWork, PM_REMOVE)) {
    ++count;
  }
  return count;
}

// A hundred ScheduleWork calls with no run between them leave exactly one wake-up message.
TEST(MessagePumpForUITest, ManyScheduleWorkCallsPostOneMessage) {
  MessagePumpForUI pump;
  for (int i = 0; i < 100; ++i)
    pump.ScheduleWork();
  EXPECT_EQ(1, DrainWakeUpMessages());
}

// Runs one "delayed task" due shortly after the run starts, then quits.
class OneDelayedTaskDelegate : public MessagePump::Delegate {
 public:
  OneDelayedTaskDelegate(MessagePump* pump, TimeTicks due)
      : pump_(pump), due_(due) {}

  bool DoWork() override { return false; }
  // Until due_ it reports due_ as the next delayed time, so the pump must wait for it; after
  // running it reports none.
  bool DoDelayedWork(TimeTicks* next) override {
    if (ran_) {
      *next = TimeTicks();
      return false;
    }
    if (TimeTicks::Now() < due_) {
      *next = due_;
      return false;
    }
    ran_ = true;
    *next = TimeTicks();
    pump_->Quit();
    return true;
  }
  bool DoIdleWork() override { return false; }

  bool ran() const { return ran_; }

 private:
  MessagePump* pump_;
  TimeTicks due_;
  bool ran_ = false;
};

// Nothing else posts work, so the pump's own timed wait must wake it for the 3 ms delay; the drain
// removes any wake-up left over.
TEST(MessagePumpForUITest, ShortDelayRunsFromThePumpsOwnWait) {
  MessagePumpForUI pump;
  const TimeTicks due = TimeTicks::Now() + TimeDelta::FromMilliseconds(3);
  OneDelayedTaskDelegate delegate(&pump, due);
  pump.ScheduleDelayedWork(due);
  pump.Run(&delegate);
  EXPECT_TRUE(delegate.ran());
  EXPECT_GE(TimeTicks::Now(), due);
  DrainWakeUpMessages();
}

// The same for the default pump, whose wait rounds up to whole milliseconds.
TEST(MessagePumpDefaultTest, ShortDelayRuns) {
  MessagePumpDefault pump;
  const TimeTicks due = TimeTicks::Now() + TimeDelta::FromMilliseconds(3);
  OneDelayedTaskDelegate delegate(&pump, due);
  pump.ScheduleDelayedWork(due);
  pump.Run(&delegate);
  EXPECT_TRUE(delegate.ran());
}

// The task posts WM_QUIT before its nested run, which returns on it; for the outer run to end as
// well, the quit must reach it too.
TEST(MessagePumpForUITest, WmQuitEndsNestedRunAndIsPostedAgainForOuterRun) {
  MessageLoopForUI loop;
  bool nested_returned = false;
  loop.PostTask(FROM_HERE, Bind(
                               [](bool* nested_returned) {
                                 ::PostQuitMessage(7);
                                 RunLoop().Run();
                                 *nested_returned = true;
                               },
                               &nested_returned));
  // The outer run ends only through the re-posted WM_QUIT.
  RunLoop().Run();
  EXPECT_TRUE(nested_returned);
  // Whatever WM_QUIT remains belongs to no run: drop it.
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

// A dispatcher that counts the messages of one window and quits on the
// third.
class CountingDispatcher : public MessagePumpDispatcher {
 public:
  uint32_t Dispatch(const MSG& msg) override {
    // Messages other than WM_APP get the usual translate and dispatch.
    if (msg.message != WM_APP)
      return POST_DISPATCH_PERFORM_DEFAULT;
    ++count_;
    return count_ == 3 ? POST_DISPATCH_QUIT_LOOP : POST_DISPATCH_NONE;
  }
  int count_ = 0;
};

// Five WM_APP thread messages are queued; the run quits on the third, leaving two to drain.
TEST(MessagePumpForUITest, DispatcherSeesMessagesAndCanQuit) {
  MessageLoopForUI loop;
  CountingDispatcher dispatcher;
  for (int i = 0; i < 5; ++i)
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
  RunLoop(&dispatcher).Run();
  EXPECT_EQ(3, dispatcher.count_);
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE)) {
  }
}

// RunUntilIdle must dispatch the message the task posted before it quits as idle.
TEST(MessagePumpForUITest, MessagePostedByTaskIsHandledBeforeIdleQuit) {
  MessageLoopForUI loop;
  CountingDispatcher dispatcher;
  loop.PostTask(FROM_HERE, Bind([] {
                  ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
                }));
  RunLoop(&dispatcher).RunUntilIdle();
  EXPECT_EQ(1, dispatcher.count_);
}

// A message-only window that counts the WM_APP messages it receives.
class CountingWindow {
 public:
  // A message-only window (parent HWND_MESSAGE) receives sent messages without being shown; its
  // class is registered and unregistered with each instance.
  CountingWindow() {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &CountingWindow::WndProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MessagePumpTestCountingWindow";
    atom_ = ::RegisterClassExW(&window_class);
    hwnd_ = ::CreateWindowExW(0, MAKEINTATOM(atom_), nullptr, 0, 0, 0, 0, 0,
                              HWND_MESSAGE, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
  }
  ~CountingWindow() {
    ::DestroyWindow(hwnd_);
    ::UnregisterClassW(MAKEINTATOM(atom_), ::GetModuleHandleW(nullptr));
  }

  HWND hwnd() const { return hwnd_; }
  static int count() { return count_; }

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
    if (message == WM_APP)
      ++count_;
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }

  // Static because WndProc has no instance, and atomic because the window procedure writes it on
  // the UI thread while the test thread reads it.
  static std::atomic<int> count_;
  ATOM atom_ = 0;
  HWND hwnd_ = nullptr;
};

std::atomic<int> CountingWindow::count_{0};

// A message sent from another thread wakes a waiting UI loop and is handled
// inside its look at the queue, which then finds no message to take; the
// loop still wakes for the tasks posted afterwards.
TEST(MessagePumpForUITest, SentMessagesWakeTheLoopAndTasksStillRun) {
  // hwnd, runner and quit are all set before ready is signaled, so the test thread reads them only
  // after Wait.
  WaitableEvent ready(true, false);
  HWND hwnd = nullptr;
  scoped_refptr<SingleThreadTaskRunner> runner;
  Closure quit;
  std::thread ui_thread([&] {
    MessageLoopForUI loop;
    CountingWindow window;
    RunLoop run_loop;
    hwnd = window.hwnd();
    runner = loop.task_runner();
    quit = run_loop.QuitClosure();
    ready.Signal();
    run_loop.Run();
  });
  ready.Wait();
  ASSERT_NE(nullptr, hwnd);

  const int before = CountingWindow::count();
  for (int i = 0; i < 3; ++i) {
    ::SendMessageW(hwnd, WM_APP, 0, 0);
    EXPECT_EQ(before + i + 1, CountingWindow::count());
    // A task after each: the loop must wake for it.
    WaitableEvent ran(true, false);
    runner->PostTask(FROM_HERE, Bind(&WaitableEvent::Signal, &ran));
    // Returns only once the UI loop woke and ran the task after the sent message.
    ran.Wait();
  }
  // The quit runs on the UI thread; join then waits for the loop and window to be destroyed there.
  runner->PostTask(FROM_HERE, quit);
  ui_thread.join();
}

// A native modal loop inside a task (as a message box runs one): with nestable
// tasks allowed, immediate tasks arrive through the window procedure's
// wake-up message and delayed ones through WM_TIMER.
TEST(MessagePumpForUITest, NativeModalLoopInsideTaskRunsTasksThroughWindow) {
  MessageLoopForUI loop;
  std::vector<int> order;
  loop.PostTask(
      FROM_HERE,
      Bind(
          [](MessageLoop* loop, std::vector<int>* order) {
            // Turns nestable tasks on inside the task, so this hand-made GetMessage loop, like a
            // modal one, still gets task 1 and, 15 ms later, task 2, which sets done; 3 comes
            // last.
            MessageLoop::ScopedNestableTaskAllower allow(loop);
            bool done = false;
            loop->PostTask(FROM_HERE,
                           Bind([](std::vector<int>* o) { o->push_back(1); },
                                order));
            loop->PostDelayedTask(
                FROM_HERE,
                Bind(
                    [](std::vector<int>* o, bool* done) {
                      o->push_back(2);
                      *done = true;
                    },
                    order, &done),
                TimeDelta::FromMilliseconds(15));
            MSG msg;
            // GetMessageW returns 0 for WM_QUIT and -1 on error; either ends the loop.
            while (!done && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
              ::TranslateMessage(&msg);
              ::DispatchMessageW(&msg);
            }
            order->push_back(3);
          },
          &loop, &order));
  RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
}

// Reposts itself for ever: a flood of tasks.
void Flood(int* runs) {
  ++*runs;
  MessageLoop::current()->PostTask(FROM_HERE, Bind(&Flood, runs));
}

// Quits the run loop at the first WM_APP.
class QuitOnAppMessage : public MessagePumpDispatcher {
 public:
  uint32_t Dispatch(const MSG& msg) override {
    if (msg.message == WM_APP)
      return POST_DISPATCH_QUIT_LOOP;
    return POST_DISPATCH_PERFORM_DEFAULT;
  }
};

// Flood keeps the task queue full while the second task posts WM_APP; the run ends only if the UI
// pump still takes messages between tasks.
TEST(MessagePumpForUITest, FloodOfTasksDoesNotStarveMessages) {
  MessageLoopForUI loop;
  int runs = 0;
  loop.PostTask(FROM_HERE, Bind(&Flood, &runs));
  loop.PostTask(FROM_HERE, Bind([] {
                  ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP, 0, 0);
                }));
  QuitOnAppMessage dispatcher;
  RunLoop(&dispatcher).Run();
  EXPECT_GT(runs, 0);
}

class RecordingIOHandler : public MessagePumpForIO::IOHandler {
 public:
  void OnIOCompleted(MessagePumpForIO::IOContext* context,
                     DWORD bytes_transfered,
                     DWORD error) override {
    contexts.push_back(context);
    bytes.push_back(bytes_transfered);
    errors.push_back(error);
  }
  std::vector<MessagePumpForIO::IOContext*> contexts;
  std::vector<DWORD> bytes;
  std::vector<DWORD> errors;
};

class MessagePumpForIOTest : public testing::Test {
 protected:
  // Queues a fake completion on the pump's port, keyed with HandlerToKey for the handler and
  // carrying the context's OVERLAPPED.
  void PostCompletion(RecordingIOHandler* handler,
                      MessagePumpForIO::IOContext* context,
                      DWORD bytes) {
    ASSERT_TRUE(::PostQueuedCompletionStatus(
        pump_.port(), bytes, MessagePumpForIO::HandlerToKey(handler, true),
        &context->overlapped));
  }

  MessagePumpForIO pump_;
  RecordingIOHandler handler_a_;
  RecordingIOHandler handler_b_;
};

// A wait filtered for B still takes A's packet and returns true without delivering it; the packet
// is kept by the pump, not on the port, until an unfiltered wait delivers it with 42 bytes and no
// error.
TEST_F(MessagePumpForIOTest, CompletionForAnotherHandlerIsKeptForLater) {
  MessagePumpForIO::IOContext context_a = {};
  context_a.handler = &handler_a_;
  PostCompletion(&handler_a_, &context_a, 42);

  // Waiting for B dequeues A's completion but keeps it.
  EXPECT_TRUE(pump_.WaitForIOCompletion(0, &handler_b_));
  EXPECT_TRUE(handler_a_.contexts.empty());
  EXPECT_TRUE(handler_b_.contexts.empty());

  // A later wait for B does not get it either; the port is empty.
  EXPECT_FALSE(pump_.WaitForIOCompletion(0, &handler_b_));

  // An unfiltered wait delivers it.
  EXPECT_TRUE(pump_.WaitForIOCompletion(0, nullptr));
  ASSERT_EQ(1u, handler_a_.contexts.size());
  EXPECT_EQ(&context_a, handler_a_.contexts[0]);
  EXPECT_EQ(42u, handler_a_.bytes[0]);
  EXPECT_EQ(0u, handler_a_.errors[0]);

  EXPECT_FALSE(pump_.WaitForIOCompletion(0, nullptr));
}

TEST_F(MessagePumpForIOTest, ContextWithoutHandlerIsFreedNotDelivered) {
  // Heap context whose handler went away: the pump deletes it.
  MessagePumpForIO::IOContext* orphan = new MessagePumpForIO::IOContext();
  orphan->handler = nullptr;
  // The key still names handler_a_, yet nothing reaches it.
  PostCompletion(&handler_a_, orphan, 1);
  EXPECT_TRUE(pump_.WaitForIOCompletion(0, nullptr));
  EXPECT_TRUE(handler_a_.contexts.empty());
}

// Repeated ScheduleWork posts one packet: the second zero-timeout dequeue finds the port empty.
TEST_F(MessagePumpForIOTest, ScheduleWorkPostsOnePacket) {
  for (int i = 0; i < 100; ++i)
    pump_.ScheduleWork();
  DWORD bytes;
  ULONG_PTR key;
  OVERLAPPED* overlapped;
  EXPECT_TRUE(
      ::GetQueuedCompletionStatus(pump_.port(), &bytes, &key, &overlapped, 0));
  EXPECT_FALSE(
      ::GetQueuedCompletionStatus(pump_.port(), &bytes, &key, &overlapped, 0));
}

TEST_F(MessagePumpForIOTest, WakeUpPacketIsNotDeliveredToHandlers) {
  pump_.ScheduleWork();
  // Taking the wake-up packet counts as a completion for the wait but reaches no handler.
  EXPECT_TRUE(pump_.WaitForIOCompletion(0, nullptr));
  // The flag was reset: the next ScheduleWork posts again.
  pump_.ScheduleWork();
  EXPECT_TRUE(pump_.WaitForIOCompletion(0, nullptr));
  EXPECT_FALSE(pump_.WaitForIOCompletion(0, nullptr));
  EXPECT_TRUE(handler_a_.contexts.empty());
}

// Quits the loop at its first completion.
class QuittingIOHandler : public MessageLoopForIO::IOHandler {
 public:
  void OnIOCompleted(MessageLoopForIO::IOContext*, DWORD, DWORD) override {
    ++completions;
    MessageLoop::current()->QuitNow();
  }
  int completions = 0;
};

// Flood keeps tasks coming; the run ends only if the I/O pump still checks its port between tasks,
// where the handler calls QuitNow.
TEST(MessageLoopForIOTest, FloodOfTasksDoesNotStarveCompletions) {
  MessageLoopForIO loop;
  int runs = 0;
  QuittingIOHandler handler;
  MessagePumpForIO::IOContext context = {};
  context.handler = &handler;
  loop.PostTask(FROM_HERE, Bind(&Flood, &runs));
  // Relies on a TYPE_IO loop running on a MessagePumpForIO.
  MessagePumpForIO* pump = static_cast<MessagePumpForIO*>(loop.pump());
  ASSERT_TRUE(::PostQueuedCompletionStatus(
      pump->port(), 0, MessagePumpForIO::HandlerToKey(&handler, true),
      &context.overlapped));
  RunLoop().Run();
  EXPECT_EQ(1, handler.completions);
  EXPECT_GT(runs, 0);
}

// Reads a file through the I/O loop: the completion arrives as the loop runs.
class FileReader : public MessageLoopForIO::IOHandler {
 public:
  void OnIOCompleted(MessageLoopForIO::IOContext* context,
                     DWORD bytes_transfered,
                     DWORD error) override {
    EXPECT_EQ(&context_, context);
    bytes_ = bytes_transfered;
    error_ = error;
    MessageLoop::current()->QuitWhenIdle();
  }

  MessageLoopForIO::IOContext context_ = {};
  char buffer_[16] = {};
  DWORD bytes_ = 0;
  // Starts nonzero, so a completion that never came shows up as an error.
  DWORD error_ = 1;
};

// Writes six bytes to a temp file, reopens it for overlapped reads and registers the handle with
// the loop; the completion arrives through the loop's port and the handler quits when idle.
TEST(MessageLoopForIOTest, FileReadCompletesThroughTheLoop) {
  wchar_t dir[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(0u, ::GetTempPathW(MAX_PATH, dir));
  // A unique value of 0 makes GetTempFileNameW create the file under a fresh name.
  ASSERT_NE(0u, ::GetTempFileNameW(dir, L"mlp", 0, path));
  {
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ::WriteFile(file, "pumped", 6, &written, nullptr);
    ::CloseHandle(file);
  }

  MessageLoopForIO loop;
  FileReader reader;
  reader.context_.handler = &reader;
  HANDLE file = ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_TRUE(loop.RegisterIOHandler(file, &reader));
  // With an overlapped handle tied to a completion port, a completion is queued whether ReadFile
  // finishes at once or returns ERROR_IO_PENDING, so the loop can run until it.
  BOOL ok = ::ReadFile(file, reader.buffer_, sizeof(reader.buffer_), nullptr,
                       &reader.context_.overlapped);
  ASSERT_TRUE(ok || ::GetLastError() == ERROR_IO_PENDING);
  RunLoop().Run();
  EXPECT_EQ(0u, reader.error_);
  EXPECT_EQ(6u, reader.bytes_);
  EXPECT_EQ(std::string("pumped"), std::string(reader.buffer_, 6));
  ::CloseHandle(file);
  ::DeleteFileW(path);
}

}  // namespace
}  // namespace base
