/*
 * Runs the real controller against a fake backend executable and a local autoupdate server.
 * SetScript writes the backend's script and names it in kScriptVariable. The backend writes
 * key=value lines to a report file, which ReadReport parses. TestController can hold back the
 * package's readiness and path changes, so each test chooses the order in which the package, the
 * folder's status and the backend's notices arrive. Results are checked through the report, the
 * package folder on disk and the statistics documents the server received.
 */
#include "desktop/launcher/installer/silent_installer_controller.h"

#include <objbase.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/waitable_event.h"
#include "base/values.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher.h"
#include "desktop/launcher/installer/settings.h"
#include "gtest/gtest.h"
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"
#include "test_fixtures/installer_packages/installer_builder.h"
#include "testing/build_tree_path.h"
#include "testing/child_process_job.h"
#include "testing/feature_state_for_testing.h"
#include "testing/held_mutex.h"

namespace brivo {
namespace installer {
namespace {

using test::AutoupdateServerClient;

// SetScript points this variable at the script file; TearDown clears it so no test inherits
// another's script.
const wchar_t kScriptVariable[] = L"BRIVO_FAKE_BACKEND_SCRIPT";

// The backends the tests start end with the program.
const testing::Environment* const kChildProcessJob =
    testing::AddGlobalTestEnvironment(new test::ChildProcessJob);

// The result of the read is ignored, so a missing file gives an empty string; SetUp asserts the
// fixtures are not empty, and ReadReport gives an empty map.
std::string ReadAll(const base::FilePath& path) {
  std::string contents;
  base::ReadFileToString(path, &contents);
  return contents;
}

// A controller whose notices a test may hold back and pass on later, to
// choose the order in which the package and the folder's status arrive.
class TestController : public SilentInstallerController {
 public:
  // While set, the package's readiness is held back.
  bool hold_package = false;
  // While set, OnPathChanged is held back.
  bool hold_path_changes = false;
  // Called when the package is ready and held back.
  std::function<void()> on_package_held;
  // Called at the backend's first notice.
  std::function<void()> on_unnamed;

  // Passes on the package's readiness, if it was held back.
  void ReleasePackage() {
    // Cleared first, so a readiness that arrives after the release is passed straight through
    // instead of being held.
    hold_package = false;
    // Forwards to the base class directly, skipping this class's override. A release with nothing
    // held does nothing, and resetting package_held_ keeps a second release from forwarding again.
    if (package_held_)
      SilentInstallerController::NotifyStatusChanged(
          PackageFetcher::STATUS_PACKAGE_READY);
    package_held_ = false;
  }

  void NotifyStatusChanged(int status) override {
    // Only STATUS_PACKAGE_READY is held; failure statuses always reach the controller at once.
    if (status == PackageFetcher::STATUS_PACKAGE_READY && hold_package) {
      package_held_ = true;
      if (on_package_held)
        on_package_held();
      return;
    }
    SilentInstallerController::NotifyStatusChanged(status);
  }
  void OnUnnamedNotification() override {
    // Runs before the base class, so a test can react while the backend is running and still
    // waiting.
    if (on_unnamed)
      on_unnamed();
    SilentInstallerController::OnUnnamedNotification();
  }
  void OnPathChanged() override {
    // A held path change is dropped, not queued, so a test that holds one must start another
    // status read to begin the installation.
    if (!hold_path_changes)
      SilentInstallerController::OnPathChanged();
  }

