// The two modes of a crash reporter process: the watcher, which serves the
// crash pipe for one parent until that parent ends, and the exception mode,
// which reports a crash of a watcher that crashed itself.
//
//   crash_reporter::InstallProcessCrashHandlers();
//   if (command_line.HasSwitch(switches::kCrashReporterExceptionInfo))
//     crash_reporter::RunExceptionMode();
//   else
//     return crash_reporter::RunWatcherMode();

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_REPORTER_MODES_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_REPORTER_MODES_H_

#include <windows.h>

#include <stdint.h>

#include <string>

#include "base/files/file_path.h"
#include "desktop/windows/crash_reporter/reporter/own_crash_relaunch.h"

namespace crash_reporter {

class ClientRecord;

constexpr uint64_t kClientMinidumpCap = 3072000;
constexpr uint64_t kReporterMinidumpCap = 512000;
constexpr int kCrashIdLookupTimeoutMs = 3000;

extern const wchar_t kCrashLogDirVariable[];  // "BRIVO_CRASH_LOG_DIR"

// Where the reporter's files go, chosen once at start.
struct CrashLogDirectory {
  base::FilePath log_dir;
  base::FilePath count_file;
  base::FilePath local_state_file;
  base::FilePath feedback_file;
  bool log_dir_from_environment = false;
};

// Chooses the folders and files above (see CrashLogDirectory) from the
// path service (kCrashCountFileKey, kCrashFeedbackFileKey and
// kProductLocalStateFileKey, after kDefaultUserDataDirKey is overridden by
// "user-data-dir"), and "BRIVO_CRASH_LOG_DIR"; false when no log folder can
// be had. A file the path service cannot name is left empty and logged as an
// error: crashes are then not counted, no feedback file is written, or the
// reporting settings come from the switches and defaults alone.
bool InitCrashLogDirectory();
const CrashLogDirectory& GetCrashLogDirectory();

// The reporter's own log file in the temporary folder, replaced at start,
// with the crash log capture installed.
void SetupReporterLogging();

// Whether <PRODUCT>_CRASH_KEEP_LOGS asks to keep uploaded logs: "1" or any
// case of "YES".
bool ReadKeepLogs();

// The next value of the per-process log-name counter (starts at 1).
unsigned long NextCrashLogCounter();
// "<product>-crashlog-<pid>-<counter><extension>" in the log folder.
base::FilePath MakeCrashLogPath(unsigned long counter,
                                const wchar_t* extension);
// The feedback file for |counter|.
base::FilePath MakeFeedbackFilePath(unsigned long counter);

// The dump callback of the watcher's crash server; |context| is the
// CrashReporterWorker.
void HandleClientCrash(void* context,
                       const ClientRecord* client,
                       const std::wstring* dump_path);

// Whole days from |stored| to |now|; false when |now| is earlier.
bool WholeDaysBetween(const FILETIME& stored,
                      const FILETIME& now,
                      uint64_t* days);
// "Last crash in crash reporter" under HKCU\Software\<company>, created as
// 0 when missing.
bool ReadLastReporterCrashTime(FILETIME* time);
bool StoreLastReporterCrashTime(const FILETIME& time);

// 0 after the parent ended and all work finished; -1 on a start failure.
int RunWatcherMode();
void RunExceptionMode();

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_REPORTER_MODES_H_
