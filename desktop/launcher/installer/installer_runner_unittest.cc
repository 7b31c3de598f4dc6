#include "desktop/launcher/installer/installer_runner.h"

#include <objbase.h>
#include <windows.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/pickle.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "desktop/launcher/installer/ipc/mailslot_name.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace brivo {
namespace installer {
namespace {

const wchar_t kScriptVariable[] = L"BRIVO_FAKE_BACKEND_SCRIPT";

using Calls = std::vector<std::string>;

// Writes down every call, runs the action a test set for the call (by its
// name) and ends the current run at OnInstallerTerminated.
class Observer : public RecordingInstallerObserver {
 public:
  Observer() {
    set_on_call([this](const std::string& call) {
      const std::string name = call.substr(0, call.find('('));
      auto action = actions.find(name);
      if (action != actions.end())
        action->second();
      if (name == "OnInstallerTerminated" && !quit_.is_null())
        quit_.Run();
    });
  }

  // Runs the loop until OnInstallerTerminated.
  void RunUntilTerminated() {
    base::RunLoop run_loop;
    quit_ = run_loop.QuitClosure();
    run_loop.Run();
  }

  std::map<std::string, std::function<void()>> actions;

 private:
  base::Closure quit_;
};

class PathObserver : public SettingsObserver {
 public:
  explicit PathObserver(base::RunLoop* run_loop) : run_loop_(run_loop) {}
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override { run_loop_->Quit(); }

 private:
  base::RunLoop* run_loop_;
};

// Whether another thread of this process can take the named mutex now (it
// lets it go again).
bool MutexIsFree(const base::string16& name) {
  bool free = false;
  std::thread([&name, &free] {
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!mutex) {
      free = true;  // Nobody holds what does not exist.
      return;
    }
    const DWORD wait = ::WaitForSingleObject(mutex, 0);
    free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (free)
      ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }).join();
  return free;
}

std::string PickleHex(const base::Pickle& pickle) {
  return base::HexEncode(pickle.data(), pickle.size());
}

// The run loop of the test quits when a log line holds the text.
base::RunLoop* g_log_run_loop = nullptr;
const char* g_log_text = nullptr;
bool QuitOnLogLine(int, const char*, int, size_t, const std::string& line) {
  if (g_log_run_loop && line.find(g_log_text) != std::string::npos)
    g_log_run_loop->Quit();
  return false;
}

class InstallerRunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    fake_backend_ =
        base::test::WinePathFromBuildPath(FAKE_INSTALLER_BACKEND_PATH);
    package_ = temp_.GetPath().Append(L"package");
    ASSERT_TRUE(base::CreateDirectory(package_));
    ASSERT_TRUE(
        base::CopyFile(fake_backend_, package_.Append(L"installer.exe")));
    report_ = temp_.GetPath().Append(L"report.txt");
  }

  void TearDown() override {
    ::SetEnvironmentVariableW(kScriptVariable, nullptr);
    ::CoUninitialize();
  }

  // Settings that install into |folder| (default: "Brivo" in the temporary
  // folder), with their status read.
  std::unique_ptr<Settings> MakeSettings(base::FilePath folder = {}) {
    if (folder.empty())
      folder = temp_.GetPath().Append(L"Brivo");
    command_lines_.emplace_back(base::CommandLine::NO_PROGRAM);
    base::CommandLine& command_line = command_lines_.back();
    command_line.ParseFromString(L"installer.exe --allusers=0");
    command_line.AppendSwitchPath("installfolder", folder);
    auto settings = std::make_unique<Settings>(false, false, false, folder,
                                               false, command_line);
    if (settings->fetching_status()) {
      base::RunLoop run_loop;
      PathObserver observer(&run_loop);
      settings->AddObserver(&observer);
      run_loop.Run();
      settings->RemoveObserver(&observer);
    }
    return settings;
  }

  // The script of the next backend; "$REPORT" is the report file.
  void SetScript(const std::string& name, std::string script) {
    base::ReplaceSubstringsAfterOffset(&script, 0, "$REPORT",
                                       base::WideToUTF8(report_.value()));
    const base::FilePath path = temp_.GetPath().AppendASCII(name + ".txt");
    ASSERT_EQ(static_cast<int>(script.size()),
              base::WriteFile(path, script.data(),
                              static_cast<int>(script.size())));
    ::SetEnvironmentVariableW(kScriptVariable, path.value().c_str());
  }

  std::map<std::string, std::string> ReadReport() {
    std::string text;
    base::ReadFileToString(report_, &text);
    std::map<std::string, std::string> report;
    for (const std::string& line : base::SplitString(
             text, "\n", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos)
        report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
  }

  // One installation by the package's installer following |script|, until
  // its end: the calls the observer got.
  Calls RunToTheEnd(const std::string& script) {
    SetScript("run", script);
    std::unique_ptr<Settings> settings = MakeSettings();
    Observer observer;
    InstallerRunner runner(package_);
    runner.AddObserver(&observer);
    runner.OnPackageReady();
    if (!runner.StartInstallation(settings.get()))
      return {"StartInstallation failed"};
    observer.RunUntilTerminated();
    return observer.calls();
  }

  // Waits for the fake backend of the last report to end.
  void WaitForReportedBackend() {
    unsigned pid = 0;
    ASSERT_TRUE(base::StringToUint(ReadReport()["pid"], &pid));
    base::win::ScopedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (process.IsValid()) {
      EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.Get(), 60000));
    }
  }

  base::AtExitManager exit_manager_;
  base::MessageLoopForUI loop_;
  base::ScopedTempDir temp_;
  base::FilePath fake_backend_;
  base::FilePath package_;
  base::FilePath report_;
  std::list<base::CommandLine> command_lines_;
};

