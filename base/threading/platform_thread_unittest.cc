/*
 * Tests thread creation, joining, priorities and naming on Windows, as well as the id-to-name
 * bookkeeping of ThreadIdNameManager. Each thread test wraps a lambda in FunctionDelegate and
 * starts it through PlatformThread. It then joins the handle or waits on a WaitableEvent before
 * checking the values the lambda captured by reference. That join or wait keeps the
 * stack-allocated delegate alive while the thread runs, and it orders the lambda's writes before
 * the checks. The naming tests swap the debugger check and install a vectored exception handler to
 * watch the thread-naming exception.
 */
#include "base/threading/platform_thread.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "base/threading/thread_id_name_manager.h"
#include "gtest/gtest.h"

namespace base {

namespace {

// Runs a function on the new thread.
class FunctionDelegate : public PlatformThread::Delegate {
 public:
  // The delegate must outlive its thread: every test keeps it on the test's own stack and joins,
  // or waits on an event, before returning.
  explicit FunctionDelegate(std::function<void()> body)
      : body_(std::move(body)) {}
  ~FunctionDelegate() override = default;
  void ThreadMain() override { body_(); }

 private:
  std::function<void()> body_;
};

TEST(PlatformThreadTest, RunsDelegateOnANewThreadAndJoinWaitsForIt) {
  const PlatformThreadId main_id = PlatformThread::CurrentId();
  PlatformThreadId thread_id = 0;
  bool finished = false;
  FunctionDelegate delegate([&] {
    thread_id = PlatformThread::CurrentId();
    finished = true;
  });
  PlatformThreadHandle handle = nullptr;
  ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
  ASSERT_TRUE(handle);
  // Join returns only after ThreadMain has finished, so the plain reads of |finished| and
  // |thread_id| below need no further synchronization.
  PlatformThread::Join(handle);
  EXPECT_TRUE(finished);
  EXPECT_NE(0u, thread_id);
  EXPECT_NE(main_id, thread_id);
}

TEST(PlatformThreadTest, NonJoinableThreadRuns) {
  // Manual-reset and initially unsignaled. With no handle to join, waiting on this event is the
  // only thing that keeps |delegate| alive until the new thread has run it.
  WaitableEvent done(true, false);
  FunctionDelegate delegate([&] { done.Signal(); });
  ASSERT_TRUE(PlatformThread::CreateNonJoinable(0, &delegate));
  done.Wait();
}

TEST(PlatformThreadTest, ExplicitStackSizeIsUsable) {
  bool ran = false;
  FunctionDelegate delegate([&] {
    // Half a megabyte on the stack, touched at both ends, needs the explicit 1 MB reservation
    // below; volatile keeps the writes and the read from being optimized away.
    volatile char buffer[512 * 1024];
    buffer[0] = 1;
    buffer[sizeof(buffer) - 1] = 1;
    ran = buffer[0] == 1;
  });
  PlatformThreadHandle handle = nullptr;
  ASSERT_TRUE(PlatformThread::Create(1024 * 1024, &delegate, &handle));
  PlatformThread::Join(handle);
  EXPECT_TRUE(ran);
}

TEST(PlatformThreadTest, CreationFailureIsReported) {
  bool ran = false;
  FunctionDelegate delegate([&] { ran = true; });
  PlatformThreadHandle handle = nullptr;
  // More address space than a 32-bit process has.
  EXPECT_FALSE(
      PlatformThread::Create(static_cast<size_t>(0xFFF00000u), &delegate,
                             &handle));
  // The test expects a failed Create to leave |handle| null and never to run the delegate.
  EXPECT_EQ(nullptr, handle);
  EXPECT_FALSE(ran);
}

TEST(PlatformThreadTest, PriorityTable) {
  const struct {
    int priority;
    int windows_priority;
  } kCases[] = {
      {kThreadPriorityLowest, THREAD_PRIORITY_LOWEST},
      {kThreadPriorityNormal, THREAD_PRIORITY_NORMAL},
      {kThreadPriorityAboveNormal, THREAD_PRIORITY_ABOVE_NORMAL},
      {kThreadPriorityTimeCritical, THREAD_PRIORITY_TIME_CRITICAL},
      {4, THREAD_PRIORITY_ERROR_RETURN},
      {-1, THREAD_PRIORITY_ERROR_RETURN},
  };
  // The last two cases lie just outside the 0..3 range and must map to
  // THREAD_PRIORITY_ERROR_RETURN; streaming |c.priority| names the failing case.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.windows_priority,
              internal::ThreadPriorityToWindows(c.priority))
        << c.priority;
  }
}

