/*
 * Runs one installation at a time from the front end. StartInstallation takes the install folder's
 * mutex, connects the mailslot receiver, creates the events and launches the backend, in a job
 * when it can. Each mailslot message reaches every observer through a short-lived
 * ObserverListBroadcast, which also records a success message. The backend's end runs a fixed
 * chain: OnObjectSignaled flushes, OnBackendEnded interrupts and waits for the job when needed,
 * OnBackendTreeEnded flushes again, and OnBackendMessagesFlushed reports OnInstallerTerminated.
 * settings_ and backend_running_ together decide whether Stop or that chain lets go of the mutex
 * and events.
 */
#include "desktop/launcher/installer/installer_runner.h"

#include <stdint.h>

#include <string>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/process/launch.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/lock.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "desktop/launcher/installer/ipc/mailslot_name.h"
#include "desktop/launcher/installer/process_launch_lock.h"
#include "desktop/launcher/installer/process_tree_job.h"
#include "desktop/launcher/installer/service/named_event.h"
#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/windows/crash_reporter/client/crash_client.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"

namespace brivo {
namespace installer {

namespace {

// Passes one observer call on to every observer of a list, in list order.
class ObserverListBroadcast : public InstallerObserver {
 public:
  // |success_seen_| is only given by OnMessageReceived, where it points at success_reported_; the
  // broadcasts that report a start failure or the end pass none.
  explicit ObserverListBroadcast(base::ObserverList<InstallerObserver>* list,
                                 bool* success_seen = nullptr)
      : list_(list), success_seen_(success_seen) {}

  void OnUnnamedNotification() override {
    FOR_EACH_OBSERVER(InstallerObserver, *list_, OnUnnamedNotification());
  }
  void OnStartingNewMainProcess(bool value) override {
    FOR_EACH_OBSERVER(InstallerObserver, *list_,
                      OnStartingNewMainProcess(value));
  }
  void OnReturnedToPreviousMainProcess() override {
    FOR_EACH_OBSERVER(InstallerObserver, *list_,
                      OnReturnedToPreviousMainProcess());
  }
  void OnTotalSteps(int total_steps) override {
    FOR_EACH_OBSERVER(InstallerObserver, *list_, OnTotalSteps(total_steps));
  }
  void OnStep() override {
    FOR_EACH_OBSERVER(InstallerObserver, *list_, OnStep());
  }
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override {
    FOR_EACH_OBSERVER(InstallerObserver, *list_,
                      OnError(code, user_text, detail));
  }
  void OnSuccess() override {
    // The flag is set before any observer runs, so an observer that reacts to OnSuccess already
    // finds the run marked as successful.
    if (success_seen_)
      *success_seen_ = true;
    FOR_EACH_OBSERVER(InstallerObserver, *list_, OnSuccess());
  }
  void OnInstallerTerminated(bool success) override {
    FOR_EACH_OBSERVER(InstallerObserver, *list_,
                      OnInstallerTerminated(success));
  }

