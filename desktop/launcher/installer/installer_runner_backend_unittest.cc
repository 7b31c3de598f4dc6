#include "desktop/launcher/installer/installer_runner_backend.h"

#include <objbase.h>
#include <shlwapi.h>
#include <stdio.h>
#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/time/time.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installation_test_environment.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "desktop/launcher/installer/ipc/ipc_receiver.h"
#include "desktop/launcher/installer/ipc/mailslot_name.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/steps/shortcut_steps.h"
#include "desktop/launcher/installer/steps/test_installer_registry_keys.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"
#include "testing/folder_aliases.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {
namespace {

using Calls = std::vector<std::string>;

// A per-user installation that touches no shortcut, association or pin.
const wchar_t kSettingsSwitches[] =
    L"--allusers=0 --setdefaultbrowser=0 --launchbrivo=0 --desktopshortcut=0 "
    L"--startmenushortcut=0 --quicklaunchshortcut=0 --pintotaskbar=0";

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Calls Steps(int count) {
  return Calls(count, "OnStep");
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ParseInitialProcessHandleTest, Values) {
  const struct {
    const char* value;
    bool valid;
    uintptr_t handle;
  } kCases[] = {
      {"0A000000", true, 0x0A},
      {"1c2B0000", true, 0x2B1C},
      {"78563412", true, 0x12345678},
      {"0A000000FFFF", true, 0x0A},  // The first four bytes count.
      {"", false, 0},
      {"0A00000", false, 0},  // Odd number of digits.
      {"0A0000", false, 0},   // Three bytes.
      {"0A00000G", false, 0},
      {"-A000000", false, 0},
      {" 0A000000", false, 0},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.value);
    HANDLE handle = nullptr;
    EXPECT_EQ(test_case.valid,
              ParseInitialProcessHandle(test_case.value, &handle));
    if (test_case.valid) {
      EXPECT_EQ(test_case.handle, reinterpret_cast<uintptr_t>(handle));
    }
  }
}

// A temporary folder with an install folder "Apps\Brivo" and a package, and
// the registry keys an installation writes, removed before and after.
class InstallationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(environment_.Init());
    root_ = environment_.root();
    apps_ = environment_.apps();
    install_ = environment_.install();
    package_ = root_.Append(L"package");
  }

  void TearDown() override {
    environment_.RemoveInstallerKeys();
    ::CoUninitialize();
  }

  static void WriteText(const base::FilePath& path, const std::string& text) {
    ASSERT_TRUE(base::CreateDirectory(path.DirName()));
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())));
  }

  // Three files, a root file and the launcher, each holding its name; the
  // files list names |missing| too.
  void WritePackage(const std::string& missing = std::string()) {
    std::string files_list;
    for (const char* file :
         {"brivo.exe", "brivo.dll", "resources\\en-US.pak"}) {
      files_list += std::string(file) + "\r\n";
      WriteText(package_.AppendASCII(file), file);
    }
    if (!missing.empty())
      files_list += missing + "\r\n";
    WriteText(package_.Append(L"files_list"), files_list);
    WriteText(package_.Append(L"root_files_list"), "brivo_proxy.exe\r\n");
    WriteText(package_.Append(L"brivo_proxy.exe"), "brivo_proxy.exe");
    WriteText(package_.Append(L"launcher.exe"), "launcher.exe");
  }

  test::MachineSnapshot Snapshot() const { return environment_.Snapshot(); }

  std::string Change(const test::MachineSnapshot& before) const {
    return environment_.Change(before);
  }

  InstallationTestEnvironment environment_;
  base::FilePath root_;
  base::FilePath apps_;
  base::FilePath install_;
  base::FilePath package_;
};

// Dispatches what arrives on the installation's mailslot to a recorder.
class MailslotRecorder : public IPCReceiverProxy::Delegate {
 public:
  MailslotRecorder() : receiver_(this) {}

  bool Connect(const base::FilePath& install_folder) {
    return receiver_.Connect(GetInstallerMailslotName(install_folder.value()));
  }
  // The calls, once everything in the mailslot was passed on.
  const Calls& Flushed() {
    base::RunLoop run_loop;
    receiver_.Flush(run_loop.QuitClosure());
    run_loop.Run();
    return observer_.calls();
  }

  void OnMessageReceived(const base::Pickle& message) override {
    DispatchInstallerMessage(message, &observer_);
  }

 private:
  IPCReceiverProxy receiver_;
  RecordingInstallerObserver observer_;
};

// Ends the front end (sets its event) when the engine reports the
// |at|-th step, or, with 0, its unnamed notification; every backend hears
// it after itself.
class EndFrontEndAt : public RecordingInstallerObserver {
 public:
  EndFrontEndAt(HANDLE front_end, int at) {
    set_on_call([front_end, at, this](const std::string& call) {
      steps_ += call == "OnStep";
      if ((at == 0 && call == "OnUnnamedNotification") ||
          (call == "OnStep" && steps_ == at)) {
        ::SetEvent(front_end);
      }
    });
    internal::SetBackendObserverForTesting(this);
  }
  ~EndFrontEndAt() override { internal::SetBackendObserverForTesting(nullptr); }

 private:
  int steps_ = 0;
};

// The backend in this process, its front end played by an event.
class InstallerRunnerBackendTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    WritePackage();
    ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &own_folder_));
    ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, package_));
    for (const base::string16& name :
         {GetInstallationInterruptedEventName(install_.value()),
          GetPackageReadyEventName(install_.value())}) {
      events_.emplace_back(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
      ASSERT_TRUE(events_.back().IsValid());
    }
    front_end_.Set(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }

  void TearDown() override {
    base::PathService::Override(base::DIR_EXE, own_folder_);
    InstallationTest::TearDown();
  }

  // The backend's command line: the settings and |extra|.
  void SetCommandLine(const base::string16& extra) {
    command_line_.reset(new base::CommandLine(base::CommandLine::NO_PROGRAM));
    command_line_->ParseFromString(L"installer.exe --backend --install " +
                                   base::string16(kSettingsSwitches) + L" " +
                                   extra);
    command_line_->AppendSwitchPath("installfolder", install_);
    settings_.reset(new Settings(false, false, false, install_, false,
                                 *command_line_));
  }

  // "--initial-proc-handle=" with a handle of the event that plays the
  // front end, for the backend to own.
  base::string16 FrontEndHandleSwitch() {
    HANDLE handle = nullptr;
    EXPECT_TRUE(::DuplicateHandle(::GetCurrentProcess(), front_end_.Get(),
                                  ::GetCurrentProcess(), &handle, SYNCHRONIZE,
                                  FALSE, 0));
    const uint32_t value =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    return L"--initial-proc-handle=" +
           base::ASCIIToUTF16(base::HexEncode(&value, sizeof(value)));
  }

  base::AtExitManager exit_manager_;
  base::MessageLoop loop_;
  base::FilePath own_folder_;
  std::vector<base::win::ScopedHandle> events_;
  base::win::ScopedHandle front_end_;
  std::unique_ptr<base::CommandLine> command_line_;
  std::unique_ptr<Settings> settings_;
};

