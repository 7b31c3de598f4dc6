#ifndef BASE_THREADING_PLATFORM_THREAD_H_
#define BASE_THREADING_PLATFORM_THREAD_H_

#include <windows.h>

#include <stddef.h>

#include <string>

#include "base/time/time.h"

namespace base {

typedef DWORD PlatformThreadId;
typedef HANDLE PlatformThreadHandle;

// Thread priorities passed through thread creation. Any other value makes
// the thread's SetThreadPriority call fail; the thread still runs.
const int kThreadPriorityLowest = 0;       // THREAD_PRIORITY_LOWEST
const int kThreadPriorityNormal = 1;       // Nothing is set.
const int kThreadPriorityAboveNormal = 2;  // THREAD_PRIORITY_ABOVE_NORMAL
const int kThreadPriorityTimeCritical = 3; // THREAD_PRIORITY_TIME_CRITICAL

// The operating system's threads.
class PlatformThread {
 public:
  // Runs on a new thread; the thread ends when ThreadMain returns.
  class Delegate {
   public:
    virtual void ThreadMain() = 0;

   protected:
    virtual ~Delegate() {}
  };

  PlatformThread() = delete;

  static PlatformThreadId CurrentId() { return ::GetCurrentThreadId(); }

  // Sleeps at least |duration|, measured with TimeTicks.
  static void Sleep(TimeDelta duration);

  // Names the calling thread: recorded in ThreadIdNameManager and, only when
  // a debugger is present, announced to it with the thread-naming exception.
  static void SetName(const std::string& name);

  // The calling thread's name; "" when it was never named.
  static const char* GetName();

  // Starts a thread that runs |delegate|->ThreadMain(). |stack_size| 0 uses
  // the default stack; otherwise it is the stack's reservation. When
  // |thread_handle| is not null it receives a handle that the caller must
  // pass to Join. Returns false when the thread could not be created.
  static bool Create(size_t stack_size,
                     Delegate* delegate,
                     PlatformThreadHandle* thread_handle);
  static bool CreateWithPriority(size_t stack_size,
                                 Delegate* delegate,
                                 PlatformThreadHandle* thread_handle,
                                 int priority);
  // A thread without a handle; it cannot be joined.
  static bool CreateNonJoinable(size_t stack_size, Delegate* delegate);

  // Waits for the thread to end and closes |thread_handle|. A failed wait
  // ends the process.
  static void Join(PlatformThreadHandle thread_handle);
};

namespace internal {

// The Windows priority for |priority|; THREAD_PRIORITY_ERROR_RETURN for a
// value outside the kThreadPriority* range.
int ThreadPriorityToWindows(int priority);

// Replaces the check that decides whether SetName raises the thread-naming
// exception (normally: a debugger is present or the module is instrumented).
// Null restores the normal check.
void SetThreadNameExceptionCheckForTesting(bool (*check)());

// The exception code that announces a thread name to a debugger.
const DWORD kThreadNameExceptionCode = 0x406D1388;

}  // namespace internal

}  // namespace base

#endif  // BASE_THREADING_PLATFORM_THREAD_H_
