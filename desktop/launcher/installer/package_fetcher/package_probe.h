// Asks a downloaded package executable about itself: it runs with one
// print-only switch and writes a single value to its standard output.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_PROBE_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_PROBE_H_

#include <stddef.h>

#include <string>

#include "base/files/file_path.h"
#include "base/time/time.h"

namespace brivo {
namespace installer {

// More output than this is no version or stream.
constexpr size_t kMaxPackageOutput = 256;

// How long a package may take to answer one switch and end.
constexpr int kPackageProbeTimeoutSeconds = 60;

// Runs "<package> --<switch_name>" and waits for it, at most |timeout| in
// all. |output| gets what it printed, without surrounding white space. False
// (logged) when it could not be started, printed more than kMaxPackageOutput
// bytes, crashed or did not end in time; a package still running then is
// ended before this returns. Holds the process launch lock while the output
// pipe is inheritable.
bool ReadPackageOutput(const base::FilePath& package,
                       const std::string& switch_name,
                       base::TimeDelta timeout,
                       std::string* output);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_PROBE_H_
