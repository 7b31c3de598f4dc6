/*
 * Runs a package executable with one switch and collects what it writes to standard output,
 * limited in size and time. CreateOutputPipe makes an overlapped named pipe whose write end
 * becomes the child's stdout. ReadPackageOutput launches the child under the process launch lock
 * and closes its own write end. ReadUntilClosed then reads until the pipe breaks, overflows or the
 * deadline passes. A single deadline bounds both the reading and the wait for exit, and any
 * outcome other than a clean close ends the child before returning.
 */
#include "desktop/launcher/installer/package_fetcher/package_probe.h"

#include <windows.h>

#include <stdint.h>

#include <algorithm>
#include <atomic>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/process/kill.h"
#include "base/process/launch.h"
#include "base/strings/string_util.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/process_launch_lock.h"

namespace brivo {
namespace installer {

namespace {

// kClosed is the only outcome ReadPackageOutput treats as success: every writer closed the pipe
// within the size and time limits.
enum class ReadResult { kClosed, kTooMuch, kTimedOut, kFailed };

DWORD MillisecondsUntil(base::TimeTicks deadline) {
  const int64_t ms =
      (deadline - base::TimeTicks::Now()).InMillisecondsRoundedUp();
  // Clamped to 0..INFINITE-1. A passed deadline gives 0, so the wait only polls, and a far
  // deadline never turns into an infinite wait.
  return static_cast<DWORD>(
      std::max<int64_t>(0, std::min<int64_t>(ms, INFINITE - 1)));
}

// A named pipe of this process rather than CreatePipe's: only a pipe opened
// for overlapped I/O can be read with a deadline.
bool CreateOutputPipe(base::win::ScopedHandle* read_end,
                      base::win::ScopedHandle* write_end) {
  // The process id and a per-process counter make each name unique, so the first-instance flag
  // only makes creation fail when the name is already taken.
  static std::atomic<unsigned> last_pipe(0);
  const std::wstring name = L"\\\\.\\pipe\\brivo_package_probe_" +
                            std::to_wstring(::GetCurrentProcessId()) + L"_" +
                            std::to_wstring(++last_pipe);
  read_end->Set(::CreateNamedPipeW(
      name.c_str(),
      PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED |
          FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
          PIPE_REJECT_REMOTE_CLIENTS,
      1, 0, kMaxPackageOutput + 1, 0, nullptr));
  if (!read_end->IsValid())
    return false;
  // The pipe's only client: when another process connected first, this
  // fails.
  write_end->Set(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  return write_end->IsValid();
}

// Appends what arrives on |pipe| to |text| until every writer has closed it,
// more than kMaxPackageOutput bytes arrived or |deadline| passed.
ReadResult ReadUntilClosed(HANDLE pipe,
                           base::TimeTicks deadline,
                           std::string* text) {
  base::win::ScopedHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.IsValid())
    return ReadResult::kFailed;
  for (;;) {
    // One byte beyond the limit is enough to tell that the output was too long: with
    // kMaxPackageOutput at 256, 256 bytes pass and a 257th gives kTooMuch.
    char buffer[kMaxPackageOutput + 1];
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.Get();
    DWORD read = 0;
    if (!::ReadFile(pipe, buffer, sizeof(buffer), nullptr, &overlapped)) {
      const DWORD error = ::GetLastError();
      // The pipe broke: the child and every process that inherited its stdout have closed the
      // write end.
      if (error == ERROR_BROKEN_PIPE)
        return ReadResult::kClosed;
      if (error != ERROR_IO_PENDING)
        return ReadResult::kFailed;
      // A failed wait is treated like a timeout.
      if (::WaitForSingleObject(event.Get(), MillisecondsUntil(deadline)) !=
          WAIT_OBJECT_0) {
        // |buffer| must not be written after this returns.
        ::CancelIo(pipe);
        ::GetOverlappedResult(pipe, &overlapped, &read, TRUE);
        return ReadResult::kTimedOut;
      }
    }
    // Reached after a synchronous completion and after the event fired. It yields the byte count,
    // and a broken pipe reported here ends the read just as it does at ReadFile.
    if (!::GetOverlappedResult(pipe, &overlapped, &read, FALSE)) {
      return ::GetLastError() == ERROR_BROKEN_PIPE ? ReadResult::kClosed
                                                   : ReadResult::kFailed;
    }
    text->append(buffer, read);
    // The size counts across reads, so many small writes hit the same limit as one large one.
    if (text->size() > kMaxPackageOutput)
      return ReadResult::kTooMuch;
  }
}

}  // namespace

bool ReadPackageOutput(const base::FilePath& package,
                       const std::string& switch_name,
                       base::TimeDelta timeout,
                       std::string* output) {
  // Cleared up front so that a false return never leaves earlier contents behind.
  output->clear();
  const base::TimeTicks deadline = base::TimeTicks::Now() + timeout;
  base::win::ScopedHandle reader;
  base::win::ScopedHandle writer;
  if (!CreateOutputPipe(&reader, &writer)) {
    PLOG(ERROR) << "Could not create the package's output pipe";
    return false;
  }

  base::CommandLine command_line(package);
  command_line.AppendSwitch(switch_name);
  base::Process process;
  {
    // The write end is inheritable from here until our copy is closed.
    base::AutoLock hold(GetProcessLaunchLock());
    base::HandlesToInheritVector handles(1, writer.Get());
    base::LaunchOptions options;
    options.handles_to_inherit = &handles;
    options.stdout_handle = writer.Get();
    options.start_hidden = true;
    process = base::LaunchProcess(command_line, options);
    // Closed as soon as the child has its copy. While this process still held one, the pipe would
    // never break and the read would run to the deadline.
    writer.Close();
  }
  if (!process.IsValid()) {
    LOG(ERROR) << "Could not run " << command_line.GetCommandLineString();
    return false;
  }

  std::string text;
  ReadResult result = ReadUntilClosed(reader.Get(), deadline, &text);
  int exit_code = 0;
  // Closing stdout is not the same as ending: the process may keep running, so its exit is awaited
  // in whatever time is left before the same deadline.
  if (result == ReadResult::kClosed &&
      !process.WaitForExitWithTimeout(deadline - base::TimeTicks::Now(),
                                      &exit_code)) {
    result = ReadResult::kTimedOut;
  }
  if (result != ReadResult::kClosed) {
    if (result == ReadResult::kTooMuch) {
      LOG(ERROR) << "The package printed more than " << kMaxPackageOutput
                 << " bytes for --" << switch_name;
    } else if (result == ReadResult::kTimedOut) {
      LOG(ERROR) << "The package did not end within " << timeout.InSeconds()
                 << " s for --" << switch_name;
    } else {
      PLOG(ERROR) << "Could not read the package's output for --"
                  << switch_name;
    }
    // Ended before anyone deletes the package it runs from.
    process.Terminate(1, true);
    return false;
  }
  const base::TerminationStatus status =
      base::GetTerminationStatus(process.Handle(), &exit_code);
  if (status == base::TERMINATION_STATUS_PROCESS_CRASHED ||
      status == base::TERMINATION_STATUS_ABNORMAL_TERMINATION) {
    LOG(ERROR) << "The package ended abnormally (" << exit_code << ") for --"
               << switch_name;
    return false;
  }
  *output = base::TrimWhitespaceASCII(text, base::TRIM_ALL).as_string();
  return true;
}

}  // namespace installer
}  // namespace brivo