// Without a front end to watch the backend installs nothing, sends nothing
// and says why.
TEST_F(InstallerRunnerBackendTest, StartUpFailures) {
  const struct {
    const wchar_t* switches;
    const char* error;
  } kCases[] = {
      {L"", "Missing information about initial process"},
      {L"--initial-proc-handle=0A0000", "Failed parsing initial process handle"},
      {L"--initial-proc-handle=XY000000 --initial-pid=1",
       "Failed parsing initial process handle"},
      {L"--initial-pid=abc", "Failed parsing initial pid"},
      {L"--initial-pid=0", "Failed opening initial process"},
      {L"--initial-proc-handle=00000000", "Failed watching initial process"},
  };
  const test::MachineSnapshot before = Snapshot();
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.switches);
    SetCommandLine(test_case.switches);
    MailslotRecorder recorder;
    ASSERT_TRUE(recorder.Connect(install_));
    ScopedLogCaptureForTesting log;
    EXPECT_FALSE(InstallerRunnerBackend(*command_line_).Run(settings_.get()));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, test_case.error));
    EXPECT_TRUE(recorder.Flushed().empty());
  }
  EXPECT_EQ("", Change(before));
}

// The front end ends while the backend waits for the package (and before
// the settings had their status), or while the engine reports step 4: the
// run stops there, is rolled back, and Run says it failed.
TEST_F(InstallerRunnerBackendTest, FrontEndEndingCancelsTheRun) {
  const struct {
    int end_at;  // 0: while waiting for the package.
    const wchar_t* switches;
    Calls sent;
  } kCases[] = {
      {0, L"--wait-for-package=package", Calls{"OnUnnamedNotification"}},
      // Step 4 (the root files) was posted before it was reported: it runs,
      // and the backend stops at the report of step 5, before that runs,
      // however late the watcher tells of the front end's end.
      {4, L"",
       Join({{"OnUnnamedNotification", "OnTotalSteps(10)"}, Steps(5)})},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.end_at);
    ::ResetEvent(front_end_.Get());
    SetCommandLine(FrontEndHandleSwitch() + L" --initial-pid=1 " +
                   test_case.switches);
    ASSERT_TRUE(settings_->fetching_status());
    const test::MachineSnapshot before = Snapshot();
    MailslotRecorder recorder;
    ASSERT_TRUE(recorder.Connect(install_));
    ScopedLogCaptureForTesting log;
    {
      EndFrontEndAt end_front_end(front_end_.Get(), test_case.end_at);
      InstallerRunnerBackend backend(*command_line_);
      EXPECT_FALSE(backend.Run(settings_.get()));
    }
    EXPECT_TRUE(log.Contains(logging::LOG_INFO, "Installation cancelled"));
    EXPECT_EQ(test_case.sent, recorder.Flushed());
    EXPECT_EQ("", Change(before));
  }
}

// What the engine reports reaches the front end in order, and the run's
// result is Run's.
TEST_F(InstallerRunnerBackendTest, ForwardsTheRunAndItsResult) {
  SetCommandLine(FrontEndHandleSwitch());
  MailslotRecorder recorder;
  ASSERT_TRUE(recorder.Connect(install_));
  {
    InstallerRunnerBackend backend(*command_line_);
    EXPECT_TRUE(backend.Run(settings_.get()));
  }
  EXPECT_EQ(Join({{"OnUnnamedNotification", "OnTotalSteps(10)"}, Steps(10),
                  {"OnSuccess"}}),
            recorder.Flushed());
  EXPECT_TRUE(base::PathExists(install_.Append(L"38.0.2220.62\\brivo.exe")));
}

// Two real processes: the test front end (installer_front_end, around the
// real runner) starts the backend from the built installer library, as the
// package's installer.exe or as its own program while there is no package.
const Calls kInstallCalls =
    Join({{"OnUnnamedNotification", "OnTotalSteps(10)"}, Steps(10),
          {"OnSuccess"}});

const Calls kRefusedCalls = {
    "OnError(37052, , Could not acquire installer mutex)",
    "StartInstallation failed"};

class TwoProcessTest : public InstallationTest {
 protected:
  struct FrontEndRun {
    int exit_code = -1;
    Calls calls;
  };

  void SetUp() override {
    InstallationTest::SetUp();
    WritePackage();
    const base::FilePath host =
        base::test::WinePathFromBuildPath(PACKAGE_INSTALLER_HOST_PATH);
    library_ = base::test::WinePathFromBuildPath(INSTALLER_LIBRARY_PATH);
    ASSERT_TRUE(base::CopyFile(host, package_.Append(L"installer.exe")));
    SetLibrary(library_);
    // The front end's own program: another copy, outside the package.
    own_folder_ = root_.Append(L"own");
    ASSERT_TRUE(base::CreateDirectory(own_folder_));
    own_program_ = own_folder_.Append(L"brivo_installer.exe");
    ASSERT_TRUE(base::CopyFile(host, own_program_));
    ASSERT_TRUE(base::CopyFile(
        library_, own_folder_.Append(L"dravmoor_installer_lib.dll")));

    // The installer processes keep their logs in the temporary folder and
    // note their ids.
    ASSERT_TRUE(environment_.FollowInstallerProcesses());
    pid_file_ = environment_.pid_file();
  }

  void TearDown() override {
    if (HasFailure())
      printf("%s\n", InstallerLogs().c_str());
    InstallationTest::TearDown();
  }

  void SetVariable(const wchar_t* name, const wchar_t* value) {
    environment_.SetVariable(name, value);
  }

  // The package's installer library: the built one, or a test build.
  void SetLibrary(const base::FilePath& library) {
    ASSERT_TRUE(base::CopyFile(
        library, package_.Append(L"dravmoor_installer_lib.dll")));
  }

  // Starts the front end with the settings, |install_folder| and
  // |switches|; it writes its calls to |calls_file|.
  base::Process StartFrontEnd(const base::string16& switches,
                              const base::FilePath& install_folder,
                              const base::FilePath& calls_file) {
    base::DeleteFile(calls_file, false);
    base::CommandLine command_line(
        base::test::WinePathFromBuildPath(INSTALLER_FRONT_END_PATH));
    command_line.AppendSwitchPath("installfolder", install_folder);
    command_line.AppendSwitchPath("package-folder", package_);
    command_line.AppendSwitchPath("own-program", own_program_);
    command_line.AppendSwitchPath("calls-file", calls_file);
    command_line.AppendSwitchASCII("v", "1");
    const base::string16 line = command_line.GetCommandLineString() + L" " +
                                kSettingsSwitches + L" " + switches;
    base::Process process = base::LaunchProcess(line, base::LaunchOptions());
    EXPECT_TRUE(process.IsValid());
    return process;
  }

  // Waits (at most 120 s) for a started front end to end.
  static FrontEndRun WaitForFrontEnd(const base::Process& process,
                                     const base::FilePath& calls_file) {
    FrontEndRun run;
    if (!process.WaitForExitWithTimeout(base::TimeDelta::FromSeconds(120),
                                        &run.exit_code)) {
      ADD_FAILURE() << "The front end did not end";
      process.Terminate(2, true);
    }
    std::string text;
    base::ReadFileToString(calls_file, &text);
    run.calls = base::SplitString(text, "\n", base::TRIM_WHITESPACE,
                                  base::SPLIT_WANT_NONEMPTY);
    return run;
  }

  // Runs the front end with the settings, |install_folder| (default: the
  // test's) and |switches|, until it and every installer process it caused
  // have ended.
  FrontEndRun RunFrontEnd(const base::string16& switches,
                          base::FilePath install_folder = {}) {
    if (install_folder.empty())
      install_folder = install_;
    const base::FilePath calls_file = root_.Append(L"calls.txt");
    FrontEndRun run = WaitForFrontEnd(
        StartFrontEnd(switches, install_folder, calls_file), calls_file);
    WaitForInstallerProcesses();
    return run;
  }

