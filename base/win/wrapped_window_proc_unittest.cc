/*
 * Registers a class whose procedure is WrappedWindowProc<TestWindowProc>, creates a message-only
 * window, and installs a recording filter that takes exceptions. TearDown restores the filter that
 * was there before. The tests check that filters swap correctly, that normal results pass through
 * without calling the filter, and that a fault reached through SendMessageW or DispatchMessageW
 * yields 0, exactly one filter call and an access-violation code.
 */
#include "base/win/wrapped_window_proc.h"

#include <windows.h>

#include "base/win/seh_guard_test_util.h"
#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

using test::g_filter_calls;
using test::g_seen_code;
using test::ReadOnlyInt;

constexpr UINT kFaultMessage = WM_USER + 1;
constexpr UINT kAnswerMessage = WM_USER + 2;

constexpr auto TakeException =
    &test::RecordingFilter<EXCEPTION_EXECUTE_HANDLER>;

// A filter distinct from TakeException, so FilterExchange can tell which pointer each exchange
// returns.
int OtherFilter(EXCEPTION_POINTERS*) {
  return EXCEPTION_CONTINUE_SEARCH;
}

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wparam,
                                LPARAM lparam) {
  // The tests expect this write to raise an access violation, so return 5 is not reached, and the
  // 0 they see comes from the guard.
  if (message == kFaultMessage) {
    *ReadOnlyInt() = 1;
    return 5;
  }
  if (message == kAnswerMessage)
    return 42;
  // Creation and destruction messages go to DefWindowProcW, so CreateWindowExW and DestroyWindow
  // behave normally.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// A message-only window (no display needed) whose procedure is wrapped.
class WrappedWindowProcTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen_code = 0;
    g_filter_calls = 0;
    WNDCLASSEXW window_class = {sizeof(window_class)};
    window_class.lpfnWndProc = &WrappedWindowProc<TestWindowProc>;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"BrivoWrappedWindowProcTest";
    atom_ = ::RegisterClassExW(&window_class);
    ASSERT_NE(0, atom_);
    window_ = ::CreateWindowExW(0, MAKEINTATOM(atom_), L"", 0, 0, 0, 0, 0,
                                HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
    ASSERT_NE(nullptr, window_);
    // Keeps the filter that was installed before this test so TearDown can put it back.
    previous_ = SetWinProcExceptionFilter(TakeException);
  }

  void TearDown() override {
    SetWinProcExceptionFilter(previous_);
    if (window_)
      ::DestroyWindow(window_);
    if (atom_)
      ::UnregisterClassW(MAKEINTATOM(atom_), ::GetModuleHandleW(nullptr));
  }

  ATOM atom_ = 0;
  HWND window_ = nullptr;
  WinProcExceptionFilter previous_ = nullptr;
};

TEST_F(WrappedWindowProcTest, FilterExchange) {
  // Each exchange returns the filter installed just before it: TakeException from SetUp, then
  // OtherFilter.
  EXPECT_EQ(TakeException, SetWinProcExceptionFilter(&OtherFilter));
  EXPECT_EQ(&OtherFilter, SetWinProcExceptionFilter(nullptr));
  EXCEPTION_RECORD record = {};
  EXCEPTION_POINTERS pointers = {&record, nullptr};
  // With null installed, the call answers EXCEPTION_CONTINUE_SEARCH and calls nothing.
  EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, CallWinProcExceptionFilter(&pointers));
  SetWinProcExceptionFilter(TakeException);
  EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, CallWinProcExceptionFilter(&pointers));
}

TEST_F(WrappedWindowProcTest, ResultsPassThrough) {
  EXPECT_EQ(42, ::SendMessageW(window_, kAnswerMessage, 0, 0));
  EXPECT_EQ(0, g_filter_calls);
}

TEST_F(WrappedWindowProcTest, FaultThroughSendMessage) {
  EXPECT_EQ(0, ::SendMessageW(window_, kFaultMessage, 0, 0));
  EXPECT_EQ(1, g_filter_calls);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), g_seen_code);
  // The window keeps working.
  EXPECT_EQ(42, ::SendMessageW(window_, kAnswerMessage, 0, 0));
}

TEST_F(WrappedWindowProcTest, FaultThroughDispatchMessage) {
  // The message is posted, then removed by a PeekMessageW limited to kFaultMessage, so
  // DispatchMessageW delivers exactly this one message to the wrapped procedure.
  ASSERT_TRUE(::PostMessageW(window_, kFaultMessage, 0, 0));
  MSG message;
  ASSERT_TRUE(
      ::PeekMessageW(&message, window_, kFaultMessage, kFaultMessage,
                     PM_REMOVE));
  EXPECT_EQ(0, ::DispatchMessageW(&message));
  EXPECT_EQ(1, g_filter_calls);
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), g_seen_code);
}

}  // namespace
}  // namespace win
}  // namespace base
