#include "desktop/windows/crash_reporter/reporter/attached_report_build.h"

#include <windows.h>

#include <string>

#include "base/bind.h"
#include "base/synchronization/waitable_event.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump_test_child.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// Guards against a hang; no test expects to reach it.
constexpr DWORD kGuardTimeoutMs = 60000;

bool IsDebugged(HANDLE process) {
  BOOL present = FALSE;
  return ::CheckRemoteDebuggerPresent(process, &present) && present;
}

// A build that records whether its process was held by a debugger, then
// waits for |release| (when given) and ends with |result|.
struct BuildProbe {
  HANDLE process = nullptr;
  base::WaitableEvent* release = nullptr;
  bool result = true;
  bool debugged_while_building = false;
  base::WaitableEvent ended{true, false};
};

bool RunProbe(BuildProbe* probe, std::string* report) {
  probe->debugged_while_building = IsDebugged(probe->process);
  if (probe->release)
    probe->release->TimedWait(
        base::TimeDelta::FromMilliseconds(kGuardTimeoutMs));
  *report = "report text";
  const bool result = probe->result;
  probe->ended.Signal();
  return result;
}

TEST(AttachedReportBuildTest, BuildRunsAttachedAndGivesItsResult) {
  for (const bool result : {true, false}) {
    SCOPED_TRACE(result);
    MinidumpTestChild child;
    ASSERT_TRUE(child.Start());
    BuildProbe probe;
    probe.process = child.handle();
    probe.result = result;
    std::string report;
    EXPECT_EQ(result, BuildReportWhileAttached(
                          child.pid(), base::Bind(&RunProbe, &probe),
                          kAttachedReportBuildTimeoutMs, &report));
    EXPECT_TRUE(probe.debugged_while_building);
    if (result) {
      EXPECT_EQ("report text", report);
    }
    // Detached: the child is not debugged and runs to its end.
    EXPECT_FALSE(IsDebugged(child.handle()));
    EXPECT_TRUE(child.EndWithin(kGuardTimeoutMs));
  }
}

TEST(AttachedReportBuildTest, StuckBuildIsAbandonedAndTheProcessReleased) {
  MinidumpTestChild child;
  ASSERT_TRUE(child.Start());
  base::WaitableEvent release(true, false);
  BuildProbe probe;
  probe.process = child.handle();
  probe.release = &release;
  std::string report = "left alone";
  EXPECT_FALSE(BuildReportWhileAttached(
      child.pid(), base::Bind(&RunProbe, &probe), 100, &report));
  EXPECT_EQ("left alone", report);
  // The build still waits, and the child already runs free.
  EXPECT_FALSE(probe.ended.IsSignaled());
  EXPECT_FALSE(IsDebugged(child.handle()));
  EXPECT_TRUE(child.EndWithin(kGuardTimeoutMs));
  // The late build ends without touching what the caller had.
  release.Signal();
  EXPECT_TRUE(
      probe.ended.TimedWait(base::TimeDelta::FromMilliseconds(kGuardTimeoutMs)));
  EXPECT_EQ("left alone", report);
}

}  // namespace
}  // namespace crash_reporter
