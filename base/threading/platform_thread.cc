/*
 * Starts, names and joins Windows threads. Creation hands a heap ThreadParams to ThreadFunc on the
 * new thread. ThreadFunc applies the priority and registers the thread with ThreadIdNameManager
 * under a duplicated handle. It then runs the delegate and unregisters the thread afterwards.
 * SetName records the name and, when the exception check passes, raises the thread-naming
 * exception for a debugger; a temporary vectored handler lets execution continue past it. Join
 * waits for the thread and then closes its handle, and a failed wait is fatal.
 */
#include "base/threading/platform_thread.h"

#include <atomic>
#include <cstring>

#include "base/debug/alias.h"
#include "base/logging.h"
#include "base/threading/thread_id_name_manager.h"
#include "base/tracked_objects.h"
#include "base/win/windows_version.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace base {

namespace {

// Handed from the creating thread to the new thread, which frees it.
struct ThreadParams {
  PlatformThread::Delegate* delegate;
  bool joinable;
  int priority;
};

// Runs on the new thread, which owns |params|: it reads the delegate out before freeing them. It
// returns 0 in every case.
DWORD WINAPI ThreadFunc(void* params) {
  ThreadParams* thread_params = static_cast<ThreadParams*>(params);
  PlatformThread::Delegate* delegate = thread_params->delegate;

  // At normal priority the thread keeps the priority it was created with. Only other values go
  // through ThreadPriorityToWindows.
  if (thread_params->priority != kThreadPriorityNormal) {
    ::SetThreadPriority(
        ::GetCurrentThread(),
        internal::ThreadPriorityToWindows(thread_params->priority));
  }

  // The thread's own handle keys its name: ids are reused once it ends.
  HANDLE platform_handle = nullptr;
  const bool did_dup = ::DuplicateHandle(
                           ::GetCurrentProcess(), ::GetCurrentThread(),
                           ::GetCurrentProcess(), &platform_handle, 0, FALSE,
                           DUPLICATE_SAME_ACCESS) != FALSE;
  const PlatformThreadId id = PlatformThread::CurrentId();
  if (did_dup)
    ThreadIdNameManager::GetInstance()->RegisterThread(platform_handle, id);

  // The delegate was already copied out, so the parameters are freed before ThreadMain rather than
  // living as long as the thread.
  delete thread_params;
  delegate->ThreadMain();

  // Only a thread that was registered is unregistered. The duplicated handle is closed after the
  // removal because it is the key the name was stored under.
  if (did_dup) {
    ThreadIdNameManager::GetInstance()->RemoveName(platform_handle, id);
    ::CloseHandle(platform_handle);
  }
  return 0;
}

// Whether the image has a section named |name| (at most 8 characters).
bool ModuleHasSection(const char* name) {
  // Finds the PE headers of the module this code is linked into through __ImageBase, then walks
  // the section table that follows the NT headers.
  const IMAGE_DOS_HEADER* dos = &__ImageBase;
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      reinterpret_cast<const char*>(dos) + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    // The comparison is bounded at 8 bytes because a section name that fills all 8 is not
    // terminated. A shorter |name| matches only a section name that ends at the same place.
    if (std::strncmp(reinterpret_cast<const char*>(section->Name), name,
                     IMAGE_SIZEOF_SHORT_NAME) == 0) {
      return true;
    }
  }
  return false;
}

// A module instrumented for profiling carries both sections; checked once.
bool IsModuleInstrumented() {
  // A function-local static, so both section scans run once, on the first call.
  static const bool instrumented =
      ModuleHasSection(".thunks") && ModuleHasSection(".syzygy");
  return instrumented;
}

bool DefaultThreadNameExceptionCheck() {
  return ::IsDebuggerPresent() || IsModuleInstrumented();
}

// Null means the default check is used. Tests install another one through
// SetThreadNameExceptionCheckForTesting.
std::atomic<bool (*)()> g_thread_name_exception_check{nullptr};

