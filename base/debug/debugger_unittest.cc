/*
 * Runs BreakDebugger under a vectored exception handler that acts as the debugger, counting
 * breakpoints and resuming past them, and with no handler, where the process must die.
 */
#include "base/debug/debugger.h"

#include <windows.h>

#include "base/debug/alias.h"
#include "gtest/gtest.h"

namespace base {
namespace debug {
namespace {

int g_breakpoints = 0;

// Plays the debugger: steps over the breakpoint instruction and resumes.
LONG CALLBACK ResumeAfterBreakpoint(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
    return EXCEPTION_CONTINUE_SEARCH;
  ++g_breakpoints;
  CONTEXT* context = pointers->ContextRecord;
  // Advances Eip only while it still points at the one-byte INT3 (0xCC), so that resuming does not
  // trap again.
  if (*reinterpret_cast<const unsigned char*>(context->Eip) == 0xCC)
    ++context->Eip;
  return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(DebuggerTest, BreakDebuggerReturnsWhenResumed) {
  g_breakpoints = 0;
  // A first argument of 1 puts the handler at the head of the chain, ahead of any others.
  void* handler = ::AddVectoredExceptionHandler(1, ResumeAfterBreakpoint);
  ASSERT_TRUE(handler);
  int value = 7;
  Alias(&value);
  BreakDebugger();
  BreakDebugger();
  ::RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(2, g_breakpoints);
  // The aliased local keeps its value across both traps, so resuming leaves the frame intact.
  EXPECT_EQ(7, value);
}

TEST(DebuggerDeathTest, BreakDebuggerWithoutDebuggerEndsTheProcess) {
  EXPECT_DEATH(BreakDebugger(), "");
}

}  // namespace
}  // namespace debug
}  // namespace base
