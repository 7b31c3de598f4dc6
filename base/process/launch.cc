/*
 * Starts Windows child processes from a command-line string. It turns LaunchOptions into
 * STARTUPINFO fields, creation flags and, when a handle list is given, a process attribute list,
 * then calls CreateProcessW, or CreateProcessAsUserW with the token user's environment block. With
 * a job handle the child starts suspended, is assigned to the job and only then resumed; if the
 * assignment fails, the child is terminated. GetAppOutput instead gives the child the write end of
 * an anonymous pipe as standard output, reads until the pipe closes, waits for the child and turns
 * GetTerminationStatus into a boolean.
 */
#include "base/process/launch.h"

#include <windows.h>
#include <userenv.h>

#include <utility>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/process/kill.h"
#include "base/win/scoped_handle.h"
#include "base/win/scoped_process_information.h"
#include "base/win/startup_information.h"
#include "base/win/windows_version.h"

namespace base {

namespace {

// Bytes asked for per ReadFile call in GetAppOutput; longer output simply takes more turns of the
// read loop, e.g. 5000 bytes need at least five reads.
const DWORD kPipeReadChunk = 1024;

// Owns an environment block made by CreateEnvironmentBlock.
class ScopedEnvironmentBlock {
 public:
  ScopedEnvironmentBlock() = default;
  ScopedEnvironmentBlock(const ScopedEnvironmentBlock&) = delete;
  ScopedEnvironmentBlock& operator=(const ScopedEnvironmentBlock&) = delete;
  // Frees only a non-null block, so an object that never received a block frees nothing.
  ~ScopedEnvironmentBlock() {
    if (block_)
      ::DestroyEnvironmentBlock(block_);
  }

  // The environment of the user of |token|, without the caller's.
  bool CreateFor(HANDLE token) {
    // The block holds wide-character strings, which is why LaunchProcess adds
    // CREATE_UNICODE_ENVIRONMENT when passing it; returns whether the Windows call reported
    // success.
    return ::CreateEnvironmentBlock(&block_, token, FALSE) != FALSE;
  }

  // Still owned by this object; it becomes invalid once the object goes out of scope.
  void* get() const { return block_; }