  void WaitForInstallerProcesses() {
    environment_.WaitForInstallerProcesses();
  }

  // Starts the front end with the package's installer of the test build,
  // held after step |step| until ReleaseGate: true once it holds there.
  bool StartHeldAtStep(int step,
                       const base::string16& switches,
                       const base::FilePath& install_folder,
                       const base::FilePath& calls_file,
                       base::Process* front_end) {
    SetLibrary(base::test::WinePathFromBuildPath(GATED_INSTALLER_LIBRARY_PATH));
    const base::string16 gate =
        L"Local\\brivo_two_process_gate_" +
        base::UintToString16(::GetCurrentProcessId());
    gate_held_.Set(
        ::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/held").c_str()));
    gate_release_.Set(
        ::CreateEventW(nullptr, TRUE, FALSE, (gate + L"/release").c_str()));
    // Left signalled by an earlier hold.
    if (!gate_held_.IsValid() || !gate_release_.IsValid() ||
        !::ResetEvent(gate_held_.Get()) || !::ResetEvent(gate_release_.Get())) {
      return false;
    }
    SetVariable(L"BRIVO_TEST_STEP_GATE", base::IntToString16(step).c_str());
    SetVariable(L"BRIVO_TEST_STEP_GATE_EVENTS", gate.c_str());
    *front_end = StartFrontEnd(switches, install_folder, calls_file);
    const bool held =
        ::WaitForSingleObject(gate_held_.Get(), 60000) == WAIT_OBJECT_0;
    SetVariable(L"BRIVO_TEST_STEP_GATE", nullptr);
    SetVariable(L"BRIVO_TEST_STEP_GATE_EVENTS", nullptr);
    return held;
  }

  void ReleaseGate() { ::SetEvent(gate_release_.Get()); }

  // Another front end for the test's folder is refused with 37052.
  void ExpectRefused() {
    const base::FilePath calls_file = root_.Append(L"refused_calls.txt");
    FrontEndRun run = WaitForFrontEnd(
        StartFrontEnd(L"--package-ready=never --stop-on-unnamed", install_,
                      calls_file),
        calls_file);
    EXPECT_EQ(3, run.exit_code);
    EXPECT_EQ(kRefusedCalls, run.calls);
  }

  // A front end with the built library installs into the test's folder.
  void ExpectInstalls() {
    SetLibrary(library_);
    FrontEndRun run = RunFrontEnd(L"");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ(Join({kInstallCalls, {"OnInstallerTerminated(true)"}}),
              run.calls);
  }

  std::string InstallerLogs() const { return environment_.InstallerLogs(); }

  base::FilePath library_;
  base::FilePath own_folder_;
  base::FilePath own_program_;
  base::FilePath pid_file_;
  base::win::ScopedHandle gate_held_;
  base::win::ScopedHandle gate_release_;
};

// The package's installer installs it; the front end hears every step and
// the success, then the backend's end.
TEST_F(TwoProcessTest, InstallsThePackage) {
  const test::MachineSnapshot before = Snapshot();
  FrontEndRun run = RunFrontEnd(L"");
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(Join({kInstallCalls, {"OnInstallerTerminated(true)"}}), run.calls);
  EXPECT_NE("", Change(before));
  for (const wchar_t* file :
       {L"38.0.2220.62\\brivo.exe", L"38.0.2220.62\\resources\\en-US.pak",
        L"brivo_proxy.exe", L"launcher.exe", L"installation_status.xml"}) {
    EXPECT_TRUE(base::PathExists(install_.Append(file))) << file;
  }
}

const Calls kHandOverCalls =
    Join({{"OnUnnamedNotification", "OnStartingNewMainProcess(false)"},
          kInstallCalls,
          {"OnReturnedToPreviousMainProcess", "OnSuccess",
           "OnInstallerTerminated(true)"}});

// Without the package the front end's own program waits for it, then hands
// over to the package's installer and reports its result. The two
// installer processes start within a second or so: each keeps its whole
// log, in a file of its own.
TEST_F(TwoProcessTest, WaitsForThePackageAndHandsOver) {
  FrontEndRun run = RunFrontEnd(L"--package-ready=on-unnamed");
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(kHandOverCalls, run.calls);
  EXPECT_TRUE(base::PathExists(install_.Append(L"38.0.2220.62\\brivo.exe")));
  const std::string logs = InstallerLogs();
  EXPECT_EQ(2u, Count(logs, "---- brivo_installer_")) << logs;
  EXPECT_EQ(2u, Count(logs, "installer starting - version")) << logs;
  EXPECT_EQ(1u, Count(logs, "Running installer from the package")) << logs;
  EXPECT_EQ(2u, Count(logs, "Installation succeeded")) << logs;
}

// A backend of an earlier run that outlived its front end still holds the
// installation's events signalled (here this process does): the next run
// waits for its own package and installs all the same.
TEST_F(TwoProcessTest, StaleEventsOfAnEarlierRun) {
  base::win::ScopedHandle interrupted(::CreateEventW(
      nullptr, TRUE, TRUE,
      GetInstallationInterruptedEventName(install_.value()).c_str()));
  base::win::ScopedHandle package_ready(::CreateEventW(
      nullptr, TRUE, TRUE, GetPackageReadyEventName(install_.value()).c_str()));
  ASSERT_TRUE(interrupted.IsValid());
  ASSERT_TRUE(package_ready.IsValid());
  FrontEndRun run = RunFrontEnd(L"--package-ready=on-unnamed");
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(kHandOverCalls, run.calls);
  EXPECT_TRUE(base::PathExists(install_.Append(L"38.0.2220.62\\brivo.exe")));
}

// The front end interrupts, or ends abruptly, while the backend waits for
// the package, or when it hears of step 4 (the test build of the library
// holds the backend there until the front end acted): the backend rolls
// back what it did.
TEST_F(TwoProcessTest, InterruptedOrAbandonedInstallationsAreRolledBack) {
  const Calls kUpToStep4 =
      Join({{"OnUnnamedNotification", "OnTotalSteps(10)"}, Steps(4)});
  const struct {
    const char* name;
    const wchar_t* switches;
    bool gated;
    int exit_code;
    Calls calls;
    const char* backend_log;
  } kCases[] = {
      {"interrupted while waiting",
       L"--package-ready=never --stop-on-unnamed", false, 1,
       {"OnUnnamedNotification", "OnInstallerTerminated(false)"},
       "Installation was interrupted"},
      {"ended while waiting", L"--package-ready=never --die-on-unnamed", false,
       9, {"OnUnnamedNotification"}, "Installer UI process ended"},
      {"interrupted at step 4", L"--stop-at-step=4", true, 1,
       Join({kUpToStep4, {"OnInstallerTerminated(false)"}}),
       "Installation was interrupted"},
      {"ended at step 4", L"--die-at-step=4", true, 9, kUpToStep4,
       "Installer UI process ended"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    SetLibrary(base::test::WinePathFromBuildPath(
        test_case.gated ? GATED_INSTALLER_LIBRARY_PATH
                        : INSTALLER_LIBRARY_PATH));
    SetVariable(L"BRIVO_TEST_STEP_GATE", test_case.gated ? L"4" : nullptr);
    const test::MachineSnapshot before = Snapshot();
    FrontEndRun run = RunFrontEnd(test_case.switches);
    EXPECT_EQ(test_case.exit_code, run.exit_code);
    EXPECT_EQ(test_case.calls, run.calls);
    const std::string logs = InstallerLogs();
    EXPECT_NE(std::string::npos, logs.find(test_case.backend_log));
    if (test_case.gated) {
      EXPECT_NE(std::string::npos,
                logs.find("Step gate: holding after step 4"));
    }
    EXPECT_NE(std::string::npos, logs.find("Installation cancelled"));
    EXPECT_EQ("", Change(before));
  }
}

// The child process of |parent| that runs |program| (a file name), opened
// to be ended; invalid when there is none.
base::Process FindChild(base::ProcessId parent, const base::FilePath& program) {
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry = {sizeof(entry)};
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID == parent &&
        base::FilePath::CompareEqualIgnoreCase(entry.szExeFile,
                                               program.value())) {
      return base::Process(
          ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE |
                            PROCESS_QUERY_LIMITED_INFORMATION,
                        FALSE, entry.th32ProcessID));
    }
  }
  return base::Process();
}