TEST(PlatformThreadTest, ThreadRunsWithItsPriority) {
  const struct {
    int priority;
    int observed;
  } kCases[] = {
      {kThreadPriorityLowest, THREAD_PRIORITY_LOWEST},
      {kThreadPriorityNormal, THREAD_PRIORITY_NORMAL},
      {kThreadPriorityAboveNormal, THREAD_PRIORITY_ABOVE_NORMAL},
      // An unknown priority is refused by the system; the thread still runs.
      {7, THREAD_PRIORITY_NORMAL},
  };
  // Each case starts and joins its own thread, and the lambda reads the priority the thread really
  // runs with. For 7 the refused SetThreadPriority call leaves the thread at the normal priority.
  for (const auto& c : kCases) {
    int observed = THREAD_PRIORITY_ERROR_RETURN;
    FunctionDelegate delegate(
        [&] { observed = ::GetThreadPriority(::GetCurrentThread()); });
    PlatformThreadHandle handle = nullptr;
    ASSERT_TRUE(
        PlatformThread::CreateWithPriority(0, &delegate, &handle, c.priority));
    PlatformThread::Join(handle);
    EXPECT_EQ(c.observed, observed) << c.priority;
  }
}

TEST(PlatformThreadTest, NamesAreRegisteredWhileTheThreadRuns) {
  WaitableEvent named(true, false);
  // Holds the thread alive after naming, so its entry in ThreadIdNameManager can be checked while
  // it runs and again after Join.
  WaitableEvent may_exit(true, false);
  std::string name_before;
  std::string name_after;
  PlatformThreadId id = 0;
  FunctionDelegate delegate([&] {
    id = PlatformThread::CurrentId();
    name_before = PlatformThread::GetName();
    PlatformThread::SetName("Named thread");
    name_after = PlatformThread::GetName();
    named.Signal();
    may_exit.Wait();
  });
  PlatformThreadHandle handle = nullptr;
  ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
  named.Wait();
  EXPECT_EQ("", name_before);
  EXPECT_EQ("Named thread", name_after);
  EXPECT_STREQ("Named thread", ThreadIdNameManager::GetInstance()->GetName(id));
  may_exit.Signal();
  PlatformThread::Join(handle);
  // The name went with the thread.
  EXPECT_STREQ("", ThreadIdNameManager::GetInstance()->GetName(id));
}

// A manager of its own, so that the process-wide main-thread name stays.
TEST(ThreadIdNameManagerTest, RegisteredAndUnregisteredThreads) {
  // The handle values are made up; they only tell the two registrations of id 7 apart.
  ThreadIdNameManager manager;
  HANDLE handle_a = reinterpret_cast<HANDLE>(0x100);
  HANDLE handle_b = reinterpret_cast<HANDLE>(0x200);

  EXPECT_STREQ("", manager.GetName(7));

  manager.RegisterThread(handle_a, 7);
  EXPECT_STREQ("", manager.GetName(7));
  manager.SetName(7, "A");
  EXPECT_STREQ("A", manager.GetName(7));

  // A thread that was never registered is taken for the main thread.
  manager.SetName(9, "Main");
  EXPECT_STREQ("Main", manager.GetName(9));
  EXPECT_STREQ("A", manager.GetName(7));

  // Id 7 reused by a new thread before the old one removed its name: the old
  // removal must not drop the new thread's id.
  manager.RegisterThread(handle_b, 7);
  manager.SetName(7, "B");
  manager.RemoveName(handle_a, 7);
  EXPECT_STREQ("B", manager.GetName(7));
  manager.RemoveName(handle_b, 7);
  EXPECT_STREQ("", manager.GetName(7));
}

