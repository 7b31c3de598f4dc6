// Captures the reporter's log lines while a crash is handled, so that they
// can be appended to that crash's text log.
//
//   CrashLogger::Scope scope;
//   ... LOG(INFO) << "...";   // also captured
//   scope.AppendToFile(text_log_path);

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_LOGGER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_LOGGER_H_

#include <stddef.h>

#include <memory>
#include <sstream>
#include <string>

#include "base/files/file_path.h"

namespace crash_reporter {

class CrashLogger {
 public:
  // An open capture: every log line goes into the innermost open scope of
  // the process while this one exists.
  class Scope {
   public:
    Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

    std::string captured() const;
    // Appends "\nCrash Logger:\n" and the captured text to |path| and
    // empties the capture; writes nothing when nothing was captured.
    bool AppendToFile(const base::FilePath& path);

   private:
    std::ostringstream* stream_;
  };

  // The log message handler that feeds the scopes; never consumes a line.
  static bool HandleLogMessage(int severity,
                               const char* file,
                               int line,
                               size_t message_start,
                               const std::string& str);

  // Installs HandleLogMessage as the log message handler.
  static void Install();
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_LOGGER_H_