// The package's installer gets the settings and the runner's switches; its
// messages reach the observers in order, then its end. A folder too long
// for a plain mailslot name works the same.
TEST_F(InstallerRunnerTest, PackageInstallerIsTheBackend) {
  // An install folder of 240 characters.
  base::FilePath long_folder = temp_.GetPath();
  const base::string16 segment = L"sub_folder_of_a_deep_tree";
  while (long_folder.value().size() + 1 + segment.size() < 220)
    long_folder = long_folder.Append(segment);
  ASSERT_TRUE(base::CreateDirectory(long_folder));
  long_folder = long_folder.Append(
      base::string16(240 - long_folder.value().size() - 1, L'b'));

  for (const base::FilePath& folder :
       {temp_.GetPath().Append(L"Brivo"), long_folder}) {
    SCOPED_TRACE(folder.value());
    ASSERT_EQ(folder != long_folder,
              GetInstallerMailslotName(folder.value()).find(L"hashed") ==
                  base::string16::npos);
    SetScript("package", R"(report $REPORT
send total 2
send step
send step
send success
exit 0)");
    std::unique_ptr<Settings> settings = MakeSettings(folder);
    ASSERT_EQ(Settings::OPERATION_INSTALL, settings->operation());
    Observer observer;
    InstallerRunner runner(package_);
    runner.AddObserver(&observer);
    runner.OnPackageReady();
    ASSERT_TRUE(runner.StartInstallation(settings.get()));
    EXPECT_FALSE(settings->changeable());
    observer.RunUntilTerminated();

    EXPECT_EQ((Calls{"OnTotalSteps(2)", "OnStep", "OnStep", "OnSuccess",
                     "OnInstallerTerminated(true)"}),
              observer.calls());
    std::map<std::string, std::string> report = ReadReport();
    base::CommandLine backend(base::CommandLine::NO_PROGRAM);
    backend.ParseFromString(base::UTF8ToWide(report["command_line"]));
    EXPECT_TRUE(base::FilePath::CompareEqualIgnoreCase(
        package_.Append(L"installer.exe").value(),
        backend.GetProgram().value()));
    EXPECT_TRUE(backend.HasSwitch("backend"));
    EXPECT_TRUE(backend.HasSwitch("install"));
    EXPECT_EQ(folder.value(), backend.GetSwitchValueNative("installfolder"));
    EXPECT_FALSE(backend.HasSwitch("wait-for-package"));
    // The runner's switches follow the settings, in this order.
    const std::string arguments =
        base::WideToUTF8(backend.GetArgumentsString());
    const std::string expected_tail =
        "--server-tracking-data=server_tracking_data --initial-pid=" +
        base::UintToString(::GetCurrentProcessId()) +
        " --crash-reporter-pid=0 --initial-proc-handle=";
    const size_t tail = arguments.find(expected_tail);
    ASSERT_NE(std::string::npos, tail) << arguments;
    const std::string handle = arguments.substr(tail + expected_tail.size());
    EXPECT_EQ(8u, handle.size()) << handle;
    EXPECT_EQ(std::string::npos, handle.find_first_not_of("0123456789ABCDEF"));
    // The handle is this process, inherited; the mutex held here; the
    // interrupted event waiting; no package-ready event.
    EXPECT_EQ("1", report["parent_handle_running"]);
    EXPECT_EQ("1", report["mutex_held_by_front_end"]);
    EXPECT_EQ("waiting", report["interrupted_event"]);
    EXPECT_EQ("missing", report["package_ready_event"]);

    // The backend ended: stopping lets go of the mutex.
    const base::string16 mutex = GetInstallerMutexName(folder.value());
    EXPECT_FALSE(MutexIsFree(mutex));
    runner.Stop();
    EXPECT_TRUE(MutexIsFree(mutex));
  }
}