 private:
  base::ObserverList<InstallerObserver>* const list_;
  // Set at a success message.
  bool* const success_seen_;
};

}  // namespace

// The front end and the backend both derive this name from the install folder path, so processes
// of the same folder meet on one event.
base::string16 GetInstallationInterruptedEventName(
    const base::string16& installation_id) {
  return GetKernelObjectName(installation_id,
                             L"BrivoInstaller/InstallationInterrupted", true);
}

base::string16 GetPackageReadyEventName(
    const base::string16& installation_id) {
  return GetKernelObjectName(installation_id, L"BrivoInstaller/PackageReady",
                             true);
}

// The receiver gets this object as its delegate; callbacks bound to weak_factory_ are dropped once
// the runner is destroyed.
InstallerRunner::InstallerRunner(const base::FilePath& package_folder)
    : receiver_(this), package_folder_(package_folder), weak_factory_(this) {}

InstallerRunner::~InstallerRunner() {
  Stop();
  // The one-shot watcher is stopped so it cannot call OnObjectSignaled on a destroyed runner.
  if (backend_process_.IsValid())
    backend_watcher_.StopWatching();
  // Still running: the mutex stays owned by this thread (abandoned when it
  // ends).
  if (installer_mutex_)
    ::CloseHandle(installer_mutex_);
}

void InstallerRunner::AddObserver(InstallerObserver* observer) {
  observers_.AddObserver(observer);
}

void InstallerRunner::RemoveObserver(InstallerObserver* observer) {
  observers_.RemoveObserver(observer);
}

bool InstallerRunner::StartInstallation(Settings* settings) {
  // Only a log: settings_ is non-null in that case, so the next test still refuses the call.
  if (settings == settings_)
    LOG(INFO) << "Duplicate installation attempt detected";
  LOG(INFO) << "Beginning installation";
  // Refused without OnError; nothing of the current run is touched.
  if (settings_ || backend_running_ || settings->fetching_status()) {
    LOG(ERROR) << "Cannot start an installation now: one is current, a "
                  "backend still runs or the settings are not ready";
    return false;
  }

  if (settings->operation() == Settings::OPERATION_NONE) {
    // settings_ is not yet set here, so a caller may retry with other settings at once.
    return FailStart(kInstallerErrorInvalidSettings,
                     "Attempting to start installation with invalid settings");
  }
  // From here on settings_ is set, so a later FailStart leaves it set and every new
  // StartInstallation is refused until Stop clears it.
  settings->set_changeable(false);
  settings_ = settings;
  const base::string16 id = settings->install_folder().value();

  const base::string16 mutex_name = GetInstallerMutexName(id);
  VLOG(1) << "Installer mutex name: " << base::UTF16ToUTF8(mutex_name);
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  // Created unowned and inheritable, then taken with a zero-timeout wait; GetLastError is read at
  // once, before any other call can change it.
  installer_mutex_ = ::CreateMutexW(&inheritable, FALSE, mutex_name.c_str());
  const bool mutex_existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  if (!installer_mutex_) {
    return FailStart(kInstallerErrorMutexHeld,
                     "Could not create installer mutex");
  }
  const DWORD wait = ::WaitForSingleObject(installer_mutex_, 0);
  // WAIT_ABANDONED means the last owner ended without releasing; ownership still passes to this
  // thread, so it counts as taken. WAIT_TIMEOUT means another process holds the installation.
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    // The error code is only meaningful for WAIT_FAILED; it is logged in every case.
    const DWORD error = ::GetLastError();
    LOG(ERROR) << "Waiting for the installer mutex gave " << wait
               << " (error " << error << "); the mutex "
               << (mutex_existed ? "existed" : "was new");
    ::CloseHandle(installer_mutex_);
    // Nulled so LetGoOfInstallation and the destructor do not close the handle again.
    installer_mutex_ = nullptr;
    return FailStart(kInstallerErrorMutexHeld,
                     "Could not acquire installer mutex");
  }

  const base::string16 mailslot_name = GetInstallerMailslotName(id);
  VLOG(1) << "Installer mailslot name: " << base::UTF16ToUTF8(mailslot_name);
  // Connected before the launch, so messages the backend sends right after starting are caught.
  if (!receiver_.Connect(mailslot_name))
    return FailStart(kInstallerErrorGeneral, "Could not connect to mailslot");

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  settings->ToCommandLine(&command_line, false);
  command_line.AppendSwitchPath(switches::kServerTrackingData,
                                base::FilePath(kTrackingDataFileName));
  // A fallback for the backend: WatchFrontEnd uses kInitialProcHandle when both are present.
  command_line.AppendSwitchASCII(switches::kInitialPid,
                                 base::UintToString(::GetCurrentProcessId()));
  command_line.AppendSwitchASCII(
      crash_reporter::switches::kCrashReporterPid,
      base::StringPrintf("%u", static_cast<unsigned>(
                                   crash_reporter::GetCrashReporterProcessId())));

  const base::string16 interrupted_name =
      GetInstallationInterruptedEventName(id);
  VLOG(1) << "Event name for interrupted installation: "
          << base::UTF16ToUTF8(interrupted_name);
  // A backend of an earlier run that outlived its front end may still hold
  // the installation's events signalled; the mutex is held here.
  interrupted_event_ = CreateUnsignalledEvent(interrupted_name, true);
  if (!interrupted_event_.IsValid()) {
    return FailStart(kInstallerErrorGeneral,
                     "Could not create installation interruption event");
  }