// The middle backend (the front end's own program, which started the
// package's installer and waits for it) is killed while the package's
// installer is held after step 4: the front end interrupts the package's
// installer, which rolls back, and reports the end only once it has ended.
// Until then the front end holds the installation: a second front end for
// the folder is refused; one after it installs.
TEST_F(TwoProcessTest, KilledMiddleBackendStopsThePackageInstaller) {
  const test::MachineSnapshot before = Snapshot();
  const base::FilePath calls_file = root_.Append(L"calls.txt");
  base::Process front_end;
  ASSERT_TRUE(StartHeldAtStep(4, L"--package-ready=on-unnamed", install_,
                              calls_file, &front_end));

  base::Process middle = FindChild(front_end.Pid(), own_program_.BaseName());
  ASSERT_TRUE(middle.IsValid());
  base::win::ScopedHandle interrupted(::OpenEventW(
      SYNCHRONIZE, FALSE,
      GetInstallationInterruptedEventName(install_.value()).c_str()));
  ASSERT_TRUE(interrupted.IsValid());
  ASSERT_TRUE(middle.Terminate(9, true));
  // The front end has seen its backend end when it interrupts the
  // installation (or when it has ended itself).
  const HANDLE seen[] = {interrupted.Get(), front_end.Handle()};
  ASSERT_NE(WAIT_TIMEOUT, ::WaitForMultipleObjects(2, seen, FALSE, 60000));

  ExpectRefused();
  ReleaseGate();
  FrontEndRun first = WaitForFrontEnd(front_end, calls_file);
  // Rolled back by the time the front end reported the end and ended.
  EXPECT_EQ("", Change(before));
  EXPECT_EQ(1, first.exit_code);
  EXPECT_EQ(Join({{"OnUnnamedNotification", "OnStartingNewMainProcess(false)",
                   "OnUnnamedNotification", "OnTotalSteps(10)"},
                  Steps(4),
                  {"OnInstallerTerminated(false)"}}),
            first.calls);
  WaitForInstallerProcesses();
  const std::string logs = InstallerLogs();
  EXPECT_NE(std::string::npos, logs.find("Installation was interrupted"));
  EXPECT_NE(std::string::npos, logs.find("Installation cancelled"));

  ExpectInstalls();
}

// The front end is killed while the package's installer is held after step
// 4: its backends keep the installation locked, so that a second front end
// is refused, until the package's installer, which saw its front end end,
// has rolled back. A front end after that installs.
TEST_F(TwoProcessTest, KilledFrontEndLeavesTheInstallationLocked) {
  const test::MachineSnapshot before = Snapshot();
  const base::FilePath calls_file = root_.Append(L"calls.txt");
  base::Process front_end;
  ASSERT_TRUE(StartHeldAtStep(4, L"--package-ready=on-unnamed", install_,
                              calls_file, &front_end));
  ASSERT_TRUE(front_end.Terminate(9, true));

  ExpectRefused();
  ReleaseGate();
  WaitForInstallerProcesses();
  EXPECT_NE(std::string::npos, InstallerLogs().find("Installation cancelled"));
  EXPECT_EQ("", Change(before));

  ExpectInstalls();
}

// The package's installer has started the browser (a fake launcher that
// starts a fake browser) and is held after its last step when the test
// kills the middle backend, or the middle backend and the package's
// installer. The front end does not wait for the browser, which runs on
// outside the installer's job; its end is the package installer's: a
// success once that one reported it, else a failure.
TEST_F(TwoProcessTest, EndAfterTheLastStepIsThePackageInstallers) {
  ASSERT_TRUE(base::CopyFile(
      base::test::WinePathFromBuildPath(FAKE_INSTALLER_BACKEND_PATH),
      package_.Append(L"launcher.exe")));
  const base::string16 browser_release_name =
      L"Local\\brivo_two_process_browser_" +
      base::UintToString16(::GetCurrentProcessId());
  base::win::ScopedHandle browser_release(::CreateEventW(
      nullptr, TRUE, FALSE, browser_release_name.c_str()));
  // The launcher ends once the browser has reported.
  const base::string16 browser_started_name = browser_release_name + L"/up";
  base::win::ScopedHandle browser_started(::CreateEventW(
      nullptr, FALSE, FALSE, browser_started_name.c_str()));
  ASSERT_TRUE(browser_release.IsValid() && browser_started.IsValid());
  const base::FilePath browser_report = root_.Append(L"browser_report.txt");
  const base::FilePath browser_script = root_.Append(L"browser_script.txt");
  WriteText(browser_script,
            "report " + base::UTF16ToUTF8(browser_report.value()) +
                "\nset-event " + base::UTF16ToUTF8(browser_started_name) +
                "\nwait-event " + base::UTF16ToUTF8(browser_release_name));
  const base::FilePath launcher_script = root_.Append(L"launcher_script.txt");
  WriteText(launcher_script,
            "spawn " + base::UTF16ToUTF8(browser_script.value()) +
                "\nwait-event " + base::UTF16ToUTF8(browser_started_name));
  SetVariable(L"BRIVO_FAKE_BACKEND_SCRIPT", launcher_script.value().c_str());
  BOOL test_in_job = FALSE;
  ASSERT_TRUE(::IsProcessInJob(::GetCurrentProcess(), nullptr, &test_in_job));

  const struct {
    const char* name;
    bool kill_package_installer;
    int exit_code;
    Calls end;
  } kCases[] = {
      {"middle backend killed", false, 0,
       {"OnSuccess", "OnInstallerTerminated(true)"}},
      {"package's installer killed too", true, 1,
       {"OnInstallerTerminated(false)"}},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    environment_.RemoveInstallerKeys();
    ::ResetEvent(browser_release.Get());
    base::DeleteFile(browser_report, false);
    const base::FilePath folder = apps_.AppendASCII(test_case.name);
    const base::FilePath calls_file = root_.Append(L"calls.txt");
    base::Process front_end;
    ASSERT_TRUE(StartHeldAtStep(10,
                                L"--package-ready=on-unnamed --launchbrivo=1",
                                folder, calls_file, &front_end));
    std::string report;
    ASSERT_TRUE(base::ReadFileToString(browser_report, &report));
    unsigned browser_pid = 0;
    const size_t pid_at = report.find("pid=");
    ASSERT_NE(std::string::npos, pid_at);
    ASSERT_TRUE(base::StringToUint(
        report.substr(pid_at + 4, report.find('\n', pid_at) - pid_at - 4),
        &browser_pid));
    base::Process browser(::OpenProcess(
        SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, browser_pid));
    ASSERT_TRUE(browser.IsValid());
    BOOL browser_in_job = TRUE;
    EXPECT_TRUE(::IsProcessInJob(browser.Handle(), nullptr, &browser_in_job));
    EXPECT_EQ(test_in_job, browser_in_job);

    base::Process middle = FindChild(front_end.Pid(), own_program_.BaseName());
    ASSERT_TRUE(middle.IsValid());
    base::Process package_installer =
        FindChild(middle.Pid(), base::FilePath(L"installer.exe"));
    ASSERT_TRUE(package_installer.IsValid());
    ASSERT_TRUE(middle.Terminate(9, true));
    if (test_case.kill_package_installer) {
      ASSERT_TRUE(package_installer.Terminate(9, true));
    }
    ReleaseGate();
    // In the old job the browser would hold the front end until it ends.
    if (browser_in_job != test_in_job)
      ::SetEvent(browser_release.Get());
    FrontEndRun run = WaitForFrontEnd(front_end, calls_file);
    EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(browser.Handle(), 0));
    ::SetEvent(browser_release.Get());
    WaitForInstallerProcesses();
    EXPECT_EQ(test_case.exit_code, run.exit_code);
    ASSERT_LE(test_case.end.size(), run.calls.size());
    EXPECT_EQ(test_case.end,
              Calls(run.calls.end() - test_case.end.size(), run.calls.end()));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(browser.Handle(), 60000));
  }
}