// Without the package the front end's own program is started to wait for
// it; the package-ready event tells it when it is there.
TEST_F(InstallerRunnerTest, OwnProgramWaitsForThePackage) {
  base::FilePath own_program;
  ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &own_program));
  ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, fake_backend_));
  SetScript("own", R"(report $REPORT
send unnamed
wait package-ready
send success)");
  std::unique_ptr<Settings> settings = MakeSettings();
  Observer observer;
  InstallerRunner runner(package_);
  runner.AddObserver(&observer);
  observer.actions["OnUnnamedNotification"] = [&runner] { runner.OnPackageReady(); };
  const bool started = runner.StartInstallation(settings.get());
  base::PathService::Override(base::FILE_EXE, own_program);
  ASSERT_TRUE(started);
  observer.RunUntilTerminated();

  EXPECT_EQ((Calls{"OnUnnamedNotification", "OnSuccess",
                   "OnInstallerTerminated(true)"}),
            observer.calls());
  std::map<std::string, std::string> report = ReadReport();
  base::CommandLine backend(base::CommandLine::NO_PROGRAM);
  backend.ParseFromString(base::UTF8ToWide(report["command_line"]));
  EXPECT_TRUE(base::FilePath::CompareEqualIgnoreCase(
      fake_backend_.value(), backend.GetProgram().value()));
  EXPECT_EQ(package_.value(), backend.GetSwitchValueNative("wait-for-package"));
  EXPECT_EQ("waiting", report["package_ready_event"]);
  EXPECT_EQ("signalled", report["waited_package-ready"]);
}

// An earlier run's backend that outlived its front end may still hold the
// installation's events signalled: a new run starts with both reset.
TEST_F(InstallerRunnerTest, StaleEventsOfAnEarlierRunAreReset) {
  base::FilePath own_program;
  ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &own_program));
  ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, fake_backend_));
  SetScript("stale", "report $REPORT\nsend success");
  std::unique_ptr<Settings> settings = MakeSettings();
  const base::string16 id = settings->install_folder().value();
  base::win::ScopedHandle interrupted(::CreateEventW(
      nullptr, TRUE, TRUE, GetInstallationInterruptedEventName(id).c_str()));
  base::win::ScopedHandle package_ready(::CreateEventW(
      nullptr, TRUE, TRUE, GetPackageReadyEventName(id).c_str()));
  ASSERT_TRUE(interrupted.IsValid());
  ASSERT_TRUE(package_ready.IsValid());
  Observer observer;
  InstallerRunner runner(package_);
  runner.AddObserver(&observer);
  const bool started = runner.StartInstallation(settings.get());
  base::PathService::Override(base::FILE_EXE, own_program);
  ASSERT_TRUE(started);
  observer.RunUntilTerminated();

  EXPECT_EQ((Calls{"OnSuccess", "OnInstallerTerminated(true)"}),
            observer.calls());
  std::map<std::string, std::string> report = ReadReport();
  EXPECT_EQ("waiting", report["interrupted_event"]);
  EXPECT_EQ("waiting", report["package_ready_event"]);
}

// Another kind of object under an event's name (a hostile squatter) fails
// the start with 37050, and no backend is started.
TEST_F(InstallerRunnerTest, ObjectsSquattingTheEventNamesFailTheStart) {
  const struct {
    base::string16 (*name)(const base::string16&);
    const char* error;
  } kCases[] = {
      {&GetInstallationInterruptedEventName,
       "OnError(37050, , Could not create installation interruption event)"},
      {&GetPackageReadyEventName,
       "OnError(37050, , Could not create package ready event)"},
  };
  base::FilePath own_program;
  ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &own_program));
  ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, fake_backend_));
  SetScript("squatted", "report $REPORT\nsend success");
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.error);
    std::unique_ptr<Settings> settings = MakeSettings();
    base::win::ScopedHandle squatter(::CreateMutexW(
        nullptr, FALSE,
        test_case.name(settings->install_folder().value()).c_str()));
    EXPECT_TRUE(squatter.IsValid());
    Observer observer;
    InstallerRunner runner(package_);
    runner.AddObserver(&observer);
    EXPECT_FALSE(runner.StartInstallation(settings.get()));
    EXPECT_EQ(Calls{test_case.error}, observer.calls());
    runner.Stop();
  }
  base::PathService::Override(base::FILE_EXE, own_program);
  EXPECT_FALSE(base::PathExists(report_));
}

