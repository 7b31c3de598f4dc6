// Child of the crash-state tests: a process "crashed" in its exception
// handler. Two idle threads start, the main thread raises an exception, and
// the vectored handler records the exception pointers and the thread id the
// way a crash client does, prints
//   <address of the pointers variable> <address of the thread id> <id>
// on its standard output and waits until it is terminated.

#include <windows.h>
#include <stdio.h>

namespace {

constexpr DWORD kChildExceptionCode = 0xE0C0FFEE;

EXCEPTION_POINTERS* volatile g_exception_pointers = nullptr;
volatile DWORD g_crashed_thread_id = 0;
HANDLE g_never_signalled = nullptr;

DWORD WINAPI IdleThread(void*) {
  ::WaitForSingleObject(g_never_signalled, INFINITE);
  return 0;
}

LONG CALLBACK CrashHandler(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode != kChildExceptionCode)
    return EXCEPTION_CONTINUE_SEARCH;
  g_exception_pointers = pointers;
  g_crashed_thread_id = ::GetCurrentThreadId();
  printf("%lx %lx %lx\n",
         static_cast<unsigned long>(
             reinterpret_cast<uintptr_t>(&g_exception_pointers)),
         static_cast<unsigned long>(
             reinterpret_cast<uintptr_t>(&g_crashed_thread_id)),
         static_cast<unsigned long>(g_crashed_thread_id));
  fflush(stdout);
  ::WaitForSingleObject(g_never_signalled, INFINITE);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main() {
  g_never_signalled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < 2; ++i)
    ::CloseHandle(::CreateThread(nullptr, 0, &IdleThread, nullptr, 0, nullptr));
  ::AddVectoredExceptionHandler(1, &CrashHandler);
  ::RaiseException(kChildExceptionCode, 0, 0, nullptr);
  return 1;
}
