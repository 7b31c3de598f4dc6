#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_REPORTER_SWITCHES_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_REPORTER_SWITCHES_H_

namespace crash_reporter {
namespace switches {

// The pid of the process that this reporter watches.
extern const char kCrashReporterParentId[];
// Exception mode: the address of the crashed reporter's exception record.
extern const char kCrashReporterExceptionInfo[];
// Exception mode: write the dump only.
extern const char kCrashReporterMinidump[];
// The pid of a reporter that already runs for this installation.
extern const char kCrashReporterPid[];
// The browser's user-data folder.
extern const char kUserDataDir[];

}  // namespace switches
}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_REPORTER_SWITCHES_H_