// Stop interrupts a running backend, which still ends with
// OnInstallerTerminated; the installation stays locked while it runs (its
// inherited handle keeps the mutex, still owned here, in existence).
TEST_F(InstallerRunnerTest, StopInterruptsTheBackend) {
  const base::string16 release_name = base::UTF8ToWide(
      "Local\\brivo_runner_stop_" + base::UintToString(::GetCurrentProcessId()));
  base::win::ScopedHandle release(
      ::CreateEventW(nullptr, TRUE, FALSE, release_name.c_str()));
  SetScript("stop", "report $REPORT\nsend total 5\nsend step\n"
                    "wait interrupted\nwait-event " +
                        base::WideToUTF8(release_name) + "\nexit 7");
  std::unique_ptr<Settings> settings = MakeSettings();
  Observer observer;
  InstallerRunner runner(package_);
  runner.AddObserver(&observer);
  runner.OnPackageReady();
  const base::string16 mutex =
      GetInstallerMutexName(settings->install_folder().value());
  bool mutex_free_after_stop = true;
  observer.actions["OnStep"] = [&] {
    // A second start while this one is current is refused without a word.
    EXPECT_FALSE(runner.StartInstallation(settings.get()));
    runner.Stop();
    mutex_free_after_stop = MutexIsFree(mutex);
    ::SetEvent(release.Get());
  };
  ASSERT_TRUE(runner.StartInstallation(settings.get()));
  observer.RunUntilTerminated();

  EXPECT_EQ((Calls{"OnTotalSteps(5)", "OnStep",
                   "OnInstallerTerminated(false)"}),
            observer.calls());
  EXPECT_EQ("signalled", ReadReport()["waited_interrupted"]);
  EXPECT_FALSE(mutex_free_after_stop);
  EXPECT_TRUE(MutexIsFree(mutex));
}

// The backend ends without success while a process it started runs on
// (another fake backend): the runner interrupts the installation and
// reports the end only once that process has ended too; a Stop meanwhile
// keeps the installation locked until then.
TEST_F(InstallerRunnerTest, BackendEndingWithoutSuccessWaitsForWhatItStarted) {
  const base::string16 release_name =
      base::UTF8ToWide("Local\\brivo_runner_tree_" +
                       base::UintToString(::GetCurrentProcessId()));
  base::win::ScopedHandle release(
      ::CreateEventW(nullptr, TRUE, FALSE, release_name.c_str()));
  SetScript("started", "report $REPORT\nwait interrupted\nsend step\n"
                       "wait-event " + base::WideToUTF8(release_name));
  const base::FilePath started = temp_.GetPath().Append(L"started.txt");
  SetScript("backend",
            "spawn " + base::WideToUTF8(started.value()) + "\nexit 5");
  std::unique_ptr<Settings> settings = MakeSettings();
  Observer observer;
  InstallerRunner runner(package_);
  runner.AddObserver(&observer);
  runner.OnPackageReady();
  const base::string16 mutex =
      GetInstallerMutexName(settings->install_folder().value());
  bool mutex_free_before_stop = true;
  bool mutex_free_after_stop = true;
  // Sent once the backend has ended and the installation was interrupted.
  observer.actions["OnStep"] = [&] {
    mutex_free_before_stop = MutexIsFree(mutex);
    runner.Stop();
    mutex_free_after_stop = MutexIsFree(mutex);
    ::SetEvent(release.Get());
  };
  ASSERT_TRUE(runner.StartInstallation(settings.get()));
  observer.RunUntilTerminated();
  ::SetEvent(release.Get());

  EXPECT_EQ((Calls{"OnStep", "OnInstallerTerminated(false)"}),
            observer.calls());
  // Released by the runner, not by its own wait giving up.
  EXPECT_EQ("signalled", ReadReport()["waited_interrupted"]);
  EXPECT_FALSE(mutex_free_before_stop);
  EXPECT_FALSE(mutex_free_after_stop);
  EXPECT_TRUE(MutexIsFree(mutex));
}

