// Test helper: runs the minidump child program, which holds a made-up crash
// (code 0xC0000005 at 0x401000, assertion type 1) in its memory and waits,
// and gives its pid and the address of its exception-information block.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_TEST_CHILD_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_TEST_CHILD_H_

#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/win/scoped_handle.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {

class MinidumpTestChild {
 public:
  MinidumpTestChild() = default;
  MinidumpTestChild(const MinidumpTestChild&) = delete;
  MinidumpTestChild& operator=(const MinidumpTestChild&) = delete;

  // Ends the child by closing its standard input.
  ~MinidumpTestChild() {
    stdin_write_.Close();
    if (process_.IsValid()) {
      int exit_code = 0;
      process_.WaitForExit(&exit_code);
    }
  }

  bool Start() {
    HANDLE stdin_read = nullptr, stdin_write = nullptr;
    HANDLE stdout_read = nullptr, stdout_write = nullptr;
    if (!::CreatePipe(&stdin_read, &stdin_write, nullptr, 0))
      return false;
    base::win::ScopedHandle child_stdin(stdin_read);
    stdin_write_.Set(stdin_write);
    if (!::CreatePipe(&stdout_read, &stdout_write, nullptr, 0))
      return false;
    base::win::ScopedHandle stdout_reader(stdout_read);
    base::win::ScopedHandle child_stdout(stdout_write);

    base::HandlesToInheritVector handles = {child_stdin.Get(),
                                            child_stdout.Get()};
    base::LaunchOptions options;
    options.handles_to_inherit = &handles;
    options.stdin_handle = child_stdin.Get();
    options.stdout_handle = child_stdout.Get();
    options.stderr_handle = child_stdout.Get();
    const std::wstring program =
        base::test::WinePathFromBuildPath(MINIDUMP_CHILD_PATH).value();
    process_ = base::LaunchProcess(L"\"" + program + L"\"", options);
    if (!process_.IsValid())
      return false;
    child_stdin.Close();
    child_stdout.Close();

    std::string line;
    char c = 0;
    DWORD read = 0;
    while (::ReadFile(stdout_reader.Get(), &c, 1, &read, nullptr) &&
           read == 1 && c != '\n') {
      line += c;
    }
    block_address_ = strtoul(line.c_str(), nullptr, 10);
    return block_address_ != 0;
  }

  // Closes the child's standard input; true when it ended within
  // |timeout_ms|.
  bool EndWithin(DWORD timeout_ms) {
    stdin_write_.Close();
    int exit_code = 0;
    return process_.WaitForExitWithTimeout(
        base::TimeDelta::FromMilliseconds(timeout_ms), &exit_code);
  }

  DWORD pid() const { return process_.Pid(); }
  HANDLE handle() const { return process_.Handle(); }
  uintptr_t block_address() const { return block_address_; }

 private:
  base::Process process_;
  base::win::ScopedHandle stdin_write_;
  uintptr_t block_address_ = 0;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MINIDUMP_TEST_CHILD_H_