 private:
  bool package_held_ = false;
};

class SilentInstallerControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The command line is initialised only when no earlier test already did it.
    if (!base::CommandLine::InitializedForCurrentProcess())
      base::CommandLine::Init(0, nullptr);
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &own_program_));
    // Overrides support is turned off; installer-ui-stats is the controller's kUiStatsFeature,
    // turned on so failure reasons reach the statistics.
    base::test::SetFeatureForTesting("installer-pref-default-overrides-support",
                                     false);
    base::test::SetFeatureForTesting("installer-ui-stats", true);
    fake_backend_ =
        ReadAll(base::test::WinePathFromBuildPath(FAKE_INSTALLER_BACKEND_PATH));
    package_ =
        ReadAll(base::test::WinePathFromBuildPath(CONTROLLER_PACKAGE_PATH));
    ASSERT_FALSE(fake_backend_.empty());
    ASSERT_FALSE(package_.empty());
    install_folder_ = temp_.GetPath().Append(L"Brivo");
    working_folder_ = temp_.GetPath().Append(L"work");
    ASSERT_TRUE(base::CreateDirectory(working_folder_));
    report_ = temp_.GetPath().Append(L"report.txt");
    // FetcherFailure's server fault matches this same "/netinstaller/" path.
    base::CommandLine::ForCurrentProcess()->AppendSwitchNative(
        "internal-package-server", server_.Url("/netinstaller/"));
  }

  void TearDown() override {
    // Tests override FILE_EXE to pose as other programs; the real path taken in SetUp is restored
    // for the next test.
    base::PathService::Override(base::FILE_EXE, own_program_);
    ::SetEnvironmentVariableW(kScriptVariable, nullptr);
    ::CoUninitialize();
  }

  // The installer's own program: the fake backend, with |payload| appended
  // when it is not empty.
  void SetOwnProgram(const std::string& payload) {
    // The counter gives each call a new file: own1.exe, then own2.exe, and so on.
    const base::FilePath path = temp_.GetPath().Append(
        L"own" + std::to_wstring(++own_programs_) + L".exe");
    // The fake backend with the package appended, so one file both runs as the backend and carries
    // the package; FetcherFailure passes an empty payload and makes the server's answers fail.
    const std::string contents =
        fake_backend_ +
        (payload.empty() ? std::string() : test::InstallerPayload(payload));
    ASSERT_EQ(static_cast<int>(contents.size()),
              base::WriteFile(path, contents.data(),
                              static_cast<int>(contents.size())));
    ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, path));
  }

  // The fake backend's script; "$REPORT" is the report file.
  void SetScript(std::string script) {
    // Every "$REPORT" becomes the report file's path in UTF-8, the encoding the script is written
    // in.
    base::ReplaceSubstringsAfterOffset(&script, 0, "$REPORT",
                                       base::WideToUTF8(report_.value()));
    const base::FilePath path = temp_.GetPath().Append(L"script.txt");
    ASSERT_EQ(
        static_cast<int>(script.size()),
        base::WriteFile(path, script.data(), static_cast<int>(script.size())));
    ::SetEnvironmentVariableW(kScriptVariable, path.value().c_str());
  }

  // Settings of a silent installation into |install_folder_|; their status
  // is being read (it arrives once a loop runs).
  std::unique_ptr<Settings> MakeSettings(
      const std::wstring& switches = std::wstring(),
      bool autoupdate = false) {
    // Each command line stays in command_lines_ for the whole fixture, so it outlives the Settings
    // built from it.
    command_lines_.emplace_back(
        new base::CommandLine(base::CommandLine::NO_PROGRAM));
    base::CommandLine& command_line = *command_lines_.back();
    // Extra switches follow the fixed ones; the install folder is appended separately, so
    // InvalidInstallFolder must change install_folder_ before calling this.
    command_line.ParseFromString(L"installer.exe --silent --allusers=0 " +
                                 switches);
    command_line.AppendSwitchPath("installfolder", install_folder_);
    // |autoupdate| is passed through; StatisticsDecision uses it to test the
    // no-statistics-after-a-successful-autoupdate rule.
    return std::make_unique<Settings>(false, true, autoupdate, install_folder_,
                                      false, command_line);
  }

  static void WaitForStatus(Settings* settings) {
    // Running the loop until the status arrives makes Run see it as already known and post
    // BeginInstallation itself.
    while (settings->fetching_status())
      base::RunLoop().RunUntilIdle();
  }

  std::unique_ptr<TestController> MakeController() {
    auto controller = std::make_unique<TestController>();
    // Statistics go to the local server, where SentStats reads them back.
    controller->stats_for_testing()->SetAutoupdateUrlForTesting(
        base::WideToUTF8(server_.UrlWithHost("localhost", "/")));
    return controller;
  }

  std::map<std::string, std::string> ReadReport() {
    std::map<std::string, std::string> report;
    for (const std::string& line :
         base::SplitString(ReadAll(report_), "\n", base::TRIM_WHITESPACE,
                           base::SPLIT_WANT_NONEMPTY)) {
      // Splits at the first '=' only, so "command_line=a=b" gives the key "command_line" and the
      // value "a=b". Lines without '=' are skipped, and a repeated key keeps its last value.
      const size_t equals = line.find('=');
      if (equals != std::string::npos)
        report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
  }

  // The program the fake backend ran as.
  base::FilePath BackendProgram() {
    base::CommandLine backend(base::CommandLine::NO_PROGRAM);
    // With NO_PROGRAM and ParseFromString, the first token of the reported command line becomes
    // the program.
    backend.ParseFromString(base::UTF8ToWide(ReadReport()["command_line"]));
    return backend.GetProgram();
  }

  // The statistics documents the server received, oldest first.
  std::vector<std::unique_ptr<base::DictionaryValue>> SentStats() {
    return server_.SentStatistics();
  }

  base::AtExitManager exit_manager_;
  base::MessageLoop loop_;
  AutoupdateServerClient server_;
  base::ScopedTempDir temp_;
  base::FilePath own_program_;
  std::string fake_backend_;
  std::string package_;
  base::FilePath install_folder_;
  base::FilePath working_folder_;
  base::FilePath report_;
  int own_programs_ = 0;
  std::vector<std::unique_ptr<base::CommandLine>> command_lines_;
};

