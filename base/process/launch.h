// Starting child processes and reading their output.

#ifndef BASE_PROCESS_LAUNCH_H_
#define BASE_PROCESS_LAUNCH_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/process/process.h"
#include "base/process/process_handle.h"
#include "base/strings/string16.h"

namespace base {

class CommandLine;

typedef std::vector<HANDLE> HandlesToInheritVector;

struct LaunchOptions {
  LaunchOptions();
  LaunchOptions(const LaunchOptions& other);
  LaunchOptions& operator=(const LaunchOptions& other);
  ~LaunchOptions();

  // Wait without time-out until the process has ended.
  bool wait = false;

  // The child's current directory; empty inherits the caller's.
  string16 current_directory;

  // Show the child's first window hidden (SW_HIDE) rather than SW_SHOW.
  bool start_hidden = false;

  // When set, exactly these handles are inherited: each is made inheritable
  // and passed through the process attribute list (Vista or later; earlier
  // the launch fails). An empty list switches inheritance off, whatever
  // |inherit_handles| says. The standard handles below must be in the list
  // for the child to get them.
  HandlesToInheritVector* handles_to_inherit = nullptr;

  // Inherit every inheritable handle (without a list).
  bool inherit_handles = false;

  // Start as the user of this primary token, with that user's environment
  // rather than the caller's.
  UserTokenHandle as_user = nullptr;

  // Start on the desktop named "" rather than the caller's.
  bool empty_desktop_name = false;

  // Put the child into this job before it runs a single instruction. The
  // handle needs JOB_OBJECT_ASSIGN_PROCESS; when the assignment fails the
  // child is terminated and the launch fails.
  HANDLE job_handle = nullptr;

  // Standard handles of the child; giving any of them passes all three.
  HANDLE stdin_handle = nullptr;
  HANDLE stdout_handle = nullptr;
  HANDLE stderr_handle = nullptr;

  // Start outside the caller's job (CREATE_BREAKAWAY_FROM_JOB).
  bool force_breakaway_from_job = false;
};

// Starts |cmdline|'s string form (GetCommandLineString()).
Process LaunchProcess(const CommandLine& cmdline, const LaunchOptions& options);

// Starts the command-line string |cmdline|, whose first item names the
// program. An invalid Process on failure.
Process LaunchProcess(const string16& cmdline, const LaunchOptions& options);

// Runs |cl| with its standard output captured into |output| (appended to;
// the caller's standard input and error are passed on) and waits for it to
// end. False when it cannot be started, or when its termination status is
// abnormal or crashed; a process that exits with code 1 counts as killed and
// gives true.
bool GetAppOutput(const CommandLine& cl, std::string* output);

}  // namespace base

#endif  // BASE_PROCESS_LAUNCH_H_
