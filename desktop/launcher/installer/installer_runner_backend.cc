/*
 * Runs in the backend process: it watches the front end through an inherited handle or its pid,
 * waits until the settings are ready, then takes the installation lock, connects the mailslot
 * sender and runs installer_. Every observer call installer_ makes is turned into a mailslot
 * message for the front end. run_loop_ quits on an error, a success, the installer's end, or the
 * front end's end; Run then returns installer_.succeeded().
 */
#include "desktop/launcher/installer/installer_runner_backend.h"

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/pickle.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "desktop/launcher/installer/ipc/mailslot_name.h"
#include "desktop/launcher/installer/settings.h"

namespace brivo {
namespace installer {

#if defined(INSTALLER_TEST_SEAMS)
namespace {
// Added as a second observer of installer_ in Run, next to this object.
InstallerObserver* g_test_observer = nullptr;
}  // namespace
#endif

bool ParseInitialProcessHandle(const std::string& value, HANDLE* handle) {
  std::vector<uint8_t> bytes;
  // Fewer than four bytes fails; bytes beyond the first four are ignored. "A4010000" on a
  // little-endian machine gives 0x1A4.
  if (!base::HexStringToBytes(value, &bytes) || bytes.size() < 4)
    return false;
  uint32_t handle_value = 0;
  memcpy(&handle_value, bytes.data(), sizeof(handle_value));
  *handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle_value));
  return true;
}

InstallerRunnerBackend::InstallerRunnerBackend()
    : InstallerRunnerBackend(*base::CommandLine::ForCurrentProcess()) {}

// The task runner is taken from the constructing thread, which must have one; installer_ is built
// from the same command line.
InstallerRunnerBackend::InstallerRunnerBackend(
    const base::CommandLine& command_line)
    : command_line_(command_line),
      task_runner_(base::ThreadTaskRunnerHandle::Get()),
      installer_(command_line) {}

InstallerRunnerBackend::~InstallerRunnerBackend() {
  if (initial_process_) {
    // The watcher is stopped before the handle it waits on is closed.
    initial_process_watcher_.StopWatching();
    ::CloseHandle(initial_process_);
  }
  if (installer_.running())
    LOG(INFO) << "Cancelling the installation: its front end is gone";
  // The installer, destroyed next, rolls back a run still in progress.
}

bool InstallerRunnerBackend::Run(Settings* settings) {
  settings_ = settings;
  // Fails before any observer is added, so installer_ never runs when the front end cannot be
  // watched.
  if (!WatchFrontEnd())
    return false;
  installer_.AddObserver(this);
#if defined(INSTALLER_TEST_SEAMS)
  if (g_test_observer)
    installer_.AddObserver(g_test_observer);
#endif

  // While the settings are still being fetched, OnPathChanged starts the installation later;
  // run_loop_ runs either way.
  if (settings_->fetching_status()) {
    VLOG(1) << "Waiting for settings to be ready";
    settings_->AddObserver(this);
  } else {
    VLOG(1) << "Settings already obtained. Running.";
    StartInstallation();
  }
  run_loop_.Run();

  LOG(INFO) << "Installer backend exiting";
  settings_->RemoveObserver(this);
#if defined(INSTALLER_TEST_SEAMS)
  if (g_test_observer)
    installer_.RemoveObserver(g_test_observer);
#endif
  installer_.RemoveObserver(this);
  // The result comes from installer_, not from the messages that were sent.
  return installer_.succeeded();
}

bool InstallerRunnerBackend::WatchFrontEnd() {
  if (command_line_.HasSwitch(switches::kInitialProcHandle)) {
    const std::string value =
        command_line_.GetSwitchValueASCII(switches::kInitialProcHandle);
    VLOG(1) << "Using initial process handle " << value;
    if (!ParseInitialProcessHandle(value, &initial_process_)) {
      LOG(ERROR) << "Failed parsing initial process handle";
      return false;
    }
  } else if (command_line_.HasSwitch(switches::kInitialPid)) {
    const std::string value =
        command_line_.GetSwitchValueASCII(switches::kInitialPid);
    VLOG(1) << "Using initial pid " << value;
    unsigned pid = 0;
    if (!base::StringToUint(value, &pid)) {
      LOG(ERROR) << "Failed parsing initial pid";
      return false;
    }
    initial_process_ = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!initial_process_) {
      LOG(ERROR) << "Failed opening initial process";
      return false;
    }
  } else {
    LOG(ERROR) << "Missing information about initial process";
    return false;
  }
  // A value that names no handle cannot be waited for.
  if (::WaitForSingleObject(initial_process_, 0) == WAIT_FAILED ||
      !initial_process_watcher_.StartWatchingOnce(initial_process_, this)) {
    LOG(ERROR) << "Failed watching initial process";
    return false;
  }
  return true;
}