// The folder's status is known when the installation starts; the package is
// unpacked later and handed to the backend that waits for it.
TEST_F(SilentInstallerControllerTest, PackageReadyAfterTheStart) {
  // The program carries the package, so the fetcher gets it without a download and the backend
  // runs as this program.
  SetOwnProgram(package_);
  SetScript("report $REPORT\nsend unnamed\nwait package-ready\nsend success");
  std::unique_ptr<Settings> settings = MakeSettings();
  WaitForStatus(settings.get());
  std::unique_ptr<TestController> controller = MakeController();
  TestController* raw = controller.get();
  // Readiness is held until the backend's "send unnamed", so the installation has begun when it
  // arrives and HandleTrackingData runs from NotifyStatusChanged.
  controller->hold_package = true;
  controller->on_unnamed = [raw] { raw->ReleasePackage(); };
  EXPECT_TRUE(controller->Run(settings.get(), false, working_folder_));

  base::FilePath own_program;
  base::PathService::Get(base::FILE_EXE, &own_program);
  EXPECT_TRUE(base::FilePath::CompareEqualIgnoreCase(own_program.value(),
                                                     BackendProgram().value()));
  // The backend's wait ended because the runner signalled the package as ready.
  EXPECT_EQ("signalled", ReadReport()["waited_package-ready"]);
  const base::FilePath package_folder = controller->package_folder();
  EXPECT_EQ(working_folder_, package_folder.DirName());
  // Destroying the controller removes the unpacked folder.
  controller.reset();
  EXPECT_FALSE(base::PathExists(package_folder));
}

// The package is ready while the folder's status is still being read: it is
// handed on once the status arrived, and the backend is the package's own
// installer.
TEST_F(SilentInstallerControllerTest, PackageReadyWhileTheStatusIsRead) {
  SetOwnProgram(package_);
  SetScript("report $REPORT\nsend unnamed\nsend success");
  std::unique_ptr<Settings> settings = MakeSettings();
  std::unique_ptr<TestController> controller = MakeController();
  TestController* raw = controller.get();
  Settings* raw_settings = settings.get();
  const base::FilePath folder = temp_.GetPath().Append(L"Other");
  raw->hold_package = true;
  // The first status that arrives is dropped, so the installation cannot begin before the package
  // is reported.
  raw->hold_path_changes = true;
  raw->on_package_held = [raw, raw_settings, folder] {
    // Another folder's status is being read when the package is reported.
    raw_settings->SetInstallFolder(folder);
    EXPECT_TRUE(raw_settings->fetching_status());
    // Path changes are unheld before the release, so the new folder's status starts the
    // installation, and BeginInstallation then finds package_fetched_ set.
    raw->hold_path_changes = false;
    raw->ReleasePackage();
  };
  EXPECT_TRUE(controller->Run(settings.get(), false, working_folder_));
  // Unlike the previous test, the backend is the unpacked package's installer.exe, not the program
  // that carried it.
  EXPECT_TRUE(base::FilePath::CompareEqualIgnoreCase(
      controller->package_folder().Append(L"installer.exe").value(),
      BackendProgram().value()));
}

