// The entry of brivo_crashreporter, the crash reporter program that the
// browser starts beside itself with "crash-reporter-parent-id" and
// "user-data-dir": it watches the browser and reports the crashes of its
// processes (watcher mode), or, started again by a copy of itself that
// crashed, reports that crash (exception mode).

#include <windows.h>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/paths/reporter_path_keys.h"
#include "desktop/windows/crash_reporter/paths/reporter_path_provider.h"
#include "desktop/windows/crash_reporter/reporter/crash_reporter_modes.h"

namespace {

// The path provider, and the program's "localization" folder.
void SetUpPaths() {
  crash_reporter::RegisterReporterPathProvider();
  base::FilePath module_dir;
  if (base::PathService::Get(base::DIR_MODULE, &module_dir)) {
    base::PathService::Override(crash_reporter::kLocalizationDirKey,
                                module_dir.Append(L"localization"));
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  crash_reporter::InstallProcessCrashHandlers();
  base::AtExitManager at_exit;
  if (!base::CommandLine::Init(0, nullptr))
    return -1;
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  if (command_line.HasSwitch(
          crash_reporter::switches::kCrashReporterExceptionInfo)) {
    // A dump-only run (reporting a crashed exception-mode copy) reads no
    // paths.
    if (!command_line.HasSwitch(
            crash_reporter::switches::kCrashReporterMinidump)) {
      SetUpPaths();
    }
    crash_reporter::RunExceptionMode();
    return 0;
  }
  SetUpPaths();
  return crash_reporter::RunWatcherMode();
}