// Lets execution continue after the thread-naming exception once a debugger
// has seen it (or when none did).
LONG CALLBACK ContinueAfterThreadNameException(EXCEPTION_POINTERS* info) {
  // Any other exception is passed on to the next handler.
  if (info->ExceptionRecord->ExceptionCode ==
      internal::kThreadNameExceptionCode) {
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// The record that debuggers read from the thread-naming exception.
struct ThreadNameInfo {
  DWORD type;         // 0x1000.
  const char* name;
  DWORD thread_id;
  DWORD flags;        // 0.
};

void AnnounceThreadNameToDebugger(PlatformThreadId thread_id,
                                  const char* name) {
  // The record is passed as exception arguments, counted in ULONG_PTR words: its size divided by
  // the word size.
  ThreadNameInfo info = {0x1000, name, thread_id, 0};
  // Lowest in the handler chain: a debugger, and any handler ahead of this
  // one, sees the exception first.
  void* handler = ::AddVectoredExceptionHandler(0,
      &ContinueAfterThreadNameException);
  // When no handler can be installed, the exception is not raised, since nothing would let
  // execution continue past it.
  if (!handler)
    return;
  ::RaiseException(internal::kThreadNameExceptionCode, 0,
                   sizeof(info) / sizeof(ULONG_PTR),
                   reinterpret_cast<const ULONG_PTR*>(&info));
  ::RemoveVectoredExceptionHandler(handler);
}

}  // namespace

namespace internal {

// Maps the four named priorities. Any other value gives THREAD_PRIORITY_ERROR_RETURN.
int ThreadPriorityToWindows(int priority) {
  switch (priority) {
    case kThreadPriorityLowest:
      return THREAD_PRIORITY_LOWEST;
    case kThreadPriorityNormal:
      return THREAD_PRIORITY_NORMAL;
    case kThreadPriorityAboveNormal:
      return THREAD_PRIORITY_ABOVE_NORMAL;
    case kThreadPriorityTimeCritical:
      return THREAD_PRIORITY_TIME_CRITICAL;
  }
  return THREAD_PRIORITY_ERROR_RETURN;
}

// The check is stored atomically, so SetName on other threads reads either the old or the new
// pointer. Storing null restores the default.
void SetThreadNameExceptionCheckForTesting(bool (*check)()) {
  g_thread_name_exception_check.store(check);
}

}  // namespace internal

// static
void PlatformThread::Sleep(TimeDelta duration) {
  // The loop runs until the deadline because ::Sleep may return early. Rounding up means 5.2 ms
  // remaining sleeps 6 ms rather than 5, and the cap below INFINITE keeps a huge duration from
  // becoming an endless sleep. A zero or negative duration does not enter the loop.
  const TimeTicks end = TimeTicks::Now() + duration;
  for (TimeTicks now = TimeTicks::Now(); now < end; now = TimeTicks::Now()) {
    const int64_t ms = (end - now).InMillisecondsRoundedUp();
    ::Sleep(static_cast<DWORD>(ms < INFINITE ? ms : INFINITE - 1));
  }
}

// static
void PlatformThread::SetName(const std::string& name) {
  const PlatformThreadId id = CurrentId();
  ThreadIdNameManager::GetInstance()->SetName(id, name);
  if (name != "BrokerEvent")
    tracked_objects::ThreadData::InitializeThreadContext(name);

  // The check is loaded on every call, so one installed by a test applies to every later SetName.
  bool (*check)() = g_thread_name_exception_check.load();
  if (!check)
    check = &DefaultThreadNameExceptionCheck;
  if (check())
    AnnounceThreadNameToDebugger(id, name.c_str());
}

// static
const char* PlatformThread::GetName() {
  return ThreadIdNameManager::GetInstance()->GetName(CurrentId());
}

// static
bool PlatformThread::Create(size_t stack_size,
                            Delegate* delegate,
                            PlatformThreadHandle* thread_handle) {
  return CreateWithPriority(stack_size, delegate, thread_handle,
                            kThreadPriorityNormal);
}

// static
bool PlatformThread::CreateWithPriority(size_t stack_size,
                                        Delegate* delegate,
                                        PlatformThreadHandle* thread_handle,
                                        int priority) {
  DWORD flags = 0;
  // The reservation flag is set only for a nonzero size on XP or later. Otherwise the size becomes
  // 0, and CreateThread then uses the default stack size.
  if (stack_size > 0 && win::GetVersion() >= win::VERSION_XP)
    flags = STACK_SIZE_PARAM_IS_A_RESERVATION;
  else
    stack_size = 0;

  // The parameters go on the heap because the new thread may outlive this frame. ThreadFunc frees
  // them once started, and this function frees them when creation fails.
  ThreadParams* params = new ThreadParams{delegate, thread_handle != nullptr,
                                          priority};
  HANDLE handle = ::CreateThread(nullptr, stack_size, &ThreadFunc, params,
                                 flags, nullptr);
  if (!handle) {
    delete params;
    return false;
  }
  // For a non-joinable thread the handle is closed at once. The thread keeps running but can never
  // be joined.
  if (thread_handle)
    *thread_handle = handle;
  else
    ::CloseHandle(handle);
  return true;
}

// static
bool PlatformThread::CreateNonJoinable(size_t stack_size, Delegate* delegate) {
  return CreateWithPriority(stack_size, delegate, nullptr,
                            kThreadPriorityNormal);
}

// static
void PlatformThread::Join(PlatformThreadHandle thread_handle) {
  DCHECK(thread_handle);
  // The wait blocks until the thread ends. Since the handle is closed afterwards, each handle can
  // be joined only once.
  const DWORD result = ::WaitForSingleObject(thread_handle, INFINITE);
  if (result != WAIT_OBJECT_0) {
    // Kept on the stack for the crash dump.
    DWORD last_error = ::GetLastError();
    DWORD wait_result = result;
    debug::Alias(&last_error);
    debug::Alias(&wait_result);
    CHECK(false) << "Joining a thread failed: wait result " << wait_result
                 << ", error " << last_error;
  }
  ::CloseHandle(thread_handle);
}

}  // namespace base
