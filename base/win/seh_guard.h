// A structured-exception guard for code built without __try/__except.
//
// CallWithExceptionFilter runs a function with an exception registration
// record of its own on top of the thread's handler chain (fs:[0]). When a
// structured exception (an access violation, RaiseException, ...) reaches
// the record, |filter| decides:
//   EXCEPTION_EXECUTE_HANDLER     the frames above the guard are unwound
//                                 (their exception handlers run) and the
//                                 call returns false;
//   EXCEPTION_CONTINUE_SEARCH     the exception goes on to outer handlers;
//   EXCEPTION_CONTINUE_EXECUTION  execution resumes at the faulting point.
// Works for direct calls and for code reached through the system, such as a
// window procedure called by DispatchMessageW or SendMessageW.
//
// Frames skipped by EXCEPTION_EXECUTE_HANDLER run no C++ destructors: the
// guarded function must not leave objects with destructors that matter (locks,
// owned handles) on the stack between the guard and the fault. Nor may it let
// a C++ exception out: that would leave the guard's record in the chain.
//
// 32-bit x86 only.

#ifndef BASE_WIN_SEH_GUARD_H_
#define BASE_WIN_SEH_GUARD_H_

#include <windows.h>

#include <type_traits>

namespace base {
namespace win {

// An exception filter: returns EXCEPTION_EXECUTE_HANDLER (1),
// EXCEPTION_CONTINUE_SEARCH (0) or EXCEPTION_CONTINUE_EXECUTION (-1).
using ExceptionFilter = int (*)(EXCEPTION_POINTERS* exception_pointers);

// Calls |function|(|argument|) under the guard. True when |function| returned,
// false when |filter| took an exception. A null |filter| takes none.
bool CallWithExceptionFilter(void (*function)(void*),
                             void* argument,
                             ExceptionFilter filter);

// The same for any callable taking no arguments.
template <typename Callable>
bool CallWithExceptionFilter(Callable&& callable, ExceptionFilter filter) {
  using Type = std::remove_reference_t<Callable>;
  return CallWithExceptionFilter(
      [](void* argument) { (*static_cast<Type*>(argument))(); },
      const_cast<void*>(static_cast<const void*>(&callable)), filter);
}

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SEH_GUARD_H_