// A success message decides the end, not the exit code: a process killed
// with code 0 sent none; one that failed after its success message had
// completed the installation. What was sent is passed on first.
TEST_F(InstallerRunnerTest, SuccessMessageDecidesTheEnd) {
  const struct {
    const char* script;
    Calls calls;
  } kCases[] = {
      {"send success\nexit 0", {"OnSuccess", "OnInstallerTerminated(true)"}},
      {"send success\nexit 3", {"OnSuccess", "OnInstallerTerminated(true)"}},
      {"send success\ncrash", {"OnSuccess", "OnInstallerTerminated(true)"}},
      {"exit 0", {"OnInstallerTerminated(false)"}},
      {"send error 37050 text detail\nexit 0",
       {"OnError(37050, text, detail)", "OnInstallerTerminated(false)"}},
      {"exit 3", {"OnInstallerTerminated(false)"}},
      {"crash", {"OnInstallerTerminated(false)"}},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.script);
    Calls expected = {"OnStep"};
    expected.insert(expected.end(), test_case.calls.begin(),
                    test_case.calls.end());
    EXPECT_EQ(expected,
              RunToTheEnd(std::string("send step\n") + test_case.script));
  }
}

// A second front end for the folder fails with 37052 while the mutex is
// held; once its holder ended without letting go, the abandoned mutex is
// taken.
TEST_F(InstallerRunnerTest, MutexHeldElsewhere) {
  std::unique_ptr<Settings> settings = MakeSettings();
  const base::string16 name =
      GetInstallerMutexName(settings->install_folder().value());
  base::win::ScopedHandle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  base::win::ScopedHandle finish(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread holder([&] {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
    ::SetEvent(held.Get());
    ::WaitForSingleObject(finish.Get(), INFINITE);
    ::CloseHandle(mutex);  // Owned still: abandoned when the thread ends.
  });
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held.Get(), 60000));

  Observer observer;
  InstallerRunner runner(package_);
  runner.AddObserver(&observer);
  runner.OnPackageReady();
  SetScript("mutex", "report $REPORT\nsend success");
  EXPECT_FALSE(runner.StartInstallation(settings.get()));
  EXPECT_EQ(Calls{"OnError(37052, , Could not acquire installer mutex)"},
            observer.calls());

  ::SetEvent(finish.Get());
  holder.join();
  runner.Stop();
  // No backend was started by the refused start.
  EXPECT_FALSE(base::PathExists(report_));
  ASSERT_TRUE(runner.StartInstallation(settings.get()));
  observer.RunUntilTerminated();
  EXPECT_EQ((Calls{"OnError(37052, , Could not acquire installer mutex)",
                   "OnSuccess", "OnInstallerTerminated(true)"}),
            observer.calls());
}

// Settings without an operation are refused with 37053 and start nothing;
// stopping a runner that never started does no harm.
TEST_F(InstallerRunnerTest, InvalidSettings) {
  std::unique_ptr<Settings> settings =
      MakeSettings(temp_.GetPath().Append(L"bad|folder"));
  ASSERT_EQ(Settings::OPERATION_NONE, settings->operation());
  SetScript("invalid", "report $REPORT");
  Observer observer;
  InstallerRunner runner(package_);
  runner.Stop();
  runner.AddObserver(&observer);
  runner.OnPackageReady();
  EXPECT_FALSE(runner.StartInstallation(settings.get()));
  EXPECT_EQ(Calls{"OnError(37053, , Attempting to start installation with "
                  "invalid settings)"},
            observer.calls());
  runner.Stop();
  runner.Stop();
  EXPECT_FALSE(base::PathExists(report_));
}

// Messages that are not whole installer messages, or too large, are dropped
// and reading goes on.
TEST_F(InstallerRunnerTest, BadMessagesAreDropped) {
  base::Pickle wrong_signature;
  wrong_signature.WriteString(":Installer message");
  wrong_signature.WriteInt(IPC_MESSAGE_STEP);
  const base::Pickle unknown_type = *CreateInstallerMessage(9);
  const base::Pickle truncated = *CreateInstallerMessage(IPC_MESSAGE_TOTAL_STEPS);
  base::Pickle error_without_texts = *CreateInstallerMessage(IPC_MESSAGE_ERROR);
  error_without_texts.WriteInt(37050);
  EXPECT_EQ((Calls{"OnStep", "OnSuccess", "OnInstallerTerminated(true)"}),
            RunToTheEnd("send-raw 616263\nsend-raw " +
                        PickleHex(wrong_signature) +
                        "\nsend-oversized\nsend-raw " +
                        PickleHex(unknown_type) + "\nsend-raw " +
                        PickleHex(truncated) + "\nsend-raw " +
                        PickleHex(error_without_texts) +
                        "\nsend step\nsend success\n"));
}