void InstallerRunnerBackend::StartInstallation() {
  VLOG(2) << "Starting installation";
  // Without the lock (its name held by another kind of object) the
  // installation goes on.
  installation_lock_.Start(settings_->install_folder().value());
  // Without the mailslot the installation goes on; its messages are
  // dropped.
  sender_.Connect(
      GetInstallerMailslotName(settings_->install_folder().value()));
  // Lock and sender are set up first, so every message of the run has a mailslot to go to.
  installer_.Run(settings_);
}

void InstallerRunnerBackend::OnPathChanged() {
  VLOG(1) << "Settings obtained. Running.";
  // Removed at once, so the installation starts only once however often the settings report.
  settings_->RemoveObserver(this);
  StartInstallation();
}

void InstallerRunnerBackend::OnUnnamedNotification() {
  Send(CreateInstallerMessage(IPC_MESSAGE_UNNAMED_NOTIFICATION));
}

void InstallerRunnerBackend::OnStartingNewMainProcess(bool value) {
  VLOG(1) << "Sending IPC_MESSAGE_STARTING_NEW_MAIN_PROCESS(" << value << ")";
  std::unique_ptr<InstallerMessage> message =
      CreateInstallerMessage(IPC_MESSAGE_STARTING_NEW_MAIN_PROCESS);
  message->WriteBool(value);
  Send(std::move(message));
  // The package's installer starts next and talks to the same mailslot:
  // this message goes first.
  sender_.Flush();
}

void InstallerRunnerBackend::OnReturnedToPreviousMainProcess() {
  VLOG(1) << "Sending IPC_MESSAGE_RETURNED_TO_PREVIOUS_MAIN_PROCESS";
  Send(CreateInstallerMessage(IPC_MESSAGE_RETURNED_TO_PREVIOUS_MAIN_PROCESS));
}

void InstallerRunnerBackend::OnTotalSteps(int total_steps) {
  VLOG(1) << "Sending IPC_MESSAGE_TOTAL_STEPS(" << total_steps << ")";
  std::unique_ptr<InstallerMessage> message =
      CreateInstallerMessage(IPC_MESSAGE_TOTAL_STEPS);
  message->WriteInt(total_steps);
  Send(std::move(message));
}

void InstallerRunnerBackend::OnStep() {
  VLOG(1) << "Sending IPC_MESSAGE_STEP";
  Send(CreateInstallerMessage(IPC_MESSAGE_STEP));
  // The step just posted does not run once the front end is gone, however
  // late the watcher tells.
  if (FrontEndEnded()) {
    VLOG(1) << "Installer UI process ended";
    run_loop_.Quit();
  }
}

void InstallerRunnerBackend::OnError(int code,
                                     const base::string16& user_text,
                                     const std::string& detail) {
  VLOG(1) << "Sending IPC_MESSAGE_ERROR(" << code << ", "
          << base::UTF16ToUTF8(user_text) << ", " << detail << ")";
  std::unique_ptr<InstallerMessage> message =
      CreateInstallerMessage(IPC_MESSAGE_ERROR);
  message->WriteInt(code);
  message->WriteString16(user_text);
  message->WriteString(detail);
  Send(std::move(message));
  // The loop quits at the first error, and Run then returns installer_.succeeded().
  run_loop_.Quit();
}

void InstallerRunnerBackend::OnSuccess() {
  VLOG(1) << "Sending IPC_MESSAGE_SUCCESS";
  Send(CreateInstallerMessage(IPC_MESSAGE_SUCCESS));
  run_loop_.Quit();
}

void InstallerRunnerBackend::OnInstallerTerminated(bool success) {
  VLOG(1) << "Installation is done: " << success;
  // Quits even when an error or success has already quit the loop.
  run_loop_.Quit();
}

void InstallerRunnerBackend::OnObjectSignaled(HANDLE object) {
  VLOG(1) << "Installer UI process ended";
  // The destructor then cancels a run still in progress.
  run_loop_.Quit();
}

void InstallerRunnerBackend::Send(std::unique_ptr<base::Pickle> message) {
  sender_.Send(std::move(message));
}

bool InstallerRunnerBackend::FrontEndEnded() const {
  // False when no front-end handle was obtained, so steps are not stopped for that reason.
  return initial_process_ &&
         ::WaitForSingleObject(initial_process_, 0) == WAIT_OBJECT_0;
}

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// Must be set before Run, which adds the test observer only when it starts.
void SetBackendObserverForTesting(InstallerObserver* observer) {
  g_test_observer = observer;
}

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