// The user's shell state that a run changes besides the installation's own
// keys: the remembered previous default browser, the open command of http
// and the user's choices.
const struct {
  const wchar_t* key;
  const wchar_t* value;
} kUserShellValues[] = {
    {L"Software\\Brivo Software", L"Previous Default Browser"},
    {L"Software\\Classes\\http\\shell\\open\\command", L""},
    {L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\"
     L"http\\UserChoice",
     L"Progid"},
    {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"
     L".htm\\UserChoice",
     L"Progid"},
};

// Kills an install, an update or an uninstall after each of its steps
// (the package's installer alone, or every process of the run at once,
// with no chance to clean up), into an install folder whose parent exists
// or is made by the run, on a machine whose user has another default
// browser. The next run (for an uninstall the uninstall entry's command as
// it stood before the cut, or the next install) repairs what the killed run
// left and ends with one working installation or a clean machine: one
// uninstall entry (none after an uninstall), no second version folder,
// nothing set aside, no record, nothing left in the install folder after an
// uninstall, and the user's shell state as after a run that was never
// killed.
//
// The package is laid out as the demo package is: the installer and its
// library are files of the installation, and the launcher is the demo
// package's, which finds the installation by the browser's executable.
class KilledRunTest : public TwoProcessTest {
 protected:
  enum class Kill { kPackageInstaller, kEveryProcess };
  struct Case {
    const char* name;
    Kill kill;
    bool new_parent;
    bool all_users;
    bool copy_only;
  };
  static constexpr Case kCases[] = {
      {"package installer killed, parent exists", Kill::kPackageInstaller,
       false, false, false},
      {"every process killed, parent made by the run", Kill::kEveryProcess,
       true, false, false},
  };
  // For all users (the machine's keys and shortcuts; the machine's default
  // browser is left alone).
  static constexpr Case kAllUsersCase = {
      "all users, every process killed, parent made by the run",
      Kill::kEveryProcess, true, true, false};
  // A standalone copy: no uninstall entry, no last install path; only its
  // status log names the folder. Uninstalled with the launcher's command.
  static constexpr Case kCopyOnlyCase = {
      "copy only, every process killed", Kill::kEveryProcess, false, false,
      true};

  void SetUp() override {
    TwoProcessTest::SetUp();
    WriteText(package_.Append(L"files_list"), kFilesList);
    ASSERT_TRUE(base::CopyFile(
        base::test::WinePathFromBuildPath(DEMO_LAUNCHER_PATH),
        package_.Append(L"launcher.exe")));
    // Inert unless a run is given a gate.
    SetLibrary(base::test::WinePathFromBuildPath(GATED_INSTALLER_LIBRARY_PATH));
    gate_ = L"Local\\brivo_kill_gate_" +
            base::UintToString16(::GetCurrentProcessId());
    held_.Set(::CreateEventW(nullptr, TRUE, FALSE, (gate_ + L"/held").c_str()));
    release_.Set(
        ::CreateEventW(nullptr, TRUE, FALSE, (gate_ + L"/release").c_str()));
    ASSERT_TRUE(held_.IsValid() && release_.IsValid());
    RemoveUserShellKeys();
    // As on every Windows: a fresh Wine prefix has no user's uninstall key,
    // which the first installation would make and no uninstall takes away.
    ASSERT_TRUE(base::win::RegKey(
                    HKEY_CURRENT_USER,
                    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                    KEY_WRITE)
                    .Valid());
    before_ = Snapshot();
    default_install_ = install_;
  }

  void TearDown() override {
    RemoveUserShellKeys();
    TwoProcessTest::TearDown();
  }

  // The install folder of |test_case|, on a clean machine whose user's
  // default browser is another.
  void Prepare(const Case& test_case) {
    switches_ = test_case.copy_only ? L"--copyonly=1 "
                : test_case.all_users
                    ? L"--allusers=1 --setdefaultbrowser=0 "
                      L"--desktopshortcut=1 --startmenushortcut=1 "
                    : L"--setdefaultbrowser=1 ";
    copy_only_ = test_case.copy_only;
    shortcuts_.clear();
    if (test_case.all_users) {
      for (int key : {base::DIR_COMMON_DESKTOP, base::DIR_COMMON_START_MENU}) {
        base::FilePath folder;
        ASSERT_TRUE(base::PathService::Get(key, &folder));
        shortcuts_.push_back(folder.Append(GetShortcutFileName(false)));
      }
    }
    hive_ = test_case.all_users ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    install_ = test_case.new_parent
                   ? apps_.Append(L"Programs").Append(L"Brivo")
                   : default_install_;
    if (test_case.new_parent) {
      ASSERT_FALSE(base::PathExists(install_.DirName()));
    }
    WriteUserValue(L"Software\\Classes\\OtherHTML\\shell\\open\\command", L"",
                   L"\"C:\\Other\\other.exe\" -- \"%1\"");
    for (const auto& choice : {kUserShellValues[2], kUserShellValues[3]})
      WriteUserValue(choice.key, choice.value, L"OtherHTML");
  }