// Two installations at once each hear only their own backend; a message
// that arrives after the end is dropped.
TEST_F(InstallerRunnerTest, OnlyTheInstallationsOwnBackendIsHeard) {
  const base::string16 release_first = base::UTF8ToWide(
      "Local\\brivo_runner_test_" + base::UintToString(::GetCurrentProcessId()));
  base::win::ScopedHandle release(
      ::CreateEventW(nullptr, TRUE, FALSE, release_first.c_str()));
  std::unique_ptr<Settings> first_settings =
      MakeSettings(temp_.GetPath().Append(L"First"));
  std::unique_ptr<Settings> second_settings =
      MakeSettings(temp_.GetPath().Append(L"Second"));
  Observer first;
  Observer second;
  InstallerRunner first_runner(package_);
  InstallerRunner second_runner(package_);
  first_runner.AddObserver(&first);
  second_runner.AddObserver(&second);
  first_runner.OnPackageReady();
  second_runner.OnPackageReady();

  SetScript("first", "send total 1\nwait-event " +
                         base::WideToUTF8(release_first) + "\nsend success");
  ASSERT_TRUE(first_runner.StartInstallation(first_settings.get()));
  SetScript("second", "send total 2\nsend success");
  ASSERT_TRUE(second_runner.StartInstallation(second_settings.get()));
  second.RunUntilTerminated();
  ::SetEvent(release.Get());
  first.RunUntilTerminated();
  EXPECT_EQ((Calls{"OnTotalSteps(1)", "OnSuccess",
                   "OnInstallerTerminated(true)"}),
            first.calls());
  EXPECT_EQ((Calls{"OnTotalSteps(2)", "OnSuccess",
                   "OnInstallerTerminated(true)"}),
            second.calls());

  // The mailslot is still open until Stop; what comes now is no backend's.
  base::RunLoop run_loop;
  g_log_run_loop = &run_loop;
  g_log_text = "Dropping an installer message that arrived while no backend";
  logging::SetLogMessageHandler(&QuitOnLogLine);
  const base::string16 mailslot =
      L"\\\\.\\mailslot\\" +
      GetInstallerMailslotName(first_settings->install_folder().value());
  base::win::ScopedHandle client(::CreateFileW(
      mailslot.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(client.IsValid());
  std::unique_ptr<InstallerMessage> step =
      CreateInstallerMessage(IPC_MESSAGE_STEP);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(client.Get(), step->data(),
                          static_cast<DWORD>(step->size()), &written, nullptr));
  run_loop.Run();
  logging::SetLogMessageHandler(nullptr);
  g_log_run_loop = nullptr;
  EXPECT_EQ(3u, first.calls().size());
}

// A backend that does not react holds up neither Stop nor the runner's
// destruction.
TEST_F(InstallerRunnerTest, HangingBackendHoldsUpNothing) {
  const base::string16 release_name = base::UTF8ToWide(
      "Local\\brivo_runner_hang_" + base::UintToString(::GetCurrentProcessId()));
  base::win::ScopedHandle release(
      ::CreateEventW(nullptr, TRUE, FALSE, release_name.c_str()));
  SetScript("hang", "report $REPORT\nsend total 3\nwait-event " +
                        base::WideToUTF8(release_name));
  std::unique_ptr<Settings> settings = MakeSettings();
  Observer observer;
  auto runner = std::make_unique<InstallerRunner>(package_);
  runner->AddObserver(&observer);
  runner->OnPackageReady();
  ASSERT_TRUE(runner->StartInstallation(settings.get()));
  base::RunLoop run_loop;
  observer.actions["OnTotalSteps"] = [&run_loop] { run_loop.Quit(); };
  run_loop.Run();
  runner->Stop();
  runner.reset();
  EXPECT_EQ(Calls{"OnTotalSteps(3)"}, observer.calls());

  ::SetEvent(release.Get());
  WaitForReportedBackend();
}

}  // namespace
}  // namespace installer
}  // namespace brivo