// Running inside an unpacked package, the package is complete: its
// installer is the backend.
TEST_F(SilentInstallerControllerTest, InsidePackage) {
  const base::FilePath package = temp_.GetPath().Append(L"package");
  ASSERT_TRUE(base::CreateDirectory(package));
  const base::FilePath installer = package.Append(L"installer.exe");
  ASSERT_EQ(static_cast<int>(fake_backend_.size()),
            base::WriteFile(installer, fake_backend_.data(),
                            static_cast<int>(fake_backend_.size())));
  // Run takes DIR_EXE as the package folder; the test expects it to be |package|, the folder of
  // this overridden program.
  ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, installer));
  SetScript("report $REPORT\nsend success");
  std::unique_ptr<Settings> settings = MakeSettings();
  std::unique_ptr<TestController> controller = MakeController();
  // The status is not awaited here, so the start comes through OnPathChanged.
  EXPECT_TRUE(controller->Run(settings.get(), true, working_folder_));
  EXPECT_EQ(package, controller->package_folder());
  EXPECT_TRUE(base::FilePath::CompareEqualIgnoreCase(installer.value(),
                                                     BackendProgram().value()));
  ASSERT_EQ(1u, SentStats().size());
  int success = -1;
  EXPECT_TRUE(SentStats()[0]->GetInteger("installation_success", &success));
  EXPECT_EQ(1, success);
}

// A failed fetch ends the run without a retry (a backend that waits for the
// package is interrupted), and the statistics say why.
TEST_F(SilentInstallerControllerTest, FetcherFailure) {
  SetOwnProgram(std::string());
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "status", "status": 500, "match": "/netinstaller/", "count": -1})"));
  SetScript("report $REPORT\nwait interrupted\nexit 1");
  std::unique_ptr<Settings> settings = MakeSettings();
  std::unique_ptr<TestController> controller = MakeController();
  // The run fails without any backend output being checked; exactly one statistics document is
  // sent, with the fetcher's reason and one entry in "fetches".
  EXPECT_FALSE(controller->Run(settings.get(), false, working_folder_));
  std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
  ASSERT_EQ(1u, stats.size());
  std::string reason;
  EXPECT_TRUE(stats[0]->GetString("failure_reason", &reason));
  EXPECT_EQ("Fetcher error", reason);
  int success = -1;
  EXPECT_TRUE(stats[0]->GetInteger("installation_success", &success));
  EXPECT_EQ(0, success);
  const base::ListValue* fetches = nullptr;
  ASSERT_TRUE(stats[0]->GetList("fetches", &fetches));
  EXPECT_EQ(1u, fetches->GetSize());
}

// Failures of the installation end the run with their detail as the reason.
TEST_F(SilentInstallerControllerTest, InstallerFailures) {
  const struct {
    const char* script;
    const char* reason;
  } kCases[] = {
      {"send error 37050 text detail-of-the-error\nexit 1",
       "detail-of-the-error"},
      {"exit 3", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    // The same folder and installer are reused by each case; creating an existing directory still
    // succeeds.
    const base::FilePath package = temp_.GetPath().Append(L"failing");
    ASSERT_TRUE(base::CreateDirectory(package));
    const base::FilePath installer = package.Append(L"installer.exe");
    base::WriteFile(installer, fake_backend_.data(),
                    static_cast<int>(fake_backend_.size()));
    ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, installer));
    SetScript(c.script);
    // Counted before the run, so each case checks for exactly one new document.
    const size_t sent = SentStats().size();
    std::unique_ptr<Settings> settings = MakeSettings();
    std::unique_ptr<TestController> controller = MakeController();
    // In the second case the backend only exits, which reaches OnInstallerTerminated(false)
    // without OnError, so no failure_reason is sent.
    EXPECT_FALSE(controller->Run(settings.get(), true, working_folder_));
    std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
    ASSERT_EQ(sent + 1, stats.size());
    std::string reason;
    EXPECT_EQ(c.reason != nullptr,
              stats.back()->GetString("failure_reason", &reason));
    if (c.reason) {
      EXPECT_EQ(c.reason, reason);
    }
  }
}

