#ifndef BASE_WIN_SEH_GUARD_TEST_UTIL_H_
#define BASE_WIN_SEH_GUARD_TEST_UTIL_H_

#include <windows.h>

namespace base {
namespace win {
namespace test {

// An int on a read-only page: writing it is an access violation. (Under Wine
// the page at address 0 may be mapped, so a null write need not fault.)
inline int* ReadOnlyInt() {
  static int* const page = static_cast<int*>(
      ::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY));
  return page;
}

// What the recording filters saw: the last exception code and the number of
// calls. Tests reset both before use.
inline DWORD g_seen_code = 0;
inline int g_filter_calls = 0;

// An exception filter that records the exception and answers |kVerdict|.
template <int kVerdict>
int RecordingFilter(EXCEPTION_POINTERS* pointers) {
  g_seen_code = pointers->ExceptionRecord->ExceptionCode;
  ++g_filter_calls;
  return kVerdict;
}

}  // namespace test
}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SEH_GUARD_TEST_UTIL_H_
