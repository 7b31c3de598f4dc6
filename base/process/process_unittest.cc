/*
 * Tests Process on the current process, an empty object and real children started from the shared
 * child program. The children run in "sleep" or "exit" mode. The tests cover validity and Pid, the
 * fatal pseudo-handle constructor, and handle hand-over on move. They also cover Terminate and
 * exit-code waits, and how GetTerminationStatus classifies a table of exit codes and a handle that
 * cannot read its code.
 */
#include "base/process/process.h"

#include <windows.h>

#include <utility>

#include "base/process/kill.h"
#include "base/process/launch.h"
#include "base/process/process_test_util.h"
#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Starts the child in |mode|; the test ends it.
Process StartChild(const std::string& mode,
                   std::initializer_list<std::string> args = {}) {
  // Default LaunchOptions do not wait, so the child may still be running when this returns.
  return LaunchProcess(test::ChildCommandLine(mode, args), LaunchOptions());
}

TEST(ProcessTest, CurrentProcess) {
  Process process = Process::Current();
  EXPECT_TRUE(process.IsValid());
  EXPECT_TRUE(process.is_current());
  EXPECT_EQ(::GetCurrentProcess(), process.Handle());
  // GetProcessId on the pseudo-handle gives the real id of this process.
  EXPECT_EQ(::GetCurrentProcessId(), process.Pid());

  process.Close();
  // Close on a Current() object only clears the flag; there is no handle to close.
  EXPECT_FALSE(process.IsValid());
}

TEST(ProcessTest, EmptyProcessIsInvalid) {
  Process process;
  EXPECT_FALSE(process.IsValid());
  EXPECT_EQ(nullptr, process.Handle());
  EXPECT_EQ(0u, process.Pid());
  EXPECT_FALSE(process.Terminate(1, false));
  // The invalid object fails before any wait happens.
  EXPECT_FALSE(process.WaitForExitWithTimeout(TimeDelta(), nullptr));
}

TEST(ProcessDeathTest, PseudoHandleIsFatal) {
  // The empty regex accepts any death message; the constructor's CHECK_NE is what fires.
  EXPECT_DEATH(Process(::GetCurrentProcess()), "");
}

// The handle verifier is on: a handle owned twice or closed twice would end
// the test.
TEST(ProcessTest, MoveHandsOverTheHandle) {
  Process child = StartChild("sleep");
  ASSERT_TRUE(child.IsValid());
  const HANDLE handle = child.Handle();
  const ProcessId pid = child.Pid();
  EXPECT_NE(0u, pid);

  Process moved(std::move(child));
  // The moved-from object holds neither a handle nor the flag.
  EXPECT_FALSE(child.IsValid());
  EXPECT_EQ(handle, moved.Handle());
  EXPECT_EQ(pid, moved.Pid());

  Process assigned;
  assigned = std::move(moved);
  EXPECT_FALSE(moved.IsValid());
  EXPECT_EQ(handle, assigned.Handle());
  // The wait lets the child end before the end of the test.
  EXPECT_TRUE(assigned.Terminate(1, true));

  Process current = Process::Current();
  // After assigning Current() over an object that owned a child handle, the target reports current
  // and the source is invalid.
  assigned = std::move(current);
  EXPECT_TRUE(assigned.is_current());
  EXPECT_FALSE(current.is_current());
  EXPECT_FALSE(current.IsValid());
}

TEST(ProcessTest, TerminateEndsARunningProcess) {
  Process child = StartChild("sleep");
  ASSERT_TRUE(child.IsValid());

  int exit_code = 0;
  // A zero-timeout wait polls and fails while the child runs. GetTerminationStatus is then
  // expected to report still running and store WAIT_TIMEOUT.
  EXPECT_FALSE(child.WaitForExitWithTimeout(TimeDelta(), &exit_code));
  EXPECT_EQ(TERMINATION_STATUS_STILL_RUNNING,
            GetTerminationStatus(child.Handle(), &exit_code));
  EXPECT_EQ(static_cast<int>(WAIT_TIMEOUT), exit_code);

  EXPECT_TRUE(child.Terminate(1, true));
  // Terminate has already waited, so a 0 ms wait finds the handle signalled; exit code 1 counts as
  // killed.
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.Handle(), 0));
  EXPECT_EQ(TERMINATION_STATUS_PROCESS_WAS_KILLED,
            GetTerminationStatus(child.Handle(), &exit_code));
  EXPECT_EQ(1, exit_code);
}

TEST(ProcessTest, WaitForExitGivesTheExitCode) {
  Process child = StartChild("exit", {"7"});
  ASSERT_TRUE(child.IsValid());
  int exit_code = 0;
  EXPECT_TRUE(child.WaitForExit(&exit_code));
  EXPECT_EQ(7, exit_code);
}

struct TerminationCase {
  DWORD exit_code;
  TerminationStatus status;
};

TEST(TerminationStatusTest, ExitCodes) {
  const TerminationCase kCases[] = {
      {0, TERMINATION_STATUS_NORMAL_TERMINATION},
      {1, TERMINATION_STATUS_PROCESS_WAS_KILLED},
      {0x40010004, TERMINATION_STATUS_PROCESS_WAS_KILLED},
      {0xC000013A, TERMINATION_STATUS_PROCESS_WAS_KILLED},
      {0xC0000354, TERMINATION_STATUS_PROCESS_WAS_KILLED},
      {2, TERMINATION_STATUS_PROCESS_CRASHED},
      {0xC0000005, TERMINATION_STATUS_PROCESS_CRASHED},
      {0x80000003, TERMINATION_STATUS_PROCESS_CRASHED},
      // Ended, but with the code that also means "still running".
      {STILL_ACTIVE, TERMINATION_STATUS_ABNORMAL_TERMINATION},
  };
  for (const TerminationCase& test_case : kCases) {
    // The exit code is sent to the child as hex text; for example, 2 becomes "0x2". The same text
    // labels failures through SCOPED_TRACE.
    const std::string code = StringPrintf("0x%lx", test_case.exit_code);
    SCOPED_TRACE(code);
    LaunchOptions options;
    // Waiting at launch means the child has ended before its status is read.
    options.wait = true;
    Process child =
        LaunchProcess(test::ChildCommandLine("exit", {code}), options);
    ASSERT_TRUE(child.IsValid());
    int exit_code = -1;
    EXPECT_EQ(test_case.status,
              GetTerminationStatus(child.Handle(), &exit_code));
    EXPECT_EQ(static_cast<int>(test_case.exit_code), exit_code);
    // A null exit-code pointer must give the same status.
    EXPECT_EQ(test_case.status, GetTerminationStatus(child.Handle(), nullptr));
  }
}

TEST(TerminationStatusTest, UnreadableExitCodeCountsAsNormal) {
  LaunchOptions options;
  options.wait = true;
  Process child = LaunchProcess(test::ChildCommandLine("exit", {"2"}), options);
  ASSERT_TRUE(child.IsValid());

  // A handle without query rights cannot read the exit code.
  HANDLE synchronize_only = nullptr;
  // The duplicate has SYNCHRONIZE access only.
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), child.Handle(),
                                ::GetCurrentProcess(), &synchronize_only,
                                SYNCHRONIZE, FALSE, 0));
  win::ScopedHandle scoped_handle(synchronize_only);
  int exit_code = -1;
  EXPECT_EQ(TERMINATION_STATUS_NORMAL_TERMINATION,
            GetTerminationStatus(scoped_handle.Get(), &exit_code));
  // When the code cannot be read, the test expects normal termination and 0 stored.
  EXPECT_EQ(0, exit_code);
}

}  // namespace
}  // namespace base