TEST(ThreadIdNameManagerTest, InternedNamesStayValid) {
  ThreadIdNameManager manager;
  HANDLE handle = reinterpret_cast<HANDLE>(0x100);
  manager.RegisterThread(handle, 3);
  manager.SetName(3, "First");
  // The test expects the manager to hand back the same pointer for an equal name, and that pointer
  // to stay readable after RemoveName.
  const char* first = manager.GetName(3);
  manager.SetName(3, "Second");
  manager.SetName(3, "First");
  EXPECT_EQ(first, manager.GetName(3));
  manager.RemoveName(handle, 3);
  EXPECT_STREQ("First", first);
}

// Records the thread-naming exceptions that reach it, then lets the next
// handler (the one of SetName) continue execution.
struct NameExceptionRecorder {
  // Only kThreadNameExceptionCode is counted. Every path returns EXCEPTION_CONTINUE_SEARCH, so the
  // handler inside SetName still sees the exception and resumes execution.
  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != internal::kThreadNameExceptionCode)
      return EXCEPTION_CONTINUE_SEARCH;
    ++count;
    // The parameters are read only when all four are present; |name| is copied into a std::string,
    // because the buffer belongs to the raising thread's SetName call.
    if (record->NumberParameters == 4) {
      type = static_cast<DWORD>(record->ExceptionInformation[0]);
      name = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      thread_id = static_cast<DWORD>(record->ExceptionInformation[2]);
      flags = static_cast<DWORD>(record->ExceptionInformation[3]);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
  static int count;
  static DWORD type;
  static std::string name;
  static DWORD thread_id;
  static DWORD flags;
};
int NameExceptionRecorder::count = 0;
DWORD NameExceptionRecorder::type = 0;
std::string NameExceptionRecorder::name;
DWORD NameExceptionRecorder::thread_id = 0;
DWORD NameExceptionRecorder::flags = 0;

// Checks handed to SetThreadNameExceptionCheckForTesting to force either outcome, whether or not a
// debugger is attached.
bool DebuggerPresent() {
  return true;
}
bool DebuggerAbsent() {
  return false;
}

TEST(PlatformThreadTest, NameExceptionOnlyForADebugger) {
  void* recorder =
      ::AddVectoredExceptionHandler(1, &NameExceptionRecorder::Handler);
  ASSERT_TRUE(recorder);
  NameExceptionRecorder::count = 0;
  bool ran_on = false;
  FunctionDelegate delegate([&] {
    // The check is changed on the new thread and reset to null before that thread ends, so later
    // tests get the normal check back.
    internal::SetThreadNameExceptionCheckForTesting(&DebuggerAbsent);
    PlatformThread::SetName("Quiet");
    EXPECT_EQ(0, NameExceptionRecorder::count);

    internal::SetThreadNameExceptionCheckForTesting(&DebuggerPresent);
    PlatformThread::SetName("Announced");
    // Execution continued after the exception.
    ran_on = true;
    internal::SetThreadNameExceptionCheckForTesting(nullptr);
  });
  PlatformThreadHandle handle = nullptr;
  ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
  // Read before Join, because Join closes the handle.
  const PlatformThreadId id = ::GetThreadId(handle);
  PlatformThread::Join(handle);
  ::RemoveVectoredExceptionHandler(recorder);

  EXPECT_TRUE(ran_on);
  // Exactly one exception: the call made under DebuggerAbsent raised none, and the recorded fields
  // come from the "Announced" call.
  EXPECT_EQ(1, NameExceptionRecorder::count);
  EXPECT_EQ(0x1000u, NameExceptionRecorder::type);
  EXPECT_EQ("Announced", NameExceptionRecorder::name);
  EXPECT_EQ(id, NameExceptionRecorder::thread_id);
  EXPECT_EQ(0u, NameExceptionRecorder::flags);
}

}  // namespace

}  // namespace base