// Whether the statistics go out: not when they are off, not after a
// successful autoupdate.
TEST_F(SilentInstallerControllerTest, StatisticsDecision) {
  const base::FilePath package = temp_.GetPath().Append(L"package");
  ASSERT_TRUE(base::CreateDirectory(package));
  const base::FilePath installer = package.Append(L"installer.exe");
  base::WriteFile(installer, fake_backend_.data(),
                  static_cast<int>(fake_backend_.size()));
  ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, installer));
  const struct {
    const wchar_t* switches;
    bool autoupdate;
    const char* script;
    bool sent;
  } kCases[] = {
      {L"", false, "send success", true},
      {L"--enable-installer-stats=0", false, "send success", false},
      {L"--enable-installer-stats=0", false, "exit 1", false},
      {L"", true, "send success", false},
      {L"", true, "exit 1", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(base::WideToUTF8(c.switches) + " " + c.script +
                 (c.autoupdate ? " autoupdate" : ""));
    SetScript(c.script);
    // Each case checks whether exactly one document or none was added by its own run.
    const size_t sent = SentStats().size();
    std::unique_ptr<Settings> settings = MakeSettings(c.switches, c.autoupdate);
    std::unique_ptr<TestController> controller = MakeController();
    // The result is not checked; only whether statistics went out.
    controller->Run(settings.get(), true, working_folder_);
    EXPECT_EQ(sent + (c.sent ? 1 : 0), SentStats().size());
  }
}

// Another installation into the same folder holds its mutex: the run fails
// with 37052 and leaves no unpacked package behind.
TEST_F(SilentInstallerControllerTest, FolderTakenByARunningInstallation) {
  SetOwnProgram(package_);
  SetScript("report $REPORT\nsend success");
  // The mutex is held before Run, so the start fails and the backend never writes a report.
  std::unique_ptr<test::HeldMutex> holder(
      new test::HeldMutex(GetInstallerMutexName(install_folder_.value())));
  std::unique_ptr<Settings> settings = MakeSettings();
  std::unique_ptr<TestController> controller = MakeController();
  EXPECT_FALSE(controller->Run(settings.get(), false, working_folder_));
  holder.reset();
  std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
  ASSERT_EQ(1u, stats.size());
  std::string reason;
  EXPECT_TRUE(stats[0]->GetString("failure_reason", &reason));
  EXPECT_EQ("Could not acquire installer mutex", reason);
  EXPECT_FALSE(base::PathExists(report_));
  // Even after this failure, destroying the controller leaves nothing in the working folder.
  controller.reset();
  EXPECT_TRUE(base::IsDirectoryEmpty(working_folder_));
}

// An invalid install folder: the runner refuses the settings (37053).
TEST_F(SilentInstallerControllerTest, InvalidInstallFolder) {
  SetOwnProgram(package_);
  // Set before MakeSettings, which appends install_folder_ as the installfolder switch.
  install_folder_ = base::FilePath(L"relative\\folder");
  std::unique_ptr<Settings> settings = MakeSettings();
  std::unique_ptr<TestController> controller = MakeController();
  EXPECT_FALSE(controller->Run(settings.get(), false, working_folder_));
  std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
  ASSERT_EQ(1u, stats.size());
  std::string reason;
  EXPECT_TRUE(stats[0]->GetString("failure_reason", &reason));
  EXPECT_EQ("Attempting to start installation with invalid settings", reason);
  controller.reset();
  EXPECT_TRUE(base::IsDirectoryEmpty(working_folder_));
}

TEST_F(SilentInstallerControllerTest, RefusesUI) {
  TestController controller;
  int ui_runs = 0;
  int reply = -1;
  // The reply is posted, so a loop must run for it to arrive.
  base::RunLoop run_loop;
  controller.RunUICallbackAndPostReply(
      base::Bind([](int* runs, HWND) { return ++*runs; }, &ui_runs),
      base::Bind(
          [](int* out, base::RunLoop* loop, int result) {
            *out = result;
            loop->Quit();
          },
          &reply, &run_loop));
  run_loop.Run();
  // The UI callback never ran, and the reply carried 0.
  EXPECT_EQ(0, ui_runs);
  EXPECT_EQ(0, reply);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