  // Runs |switches| into the case's folder on the gated library, and once
  // it reported step |step| kills the package's installer or every process
  // of the run at once; waits for every installer process to end.
  void KillAfterStep(const Case& test_case,
                     int step,
                     const base::string16& switches) {
    ::ResetEvent(held_.Get());
    SetVariable(L"BRIVO_TEST_STEP_GATE", base::IntToString16(step).c_str());
    SetVariable(L"BRIVO_TEST_STEP_GATE_EVENTS", gate_.c_str());
    const base::FilePath calls_file = root_.Append(L"killed_calls.txt");
    base::Process front_end =
        StartFrontEnd(switches_ + switches, install_, calls_file);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held_.Get(), 60000));
    SetVariable(L"BRIVO_TEST_STEP_GATE", nullptr);
    SetVariable(L"BRIVO_TEST_STEP_GATE_EVENTS", nullptr);
    base::Process backend =
        FindChild(front_end.Pid(), base::FilePath(L"installer.exe"));
    ASSERT_TRUE(backend.IsValid());
    if (test_case.kill == Kill::kPackageInstaller) {
      ASSERT_TRUE(backend.Terminate(9, false));
    } else {
      // What a shutdown or a power cut does: opened first, then all ended
      // in one go.
      KillAtOnce(front_end);
    }
    WaitForFrontEnd(front_end, calls_file);
    WaitForInstallerProcesses();
  }

  // Runs the uninstall entry's |command| as a user does, on the gated
  // library, and once its backend reported step |step| ends every process
  // of the run at once: the launcher, the front end and the backend.
  void KillEntrysCommandAfterStep(int step, const base::string16& command) {
    ::ResetEvent(held_.Get());
    SetVariable(L"BRIVO_TEST_STEP_GATE", base::IntToString16(step).c_str());
    SetVariable(L"BRIVO_TEST_STEP_GATE_EVENTS", gate_.c_str());
    base::Process launcher = base::LaunchProcess(
        command + L" --silent --enable-installer-stats=0",
        base::LaunchOptions());
    ASSERT_TRUE(launcher.IsValid());
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held_.Get(), 60000));
    SetVariable(L"BRIVO_TEST_STEP_GATE", nullptr);
    SetVariable(L"BRIVO_TEST_STEP_GATE_EVENTS", nullptr);
    KillAtOnce(launcher);
    launcher.WaitForExitWithTimeout(base::TimeDelta::FromSeconds(60), nullptr);
    WaitForInstallerProcesses();
  }

  // Cuts an uninstall of the case's installation after step |step|: its
  // backend killed under the test's front end, or every process of the
  // entry's |command| killed at once.
  void CutUninstall(const Case& test_case,
                    int step,
                    const base::string16& command) {
    if (test_case.kill == Kill::kEveryProcess) {
      KillEntrysCommandAfterStep(step, command);
      return;
    }
    const base::FilePath package = package_;
    package_ = install_.Append(L"38.0.2220.62");
    KillAfterStep(test_case, step, L"--uninstall");
    package_ = package;
  }

  // The installer processes that noted their ids, opened to be ended.
  // Ends |first| and every installer process of the run at once, each
  // opened before the first ends.
  void KillAtOnce(const base::Process& first) const {
    const std::vector<base::Process> processes = InstallerProcesses();
    ::TerminateProcess(first.Handle(), 9);
    for (const base::Process& process : processes)
      ::TerminateProcess(process.Handle(), 9);
  }

  std::vector<base::Process> InstallerProcesses() const {
    return environment_.InstallerProcesses(
        SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION);
  }

  // A run of the test front end into the case's folder; its exit code.
  int Run(const base::string16& switches) {
    return RunFrontEnd(switches_ + switches, install_).exit_code;
  }

  // The uninstall entry's command as it stands (the same command for a
  // standalone copy, which has no entry).
  base::string16 UninstallCommand() const {
    if (copy_only_)
      return L"\"" + install_.Append(L"launcher.exe").value() + L"\" /uninstall";
    base::string16 command;
    base::win::RegKey entry(hive_, UninstallEntryKey().c_str(), KEY_READ);
    EXPECT_EQ(ERROR_SUCCESS, entry.ReadValue(L"UninstallString", &command));
    return command;
  }

  // The uninstall entry's command, silently, as a user runs it; its exit
  // code once it, its installer processes and the clean-up batch file that
  // deletes the running uninstaller's files have ended.
  int RunUninstallEntry() { return RunUninstallCommand(UninstallCommand()); }

  int RunUninstallCommand(const base::string16& command) {
    base::LaunchOptions options;
    options.wait = true;
    base::Process launcher = base::LaunchProcess(
        command + L" --silent --enable-installer-stats=0", options);
    int exit_code = -1;
    EXPECT_TRUE(launcher.IsValid() && launcher.WaitForExit(&exit_code));
    // Held open, so that their ids and times stay theirs.
    const std::vector<base::Process> parents = InstallerProcesses();
    WaitForInstallerProcesses();
    // The clean-up batch file, its commands and the console host Wine
    // starts for it: each holds the install folder as its current one.
    std::vector<base::Process> batches;
    for (const base::Process& parent : parents) {
      for (base::Process& child :
           Children(parent, {L"cmd.exe", L"conhost.exe"})) {
        EXPECT_TRUE(child.WaitForExitWithTimeout(
            base::TimeDelta::FromSeconds(120), nullptr));
        batches.push_back(std::move(child));
      }
    }
    for (const base::Process& batch : batches) {
      for (base::Process& child : Children(batch, {})) {
        EXPECT_TRUE(child.WaitForExitWithTimeout(
            base::TimeDelta::FromSeconds(120), nullptr));
      }
    }
    return exit_code;
  }

  // When |process| started and ended (the largest time while it runs).
  static void Lifetime(const base::Process& process,
                       uint64_t* started,
                       uint64_t* ended) {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    *started = *ended = 0;
    if (!::GetProcessTimes(process.Handle(), &created, &exited, &kernel,
                           &user)) {
      return;
    }
    const auto number = [](const FILETIME& time) {
      return static_cast<uint64_t>(time.dwHighDateTime) << 32 |
             time.dwLowDateTime;
    };
    *started = number(created);
    *ended = ::WaitForSingleObject(process.Handle(), 0) == WAIT_TIMEOUT
                 ? UINT64_MAX
                 : number(exited);
  }

  // The processes that |parent| started that still run, those of |names|
  // only unless none are given. Windows reuses the ids of ended processes:
  // a child counts only when it started while |parent| ran.
  static std::vector<base::Process> Children(
      const base::Process& parent,
      const std::vector<base::string16>& names) {
    uint64_t parent_started = 0, parent_ended = 0;
    Lifetime(parent, &parent_started, &parent_ended);
    std::vector<base::Process> children;
    base::win::ScopedHandle snapshot(
        ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
      if (entry.th32ParentProcessID != parent.Pid())
        continue;
      bool named = names.empty();
      for (const base::string16& name : names) {
        named |=
            base::FilePath::CompareEqualIgnoreCase(entry.szExeFile, name);
      }
      base::Process child(
          named ? ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                FALSE, entry.th32ProcessID)
                : nullptr);
      uint64_t started = 0, ended = 0;
      if (child.IsValid())
        Lifetime(child, &started, &ended);
      if (started >= parent_started && started <= parent_ended)
        children.push_back(std::move(child));
    }
    return children;
  }

  static base::string16 UninstallEntryKey() {
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
           L"Brivo 38.0.2220.62";
  }

  bool HasUninstallEntry() const {
    return base::win::RegKey(hive_, UninstallEntryKey().c_str(), KEY_READ)
        .Valid();
  }

  // The user's shell state, one line per value.
  static std::string UserShellState() {
    std::string state;
    for (const auto& value : kUserShellValues) {
      base::win::RegKey key;
      base::string16 data = L"<missing>";
      if (key.Open(HKEY_CURRENT_USER, value.key, KEY_READ) == ERROR_SUCCESS)
        key.ReadValue(value.value, &data);
      state += base::UTF16ToUTF8(base::string16(value.key) + L" [" +
                                 value.value + L"] = " + data) +
               "\n";
    }
    return state;
  }

  // The installation the last run left, as a change of the clean machine:
  // |versions| version folders (an update keeps the one before), one
  // uninstall entry, nothing set aside and no record.
  void ExpectOneInstallation(size_t versions) {
    const std::string change = Change(before_);
    EXPECT_EQ(versions, Count(change, "\\brivo.exe sha256=")) << change;
    EXPECT_EQ(1u, CountUninstallEntries(change)) << change;
    EXPECT_TRUE(base::PathExists(install_.Append(L"launcher.exe")));
    EXPECT_TRUE(base::PathExists(install_.Append(L"installation_status.xml")));
    for (const base::FilePath& shortcut : shortcuts_)
      EXPECT_TRUE(base::PathExists(shortcut)) << shortcut.value();
    ExpectNothingLeft(change);
  }

  // Nothing of the installation is left.
  void ExpectUninstalled() {
    const std::string change = Change(before_);
    EXPECT_EQ(0u, Count(change, "\\brivo.exe sha256=")) << change;
    EXPECT_EQ(0u, Count(change, "\\installer.exe sha256=")) << change;
    EXPECT_EQ(0u, CountUninstallEntries(change)) << change;
    // The clean-up batch file removes the folder last, which Wine's cmd
    // cannot do: it is the folder cmd started in. A standalone copy's
    // profile is the user's: it stays unless the uninstall is asked to
    // delete it.
    base::FileEnumerator left(install_, false,
                              base::FileEnumerator::FILES |
                                  base::FileEnumerator::DIRECTORIES);
    for (base::FilePath path = left.Next(); !path.empty(); path = left.Next()) {
      EXPECT_TRUE(copy_only_ && path.BaseName().value() == L"profile")
          << path.value() << "\n" << change;
    }
    for (const base::FilePath& shortcut : shortcuts_)
      EXPECT_FALSE(base::PathExists(shortcut)) << shortcut.value();
    ExpectNothingLeft(change);
  }

  static void ExpectNothingLeft(const std::string& change) {
    for (const char* left : {".old", "\\~"})
      EXPECT_EQ(0u, Count(change, left)) << change;
  }

  static size_t CountUninstallEntries(const std::string& change) {
    size_t count = 0;
    for (const std::string& line : base::SplitString(
             change, "\n", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
      count += line.find("\\Uninstall\\") != std::string::npos &&
               line.find('"') == std::string::npos && line[0] == '+';
    }
    return count;
  }

  // Back to the clean machine.
  void Uninstalled() {
    environment_.RemoveInstallerKeys();
    RemoveUserShellKeys();
    for (const base::FilePath& shortcut : shortcuts_)
      base::DeleteFile(shortcut, false);
    ASSERT_TRUE(base::DeleteFile(install_, true));
    if (install_ != default_install_) {
      ASSERT_TRUE(base::DeleteFile(install_.DirName(), true));
    }
    ASSERT_EQ("", Change(before_));
  }

  static void WriteUserValue(const wchar_t* key,
                             const wchar_t* name,
                             const wchar_t* data) {
    base::win::RegKey reg(HKEY_CURRENT_USER, key, KEY_SET_VALUE);
    ASSERT_EQ(ERROR_SUCCESS, reg.WriteValue(name, data)) << key;
  }

  static void RemoveUserShellKeys() {
    for (const wchar_t* key : kShellIntegrationUserKeys)
      ::SHDeleteKeyW(HKEY_CURRENT_USER, key);
    ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\OtherHTML");
  }

  const std::string kFilesList =
      "brivo.exe\r\nbrivo.dll\r\nresources\\en-US.pak\r\ninstaller.exe\r\n"
      "dravmoor_installer_lib.dll\r\n";
  // The case's settings: a per-user run makes this browser the user's
  // default, so that the user's shell state changes too.
  base::string16 switches_;
  // Where the uninstall entry is.
  HKEY hive_ = HKEY_CURRENT_USER;
  bool copy_only_ = false;
  // The shortcuts the case's installation makes in shared folders.
  std::vector<base::FilePath> shortcuts_;
  base::FilePath default_install_;
  base::string16 gate_;
  base::win::ScopedHandle held_;
  base::win::ScopedHandle release_;
  test::MachineSnapshot before_;
};