  base::FilePath program;
  // With the package already unpacked, its installer is the backend; otherwise this same
  // executable runs it and waits, through kWaitForPackage and the package-ready event, until
  // OnPackageReady signals that event.
  if (have_package_) {
    VLOG(1) << "Package is already available";
    program = package_folder_.Append(kPackageInstallerName);
  } else {
    const base::string16 package_ready_name = GetPackageReadyEventName(id);
    VLOG(1) << "Event name for package_ready: "
            << base::UTF16ToUTF8(package_ready_name);
    package_ready_event_ = CreateUnsignalledEvent(package_ready_name, true);
    if (!package_ready_event_.IsValid()) {
      return FailStart(kInstallerErrorGeneral,
                       "Could not create package ready event");
    }
    command_line.AppendSwitchPath(switches::kWaitForPackage, package_folder_);
    if (!base::PathService::Get(base::FILE_EXE, &program)) {
      return FailStart(kInstallerErrorGeneral,
                       "Could not launch installer backend process");
    }
  }
  command_line.SetProgram(program);

  {
    // No other child may inherit the handle of this process.
    base::AutoLock launch_lock(GetProcessLaunchLock());
    HANDLE own_process = nullptr;
    // An inheritable SYNCHRONIZE-only handle: the backend can wait on this process but do nothing
    // else with it. It is closed after the launch, once the child holds its own inherited copy.
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(),
                           ::GetCurrentProcess(), &own_process, SYNCHRONIZE,
                           TRUE, 0)) {
      return FailStart(kInstallerErrorGeneral,
                       "Could not duplicate own process handle");
    }
    // The handle value's four bytes in memory order.
    const uint32_t handle_value =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(own_process));
    command_line.AppendSwitchASCII(
        switches::kInitialProcHandle,
        base::HexEncode(&handle_value, sizeof(handle_value)));
    base::LaunchOptions options;
    options.inherit_handles = true;
    LOG(INFO) << "launching installer backend: "
              << base::UTF16ToUTF8(command_line.GetCommandLineString());
    // In a job of its own, which the processes it starts join: the run ends
    // when the last of them has.
    backend_process_.Close();
    backend_tree_.reset(new ProcessTreeJob);
    // When the job cannot be created or the launch inside it fails, the launch is retried without
    // a job; a null backend_tree_ then makes OnBackendEnded skip the wait for the job.
    if (backend_tree_->Create()) {
      options.job_handle = backend_tree_->job();
      backend_process_ = base::LaunchProcess(command_line, options);
    }
    if (!backend_process_.IsValid()) {
      // Before Windows 8 a process in a job that allows no breakaway cannot
      // start one in another job.
      LOG(WARNING) << "Launching the backend outside a job: the end of the "
                      "processes it starts is not waited for";
      backend_tree_.reset();
      options.job_handle = nullptr;
      backend_process_ = base::LaunchProcess(command_line, options);
    }
    ::CloseHandle(own_process);
  }
  if (!backend_process_.IsValid()) {
    return FailStart(kInstallerErrorGeneral,
                     "Could not launch installer backend process");
  }

  // Set only after a successful launch; success_reported_ is cleared so a success from an earlier
  // run does not count for this one.
  backend_running_ = true;
  receiving_ = true;
  success_reported_ = false;
  ::AllowSetForegroundWindow(backend_process_.Pid());
  VLOG(2) << "Installer backend started.";
  // The watcher is one-shot: OnObjectSignaled runs once, when the backend process ends.
  if (!backend_watcher_.StartWatchingOnce(backend_process_.Handle(), this)) {
    FailStart(kInstallerErrorGeneral,
              "Could not monitor the installer process handle");
    // backend_running_ is already true, so this Stop signals the interrupted event to the launched
    // backend.
    Stop();
    return false;
  }
  return true;
}

void InstallerRunner::Stop() {
  LOG(INFO) << "Stopping installer backend (if running)";
  if (backend_running_) {
    VLOG(1) << "Sending installation interrupted event";
    ::SetEvent(interrupted_event_.Get());
  }
  receiver_.Close();
  // A null settings_ is how OnPackageReady and OnBackendTreeEnded learn that the run was stopped.
  settings_ = nullptr;
  // The backend and what it started keep the installation locked until the
  // last of them ended.
  if (!backend_running_)
    LetGoOfInstallation();
}

// Runs on the thread that took the mutex, as ReleaseMutex requires. A second call finds
// installer_mutex_ null and the events closed, and changes nothing.
void InstallerRunner::LetGoOfInstallation() {
  if (installer_mutex_) {
    VLOG(1) << "Letting go of the installer mutex";
    ::ReleaseMutex(installer_mutex_);
    ::CloseHandle(installer_mutex_);
    installer_mutex_ = nullptr;
  }
  interrupted_event_.Close();
  package_ready_event_.Close();
}

