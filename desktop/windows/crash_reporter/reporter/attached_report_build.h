// Builds the text report of a crashed process while the reporter is attached
// to it as debugger, which keeps every thread of the process stopped (its own
// time-outs included). The build runs on a pool thread and the attaching
// thread waits for it at most a bounded time, so that a stuck build never
// keeps the process stopped: the attaching thread detaches after the bound
// whatever the build does.
//
//   std::string report;
//   if (BuildReportWhileAttached(pid, base::Bind(&Build, ...),
//                                kAttachedReportBuildTimeoutMs, &report))
//     ... write |report| to its file, after detaching ...

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_ATTACHED_REPORT_BUILD_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_ATTACHED_REPORT_BUILD_H_

#include <windows.h>

#include <string>

#include "base/callback.h"

namespace crash_reporter {

// How long a crashed process stays stopped for its text report. A report
// takes 50 to 200 ms under Wine (up to 1.4 s when 20 clients crash at once);
// the rest of the client's 15 s wait is left for its minidump and the
// crash-id lookup.
constexpr DWORD kAttachedReportBuildTimeoutMs = 5000;

// Fills its argument with the report's text; false when there is no report.
// Runs on a pool thread: it must own everything it uses, since it may outlive
// the call that started it.
using ReportBuilder = base::Callback<bool(std::string* report)>;

// Attaches to |process_id| as debugger (going on unattached when that
// fails), runs |build| on a pool thread and waits for it at most |timeout_ms|,
// then detaches. True with |report| filled when the build succeeded in time.
// A build still running at the bound is abandoned (its result is dropped
// when it ends), and the detach is logged with the reason.
bool BuildReportWhileAttached(DWORD process_id,
                              const ReportBuilder& build,
                              DWORD timeout_ms,
                              std::string* report);

// Test builds only: |gate| runs on the pool thread of every build, after the
// report was built and before it is handed back, so that a test can hold the
// build. Null removes it.
void SetReportBuildGateForTesting(void (*gate)());

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_ATTACHED_REPORT_BUILD_H_