constexpr KilledRunTest::Case KilledRunTest::kCases[];
constexpr KilledRunTest::Case KilledRunTest::kAllUsersCase;
constexpr KilledRunTest::Case KilledRunTest::kCopyOnlyCase;

// 12 steps; the last report comes right before the commit.
TEST_F(KilledRunTest, InstallRepairedByTheNextInstall) {
  for (const Case& test_case :
       {kCases[0], kCases[1], kAllUsersCase}) {
    SCOPED_TRACE(test_case.name);
    Prepare(test_case);
    ASSERT_EQ(0, Run(L""));
    ASSERT_TRUE(HasUninstallEntry());
    const std::string installed = UserShellState();
    Uninstalled();
    for (int step = 1; step <= 12; ++step) {
      SCOPED_TRACE(step);
      Prepare(test_case);
      KillAfterStep(test_case, step, L"");
      EXPECT_EQ(0, Run(L""));
      ExpectOneInstallation(1);
      EXPECT_EQ(installed, UserShellState());
      Uninstalled();
    }

    // The repair alone, after a kill right before the commit: a next run
    // that fails on its own package once it has repaired leaves the
    // machine and the user's shell state as before the killed run.
    Prepare(test_case);
    const std::string before_run = UserShellState();
    KillAfterStep(test_case, 12, L"");
    WriteText(package_.Append(L"files_list"), kFilesList + "missing.dll\r\n");
    EXPECT_EQ(1, Run(L""));
    WriteText(package_.Append(L"files_list"), kFilesList);
    // The repair's lines are in the log of the run that made them.
    const std::string logs = InstallerLogs();
    bool repair_logged = false;
    for (size_t start = logs.find("---- "); start != std::string::npos;) {
      const size_t end = logs.find("---- ", start + 1);
      const std::string log = logs.substr(start, end - start);
      repair_logged |=
          log.find("Recovering the unfinished run") != std::string::npos &&
          log.find("Failed copying missing.dll") != std::string::npos;
      start = end;
    }
    EXPECT_TRUE(repair_logged);
    EXPECT_EQ("", Change(before_));
    EXPECT_EQ(before_run, UserShellState());
    Uninstalled();
  }
}

// 16 steps: whatever step the update was killed after, the next update
// leaves one working installation.
TEST_F(KilledRunTest, UpdateRepairedByTheNextUpdate) {
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    for (int step = 1; step <= 16; ++step) {
      SCOPED_TRACE(step);
      Prepare(test_case);
      ASSERT_EQ(0, Run(L""));
      const std::string installed = UserShellState();
      KillAfterStep(test_case, step, L"");
      EXPECT_EQ(0, Run(L""));
      ExpectOneInstallation(2);
      EXPECT_EQ(installed, UserShellState());
      Uninstalled();
    }
  }
}

// 6 steps, each cut short: the backend killed, or every process of the
// entry's command at once, per user, for all users and for a standalone
// copy. The entry's command as it stood before the cut (the user's shortcut
// to it, or the entry that the repair brings back) repairs and uninstalls in
// the mode the cut run had: a clean machine, nothing set aside, no record,
// nothing left in the install folder.
TEST_F(KilledRunTest, UninstallFinishedByTheEntrysCommand) {
  for (const Case& test_case :
       {kCases[0], kCases[1], kAllUsersCase, kCopyOnlyCase}) {
    SCOPED_TRACE(test_case.name);
    Prepare(test_case);
    ASSERT_EQ(0, Run(L""));
    ASSERT_EQ(0, RunUninstallEntry());
    ExpectUninstalled();
    const std::string uninstalled = UserShellState();
    Uninstalled();
    for (int step = 1; step <= 6; ++step) {
      SCOPED_TRACE(step);
      Prepare(test_case);
      ASSERT_EQ(0, Run(L""));
      const base::string16 command = UninstallCommand();
      CutUninstall(test_case, step, command);
      EXPECT_EQ(0, RunUninstallCommand(command));
      ExpectUninstalled();
      EXPECT_EQ(uninstalled, UserShellState());
      Uninstalled();
    }
  }
}