void InstallerRunner::OnPackageReady() {
  // have_package_ is never cleared, so later runs start the package's installer directly.
  if (have_package_)
    return;
  VLOG(2) << "Recording that we have the package";
  have_package_ = true;
  // Not once the run was stopped.
  if (backend_running_ && settings_) {
    LOG(INFO) << "Informing the installer backend that the package is ready";
    ::SetEvent(package_ready_event_.Get());
  }
}

// Only the backend process is watched, so |object| is not looked at. The exit code is read now,
// before the flush, and passed along bound into the callback.
void InstallerRunner::OnObjectSignaled(HANDLE object) {
  VLOG(1) << "Installer backend process signaled";
  DWORD exit_code = 0;
  // A failed GetExitCodeProcess counts the same as a non-zero exit code.
  const bool exited_cleanly =
      ::GetExitCodeProcess(backend_process_.Handle(), &exit_code) &&
      exit_code == 0;
  // A process killed with code 0 looks like one that succeeded: what it
  // sent tells them apart.
  receiver_.Flush(base::Bind(&InstallerRunner::OnBackendEnded,
                             weak_factory_.GetWeakPtr(), exited_cleanly,
                             exit_code));
}

void InstallerRunner::OnBackendEnded(bool exited_cleanly, DWORD exit_code) {
  // The only path that skips both the interrupt and the wait. An exit with 0 and no success
  // message is still interrupted; a non-zero exit after a success message is waited for but not
  // interrupted.
  if (exited_cleanly && success_reported_) {
    OnBackendTreeEnded();
    return;
  }
  LOG(INFO) << "The backend ended with " << exit_code << ", "
            << (success_reported_ ? "after" : "without")
            << " a success message";
  if (!success_reported_) {
    // What the backend started (the package's installer, an elevated
    // installer, a permission process waiting for the package) watches the
    // event: it stops and rolls back, also when the backend was killed.
    LOG(INFO) << "Interrupting the processes the backend started";
    ::SetEvent(interrupted_event_.Get());
  }
  // A true return means the callback comes later; otherwise, or without a job, the end is handled
  // at once.
  if (backend_tree_ &&
      backend_tree_->WaitUntilEmpty(base::Bind(
          &InstallerRunner::OnBackendTreeEnded, weak_factory_.GetWeakPtr()))) {
    LOG(INFO) << "Waiting for the processes the backend started to end";
    return;
  }
  OnBackendTreeEnded();
}

void InstallerRunner::OnBackendTreeEnded() {
  VLOG(1) << "Every process of the installer backend ended";
  // Closing the job is done only once every process in it has ended.
  backend_tree_.reset();
  // Ended: a Stop from here on lets go of the mutex.
  backend_running_ = false;
  // Stopped while they ran.
  if (!settings_)
    LetGoOfInstallation();
  // The last messages may still be in the mailslot or on their way: they go
  // first.
  receiver_.Flush(base::Bind(&InstallerRunner::OnBackendMessagesFlushed,
                             weak_factory_.GetWeakPtr()));
}

void InstallerRunner::OnBackendMessagesFlushed() {
  // Cleared before the report, so messages that still arrive are logged and dropped.
  receiving_ = false;
  LOG(INFO) << "The installation "
            << (success_reported_ ? "succeeded" : "did not succeed");
  // No success flag is passed: the end report cannot change success_reported_.
  ObserverListBroadcast(&observers_).OnInstallerTerminated(success_reported_);
}

void InstallerRunner::OnMessageReceived(const base::Pickle& message) {
  if (!receiving_) {
    LOG(WARNING) << "Dropping an installer message that arrived while no "
                    "backend runs";
    return;
  }
  // DispatchInstallerMessage decodes the message and calls the matching method of |broadcast|,
  // which passes it to every observer.
  ObserverListBroadcast broadcast(&observers_, &success_reported_);
  DispatchInstallerMessage(message, &broadcast);
}

bool InstallerRunner::FailStart(int code, const char* detail) {
  LOG(ERROR) << detail;
  // A start failure has no text for the user, only the English |detail|.
  ObserverListBroadcast(&observers_).OnError(code, base::string16(), detail);
  return false;
}

}  // namespace installer
}  // namespace brivo