 private:
  void* block_ = nullptr;
};

}  // namespace

LaunchOptions::LaunchOptions() = default;
LaunchOptions::LaunchOptions(const LaunchOptions& other) = default;
LaunchOptions& LaunchOptions::operator=(const LaunchOptions& other) = default;
LaunchOptions::~LaunchOptions() = default;

// Delegates to the string overload, so both forms use the quoting that GetCommandLineString
// applies.
Process LaunchProcess(const CommandLine& cmdline, const LaunchOptions& options) {
  return LaunchProcess(cmdline.GetCommandLineString(), options);
}

Process LaunchProcess(const string16& cmdline, const LaunchOptions& options) {
  win::StartupInformation startup_info_wrapper;
  STARTUPINFOW* startup_info = startup_info_wrapper.startup_info();

  // Starts from the caller's flag; a handle list below can override it either way.
  bool inherit_handles = options.inherit_handles;
  DWORD flags = 0;
  if (options.handles_to_inherit) {
    // An empty list adds no attribute and forces inheritance off, so the child inherits nothing
    // even when inherit_handles is set.
    if (options.handles_to_inherit->empty()) {
      inherit_handles = false;
    } else {
      if (win::GetVersion() < win::VERSION_VISTA) {
        DLOG(ERROR) << "Specifying handles to inherit requires Vista or later.";
        return Process();
      }
      for (HANDLE handle : *options.handles_to_inherit) {
        // The attribute list only narrows which inheritable handles pass, so each listed handle
        // gets the inherit flag first; the flag stays set on the caller's handles afterwards, and
        // a failure stops the process through CHECK rather than returning.
        CHECK(::SetHandleInformation(handle, HANDLE_FLAG_INHERIT,
                                     HANDLE_FLAG_INHERIT));
      }
      // One attribute slot, since only the handle list is added.
      if (!startup_info_wrapper.InitializeProcThreadAttributeList(1))
        return Process();
      // The size is in bytes: three handles on a 64-bit build give 3 * 8 = 24.
      if (!startup_info_wrapper.UpdateProcThreadAttribute(
              PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
              const_cast<HANDLE*>(options.handles_to_inherit->data()),
              options.handles_to_inherit->size() * sizeof(HANDLE))) {
        return Process();
      }
      // List-based inheritance still needs bInheritHandles TRUE in the create call, and
      // EXTENDED_STARTUPINFO_PRESENT tells CreateProcess to read the attribute list set up above.
      inherit_handles = true;
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
  }

  // A local array because lpDesktop is a non-const pointer; it lives until the function returns,
  // so it outlives the create call.
  wchar_t empty_desktop[] = L"";
  if (options.empty_desktop_name)
    startup_info->lpDesktop = empty_desktop;
  // wShowWindow below takes effect only because STARTF_USESHOWWINDOW is set here.
  startup_info->dwFlags = STARTF_USESHOWWINDOW;
  startup_info->wShowWindow = options.start_hidden ? SW_HIDE : SW_SHOW;

  // One non-null handle switches STARTF_USESTDHANDLES on, and the two not given are then passed as
  // null rather than taken from the caller.
  if (options.stdin_handle || options.stdout_handle || options.stderr_handle) {
    startup_info->dwFlags |= STARTF_USESTDHANDLES;
    startup_info->hStdInput = options.stdin_handle;
    startup_info->hStdOutput = options.stdout_handle;
    startup_info->hStdError = options.stderr_handle;
  }

  // Suspended so the child runs nothing before AssignProcessToJobObject below; its thread is
  // resumed only after a successful assignment.
  if (options.job_handle) {
    flags |= CREATE_SUSPENDED;
    // Before Windows 8 a process can be in one job only: leave the caller's.
    if (win::GetVersion() < win::VERSION_WIN8)
      flags |= CREATE_BREAKAWAY_FROM_JOB;
  }
  if (options.force_breakaway_from_job)
    flags |= CREATE_BREAKAWAY_FROM_JOB;

  // Null makes the child inherit the caller's current directory; a folder that does not exist
  // makes the create call fail.
  const wchar_t* current_directory = options.current_directory.empty()
                                         ? nullptr
                                         : options.current_directory.c_str();

  // CreateProcess may write into the command line.
  string16 writable_cmdline(cmdline);
  PROCESS_INFORMATION temp_process_info = {};

  // The environment block lives only in this branch, which is enough because the child gets its
  // own copy during the create call.
  if (options.as_user) {
    flags |= CREATE_UNICODE_ENVIRONMENT;
    ScopedEnvironmentBlock environment;
    if (!environment.CreateFor(options.as_user)) {
      DPLOG(ERROR) << "CreateEnvironmentBlock failed";
      return Process();
    }
    if (!::CreateProcessAsUserW(options.as_user, nullptr, &writable_cmdline[0],
                                nullptr, nullptr, inherit_handles, flags,
                                environment.get(), current_directory,
                                startup_info, &temp_process_info)) {
      DPLOG(ERROR) << "CreateProcessAsUser failed";
      return Process();
    }
  } else {
    if (!::CreateProcessW(nullptr, &writable_cmdline[0], nullptr, nullptr,
                          inherit_handles, flags, nullptr, current_directory,
                          startup_info, &temp_process_info)) {
      DPLOG(ERROR) << "CreateProcess failed";
      return Process();
    }
  }
  // From here the process and thread handles belong to process_info and are closed on every return
  // path.
  win::ScopedProcessInformation process_info(temp_process_info);

  if (options.job_handle) {
    if (!::AssignProcessToJobObject(options.job_handle,
                                    process_info.process_handle())) {
      DPLOG(ERROR) << "Could not add process to job object";
      // Takes the handle out of process_info so Process can terminate the still-suspended child
      // with exit code 1 before the launch reports failure.
      Process(process_info.TakeProcessHandle()).Terminate(1, true);
      return Process();
    }
    ::ResumeThread(process_info.thread_handle());
  }

  // The returned Process still holds the handle, so after the wait the caller can read the exit
  // code.
  if (options.wait)
    ::WaitForSingleObject(process_info.process_handle(), INFINITE);

  // The thread handle is closed with |process_info|.
  return Process(process_info.TakeProcessHandle());
}

// Returns false on a pipe or start failure before anything is appended to output.
bool GetAppOutput(const CommandLine& cl, std::string* output) {
  SECURITY_ATTRIBUTES security_attributes = {};
  security_attributes.nLength = sizeof(security_attributes);
  // Both pipe ends start inheritable; the read end loses the flag below, so the child can hold
  // only the write end.
  security_attributes.bInheritHandle = TRUE;

  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  if (!::CreatePipe(&read_handle, &write_handle, &security_attributes, 0)) {
    DPLOG(ERROR) << "Failed to create pipe";
    return false;
  }
  win::ScopedHandle scoped_out_read(read_handle);
  win::ScopedHandle scoped_out_write(write_handle);

  // Only the write end goes to the child.
  if (!::SetHandleInformation(scoped_out_read.Get(), HANDLE_FLAG_INHERIT, 0)) {
    DPLOG(ERROR) << "Failed to disable pipe inheritance";
    return false;
  }

  string16 writable_command_line_string(cl.GetCommandLineString());

  STARTUPINFOW start_info = {};
  start_info.cb = sizeof(start_info);
  // The child's standard output is the pipe; standard input and error are the caller's own, filled
  // in because STARTF_USESTDHANDLES makes all three fields apply.
  start_info.hStdOutput = scoped_out_write.Get();
  start_info.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  start_info.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  start_info.dwFlags |= STARTF_USESTDHANDLES;

  PROCESS_INFORMATION temp_process_info = {};
  // bInheritHandles TRUE passes every inheritable handle of the caller, including the pipe's write
  // end.
  if (!::CreateProcessW(nullptr, &writable_command_line_string[0], nullptr,
                        nullptr, TRUE, 0, nullptr, nullptr, &start_info,
                        &temp_process_info)) {
    DPLOG(ERROR) << "Failed to start process";
    return false;
  }
  win::ScopedProcessInformation process_info(temp_process_info);

  // Without our copy of the write end, the read below ends when the child
  // closes its copy.
  scoped_out_write.Close();

  // Ends when ReadFile fails, as it does with a broken pipe once every holder of the write end has
  // closed it, or when a read returns zero bytes.
  for (;;) {
    char buffer[kPipeReadChunk];
    DWORD bytes_read = 0;
    if (!::ReadFile(scoped_out_read.Get(), buffer, kPipeReadChunk, &bytes_read,
                    nullptr) ||
        bytes_read == 0) {
      break;
    }
    // Appends, so whatever output held before is kept in front.
    output->append(buffer, bytes_read);
  }

  ::WaitForSingleObject(process_info.process_handle(), INFINITE);

  int exit_code = 0;
  const TerminationStatus status =
      GetTerminationStatus(process_info.process_handle(), &exit_code);
  // Normal and killed statuses give true, e.g. exit code 1 gives true while exit code 2 gives
  // false; STILL_RUNNING cannot occur after the infinite wait.
  return status != TERMINATION_STATUS_PROCESS_CRASHED &&
         status != TERMINATION_STATUS_ABNORMAL_TERMINATION;
}

}  // namespace base