// An all-users uninstall cut at step 4, then its rerun cut too, after its
// repair, at its own step 5: a third run finishes the uninstall.
TEST_F(KilledRunTest, RerunOfACutUninstallCutToo) {
  Prepare(kAllUsersCase);
  ASSERT_EQ(0, Run(L""));
  const base::string16 command = UninstallCommand();
  CutUninstall(kAllUsersCase, 4, command);
  CutUninstall(kAllUsersCase, 5, command);
  EXPECT_EQ(0, RunUninstallCommand(command));
  ExpectUninstalled();
  Uninstalled();
}

// An uninstall cut at each step, then an install: the repair brings the
// installation back and the install updates it (the version before is
// kept); the entry's command then uninstalls.
TEST_F(KilledRunTest, InstallAfterACutUninstall) {
  for (const Case& test_case : {kCases[1], kAllUsersCase}) {
    SCOPED_TRACE(test_case.name);
    for (int step = 1; step <= 6; ++step) {
      SCOPED_TRACE(step);
      Prepare(test_case);
      ASSERT_EQ(0, Run(L""));
      CutUninstall(test_case, step, UninstallCommand());
      EXPECT_EQ(0, Run(L""));
      ExpectOneInstallation(2);
      EXPECT_EQ(0, RunUninstallEntry());
      ExpectUninstalled();
      Uninstalled();
    }
  }
}

// An all-users install cut after its shortcuts, before its status log
// names its mode, then an install for the user alone: the repair undoes the
// cut run in the mode it ran in, and one per-user installation is left,
// nothing for all users.
TEST_F(KilledRunTest, PerUserInstallAfterACutAllUsersInstall) {
  Prepare(kAllUsersCase);
  KillAfterStep(kAllUsersCase, 11, L"");
  const std::vector<base::FilePath> all_users_shortcuts = shortcuts_;
  ASSERT_FALSE(all_users_shortcuts.empty());
  for (const base::FilePath& shortcut : all_users_shortcuts)
    ASSERT_TRUE(base::PathExists(shortcut)) << shortcut.value();
  switches_ = L"--setdefaultbrowser=1 ";
  hive_ = HKEY_CURRENT_USER;
  shortcuts_.clear();
  EXPECT_EQ(0, Run(L""));
  ExpectOneInstallation(1);
  EXPECT_TRUE(HasUninstallEntry());
  for (const base::FilePath& shortcut : all_users_shortcuts)
    EXPECT_FALSE(base::PathExists(shortcut)) << shortcut.value();
  shortcuts_ = all_users_shortcuts;
  Uninstalled();
}

// A file of the files list is not in the package: the copy fails, the error
// reaches the front end, and the run is rolled back.
TEST_F(TwoProcessTest, BrokenPackageIsRolledBack) {
  WritePackage("missing.dll");
  const test::MachineSnapshot before = Snapshot();
  FrontEndRun run = RunFrontEnd(L"");
  EXPECT_EQ(1, run.exit_code);
  // 4 files + 1 root file - 2 + 7 + 1 steps; the fourth file fails.
  EXPECT_EQ(Join({{"OnUnnamedNotification", "OnTotalSteps(11)"}, Steps(4),
                  {"OnError(37057, " +
                       base::UTF16ToUTF8(
                           install_.Append(L"38.0.2220.62\\missing.dll")
                               .value()) +
                       ", Failed copying missing.dll)",
                   "OnInstallerTerminated(false)"}}),
            run.calls);
  EXPECT_EQ("", Change(before));
}

// Another front end holds the installation's mutex: 37052, no backend.
// Every other spelling of its folder is the same installation: the short
// (8.3) name, a symbolic link, a drive mapped onto its volume, also for a
// folder that does not exist yet.
TEST_F(TwoProcessTest, HeldMutex) {
  ASSERT_TRUE(test::FolderAliasesPresent());
  const base::FilePath long_folder = apps_.Append(L"Long Named Installation");
  ASSERT_TRUE(base::CreateDirectory(long_folder));
  const base::FilePath not_yet = apps_.Append(L"Not Yet Installed");
  base::ScopedTempDir linked;
  ASSERT_TRUE(linked.CreateUniqueTempDirUnderPath(test::AliasLinkTarget()));
  const base::FilePath linked_folder = linked.GetPath().Append(L"Brivo");
  ASSERT_TRUE(base::CreateDirectory(linked_folder));
  const base::FilePath linked_not_yet = linked.GetPath().Append(L"Not Yet");
  wchar_t short_folder[MAX_PATH] = {};
  ASSERT_NE(0u, ::GetShortPathNameW(long_folder.value().c_str(), short_folder,
                                    MAX_PATH));
  // {held, given}
  std::vector<std::pair<base::FilePath, base::FilePath>> cases = {
      {install_, install_},
      {linked_folder, test::ThroughAliasLink(linked_folder)},
      {long_folder, test::ThroughAliasDrive(long_folder)},
      {not_yet, test::ThroughAliasDrive(not_yet)},
      {linked_not_yet, test::ThroughAliasLink(linked_not_yet)}};
  if (long_folder.value() != short_folder)
    cases.push_back({long_folder, base::FilePath(short_folder)});
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.second.value());
    ASSERT_FALSE(test_case.second.empty());
    base::win::ScopedHandle mutex(::CreateMutexW(
        nullptr, TRUE, GetInstallerMutexName(test_case.first.value()).c_str()));
    ASSERT_TRUE(mutex.IsValid());
    const test::MachineSnapshot before = Snapshot();
    FrontEndRun run = RunFrontEnd(L"", test_case.second);
    ::ReleaseMutex(mutex.Get());
    EXPECT_EQ(3, run.exit_code);
    EXPECT_EQ(kRefusedCalls, run.calls);
    EXPECT_FALSE(base::PathExists(pid_file_));
    EXPECT_EQ("", Change(before));
  }
  EXPECT_TRUE(base::IsDirectoryEmpty(linked_folder));
  EXPECT_FALSE(base::PathExists(linked_not_yet));
  if (long_folder.value() == short_folder)
    GTEST_SKIP() << "No 8.3 names on this volume: the short name is untested";
}

// A valid install folder too long for a plain mailslot name: both ends use
// the hashed name.
TEST_F(TwoProcessTest, LongInstallFolder) {
  base::FilePath folder = apps_;
  while (folder.value().size() + 26 < 220)
    folder = folder.Append(L"sub_folder_of_a_deep_tree");
  ASSERT_TRUE(base::CreateDirectory(folder));
  folder = folder.Append(base::string16(240 - folder.value().size() - 1, L'b'));
  ASSERT_TRUE(IsValidInstallPath(folder.value()));
  ASSERT_NE(base::string16::npos,
            GetInstallerMailslotName(folder.value()).find(L"hashed"));

  FrontEndRun run = RunFrontEnd(L"", folder);
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(Join({kInstallCalls, {"OnInstallerTerminated(true)"}}), run.calls);
  EXPECT_TRUE(base::PathExists(folder.Append(L"38.0.2220.62\\brivo.exe")));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
