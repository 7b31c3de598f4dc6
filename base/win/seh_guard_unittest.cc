/*
 * Tests the structured-exception guard. Each test checks the call's result, the number of times
 * the recording filter ran, and, where taken, that the head of the thread's handler chain is back
 * where it started, which shows the guard's record was unlinked on that path. SetUp clears the
 * filter's shared globals before each test.
 */
#include "base/win/seh_guard.h"

#include <windows.h>

#include "base/win/seh_guard_test_util.h"
#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

using test::g_filter_calls;
using test::g_seen_code;
using test::ReadOnlyInt;

// A custom code passed to RaiseException, so the filter can tell it from an access violation.
constexpr DWORD kTestException = 0xE0001234;

constexpr auto ExecuteHandler =
    &test::RecordingFilter<EXCEPTION_EXECUTE_HANDLER>;
constexpr auto ContinueSearch =
    &test::RecordingFilter<EXCEPTION_CONTINUE_SEARCH>;
constexpr auto ContinueExecution =
    &test::RecordingFilter<EXCEPTION_CONTINUE_EXECUTION>;

// noinline keeps the faulting write in its own call frame inside the guarded function.
__attribute__((noinline)) void WriteReadOnlyMemory() {
  *ReadOnlyInt() = 1;
}

void* HandlerChainHead() {
  // ExceptionList in the TIB at the start of the TEB is the same chain head that the guard reads
  // at fs:[0].
  return reinterpret_cast<NT_TIB*>(::NtCurrentTeb())->ExceptionList;
}

class SehGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen_code = 0;
    g_filter_calls = 0;
  }
};

TEST_F(SehGuardTest, ReturnsTrueWithoutException) {
  void* const head = HandlerChainHead();
  int calls = 0;
  EXPECT_TRUE(CallWithExceptionFilter([&calls] { ++calls; }, ExecuteHandler));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0, g_filter_calls);
  EXPECT_EQ(head, HandlerChainHead());
}

TEST_F(SehGuardTest, ExecuteHandlerStopsAtFault) {
  void* const head = HandlerChainHead();
  // volatile so the value is read from memory after the long jump, not from a register.
  volatile bool after_fault = false;
  EXPECT_FALSE(CallWithExceptionFilter(
      [&after_fault] {
        WriteReadOnlyMemory();
        after_fault = true;
      },
      ExecuteHandler));
  EXPECT_FALSE(after_fault);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), g_seen_code);
  EXPECT_EQ(1, g_filter_calls);
  EXPECT_EQ(head, HandlerChainHead());

  // The guard is reusable after an exception was taken.
  EXPECT_FALSE(CallWithExceptionFilter(
      [] { ::RaiseException(kTestException, 0, 0, nullptr); },
      ExecuteHandler));
  EXPECT_EQ(kTestException, g_seen_code);
  EXPECT_EQ(head, HandlerChainHead());
}

TEST_F(SehGuardTest, ContinueSearchReachesOuterGuard) {
  void* const head = HandlerChainHead();
  volatile bool inner_returned = false;
  EXPECT_FALSE(CallWithExceptionFilter(
      [&inner_returned] {
        // The inner guard's filter answers ContinueSearch, so the outer guard takes the exception
        // and the inner call never returns.
        CallWithExceptionFilter(
            [] { ::RaiseException(kTestException, 0, 0, nullptr); },
            ContinueSearch);
        inner_returned = true;
      },
      ExecuteHandler));
  EXPECT_FALSE(inner_returned);
  EXPECT_EQ(2, g_filter_calls);  // Inner first, then outer.
  EXPECT_EQ(head, HandlerChainHead());

  // A null filter takes nothing either.
  g_filter_calls = 0;
  EXPECT_FALSE(CallWithExceptionFilter(
      [] {
        // With a null filter, the inner guard passes the exception on without calling any filter,
        // so only the outer call is counted.
        CallWithExceptionFilter(
            [] { ::RaiseException(kTestException, 0, 0, nullptr); },
            nullptr);
      },
      ExecuteHandler));
  EXPECT_EQ(1, g_filter_calls);
}

TEST_F(SehGuardTest, ContinueExecutionResumes) {
  volatile bool resumed = false;
  // With ContinueExecution, RaiseException returns and the lambda goes on, so the call returns
  // true.
  EXPECT_TRUE(CallWithExceptionFilter(
      [&resumed] {
        ::RaiseException(kTestException, 0, 0, nullptr);
        resumed = true;
      },
      ContinueExecution));
  EXPECT_TRUE(resumed);
  EXPECT_EQ(1, g_filter_calls);
}

}  // namespace
}  // namespace win
}  // namespace base
