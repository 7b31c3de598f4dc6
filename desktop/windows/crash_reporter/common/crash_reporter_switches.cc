/*
 * Defines the switch names declared in crash_reporter_switches.h as plain strings without leading
 * dashes.
 */
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"

namespace crash_reporter {
namespace switches {

const char kCrashReporterParentId[] = "crash-reporter-parent-id";
const char kCrashReporterExceptionInfo[] = "crash-reporter-exception-info";
const char kCrashReporterMinidump[] = "crash-reporter-minidump";
const char kCrashReporterPid[] = "crash-reporter-pid";
const char kUserDataDir[] = "user-data-dir";

}  // namespace switches
}  // namespace crash_reporter
