#include "base/win/scoped_process_information.h"

#include <windows.h>

#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(handle, &flags) != 0;
}

// Real process and thread handles (duplicates of this process's own), as
// CreateProcess would return them.
PROCESS_INFORMATION MakeProcessInformation() {
  PROCESS_INFORMATION info = {};
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(),
                    ::GetCurrentProcess(), &info.hProcess, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(),
                    ::GetCurrentProcess(), &info.hThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  info.dwProcessId = ::GetCurrentProcessId();
  info.dwThreadId = ::GetCurrentThreadId();
  return info;
}

TEST(ScopedProcessInformationTest, SetAndClose) {
  const PROCESS_INFORMATION first = MakeProcessInformation();
  const PROCESS_INFORMATION second = MakeProcessInformation();
  ScopedProcessInformation info;
  EXPECT_FALSE(info.IsValid());

  info.Set(first);
  EXPECT_TRUE(info.IsValid());
  EXPECT_EQ(first.hProcess, info.process_handle());
  EXPECT_EQ(first.hThread, info.thread_handle());
  EXPECT_EQ(first.dwProcessId, info.process_id());
  EXPECT_EQ(first.dwThreadId, info.thread_id());

  // Setting again closes what was held.
  info.Set(second);
  EXPECT_FALSE(IsOpenHandle(first.hProcess));
  EXPECT_FALSE(IsOpenHandle(first.hThread));

  info.Close();
  EXPECT_FALSE(info.IsValid());
  EXPECT_EQ(0u, info.process_id());
  EXPECT_EQ(0u, info.thread_id());
  EXPECT_FALSE(IsOpenHandle(second.hProcess));
  EXPECT_FALSE(IsOpenHandle(second.hThread));
}

TEST(ScopedProcessInformationTest, TakeProcessHandleKeepsThread) {
  const PROCESS_INFORMATION raw = MakeProcessInformation();
  HANDLE process = nullptr;
  {
    ScopedProcessInformation info(raw);
    process = info.TakeProcessHandle();
    EXPECT_EQ(raw.hProcess, process);
    EXPECT_EQ(nullptr, info.process_handle());
    EXPECT_EQ(0u, info.process_id());
    EXPECT_EQ(raw.hThread, info.thread_handle());
    EXPECT_EQ(raw.dwThreadId, info.thread_id());
  }
  // The destructor closed the thread handle only; the process handle is
  // the caller's now, untracked (the verifier allows a plain close).
  EXPECT_FALSE(IsOpenHandle(raw.hThread));
  ASSERT_TRUE(IsOpenHandle(process));
  EXPECT_TRUE(::CloseHandle(process));
}

}  // namespace
}  // namespace win
}  // namespace base
