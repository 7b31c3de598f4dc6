// The path provider of the crash reporter: the browser's profile folders
// and files, the program's own folders and the user's document folders, by
// the keys of reporter_path_keys.h. The crash reporter program registers it,
// and so does the installer for its own reporter.
//
//   crash_reporter::RegisterReporterPathProvider();
//   base::FilePath count_file;
//   base::PathService::Get(crash_reporter::kCrashCountFileKey, &count_file);
//
// A folder marked "made" in reporter_path_keys.h is created with its
// parents when missing, and the key fails when that is impossible.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_REPORTER_PATH_PROVIDER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_REPORTER_PATH_PROVIDER_H_

#include "base/files/file_path.h"

namespace crash_reporter {

// Switches that replace the searched Morvan preferences folders; an empty
// value fails the key.
extern const char kMorvanSmallPrefsDirSwitch[];  // "morvan-small-prefs-dir"
extern const char kMorvanLargePrefsDirSwitch[];  // "morvan-large-prefs-dir"

// Answers the keys of reporter_path_keys.h; false for any other key and
// when a folder cannot be had.
bool ReporterPathProvider(int key, base::FilePath* path);

// Registers ReporterPathProvider for the product keys (2000 to 2033), ahead
// of the built-in providers; it answers the browser's keys too.
void RegisterReporterPathProvider();

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_REPORTER_PATH_PROVIDER_H_
