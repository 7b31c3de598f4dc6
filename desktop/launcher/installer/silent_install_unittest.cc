// The silent installation end to end: the test host with the installer
// library as "installer.exe" (the host variant that exits with 0 when
// RunInstaller succeeded), run with --silent, installs the demo browser
// package (its own payload, or downloaded from the local autoupdate server)
// through its backend processes, updates and uninstalls it; the machine and
// the statistics the server received are checked afterwards.

#include <objbase.h>
#include <shlwapi.h>
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/environment.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/path_service.h"
#include "base/process/launch.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/waitable_event.h"
#include "base/values.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/steps/test_installer_registry_keys.h"
#include "gtest/gtest.h"
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"
#include "test_fixtures/installer_packages/installer_builder.h"
#include "testing/build_tree_path.h"
#include "testing/child_process_job.h"
#include "testing/held_mutex.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {
namespace {

using test::AutoupdateServerClient;

const wchar_t kVersionFolder[] = L"38.0.2220.62";
const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kCompanyKey[] = L"Software\\Brivo Software";

// The backends and installers the tests start end with the program.
const testing::Environment* const kChildProcessJob =
    testing::AddGlobalTestEnvironment(new test::ChildProcessJob);

base::FilePath BuildFile(const std::string& path) {
  return base::test::WinePathFromBuildPath(path);
}

std::string ReadAll(const base::FilePath& path) {
  std::string contents;
  base::ReadFileToString(path, &contents);
  return contents;
}

// The names under |folder|, relative, sorted.
std::vector<std::string> ListTree(const base::FilePath& folder) {
  std::vector<std::string> names;
  base::FileEnumerator walk(
      folder, true,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath path = walk.Next(); !path.empty(); path = walk.Next()) {
    names.push_back(
        base::WideToUTF8(path.value().substr(folder.value().size() + 1)));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs |command_line| and waits until it and every process it started
// (backends, crash reporters, browsers) ended, at most two minutes; what
// still runs then is ended. Their output goes to |output| when given. Its
// exit code, or -1.
int RunAndWaitForAll(const base::string16& command_line,
                     HANDLE output = nullptr) {
  base::win::ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
  base::win::ScopedHandle port(
      ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.Get(), port.Get()};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job.IsValid() || !port.IsValid() ||
      !::SetInformationJobObject(job.Get(),
                                 JobObjectAssociateCompletionPortInformation,
                                 &association, sizeof(association)) ||
      !::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation,
                                 &limits, sizeof(limits))) {
    return -1;
  }
  base::LaunchOptions options;
  options.job_handle = job.Get();
  base::HandlesToInheritVector inherited;
  if (output) {
    options.stdout_handle = output;
    options.stderr_handle = output;
    inherited.push_back(output);
    options.handles_to_inherit = &inherited;
  }
  base::Process process = base::LaunchProcess(command_line, options);
  int exit_code = -1;
  if (!process.IsValid() || !process.WaitForExit(&exit_code))
    return -1;
  for (;;) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    if (!::GetQueuedCompletionStatus(port.Get(), &message, &key, &overlapped,
                                     120000)) {
      ADD_FAILURE() << "Installer processes still run after two minutes";
      ::TerminateJobObject(job.Get(), 1);
      return -1;
    }
    if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
      return exit_code;
  }
}

// Sets an environment variable of this process (and so of the processes it
// starts) for its lifetime.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const std::string& value)
      : name_(base::UTF8ToWide(name)) {
    ::SetEnvironmentVariableW(name_.c_str(), base::UTF8ToWide(value).c_str());
  }
  ~ScopedEnvironmentVariable() {
    ::SetEnvironmentVariableW(name_.c_str(), nullptr);
  }

 private:
  const base::string16 name_;
};

class SilentInstallTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    root_ = temp_.GetPath();
    install_folder_ = root_.Append(L"Brivo");
    installers_ = root_.Append(L"installers");
    ASSERT_TRUE(base::CreateDirectory(installers_));
    ASSERT_TRUE(
        base::CopyFile(BuildFile(INSTALLER_LIBRARY_PATH),
                       installers_.Append(L"dravmoor_installer_lib.dll")));
    ASSERT_TRUE(base::GetTempDir(&working_folder_));
    working_folder_ = working_folder_.Append(L"Brivo Installer");
    // The downloaded package is a test host too: it needs the library beside
    // it to answer the version probes.
    ASSERT_TRUE(base::CreateDirectory(working_folder_));
    ASSERT_TRUE(
        base::CopyFile(BuildFile(INSTALLER_LIBRARY_PATH),
                       working_folder_.Append(L"dravmoor_installer_lib.dll")));
    for (int key : {static_cast<int>(base::DIR_START_MENU),
                    static_cast<int>(base::DIR_USER_QUICK_LAUNCH),
                    static_cast<int>(base::DIR_COMMON_DESKTOP),
                    static_cast<int>(base::DIR_COMMON_START_MENU)}) {
      base::FilePath folder;
      ASSERT_TRUE(base::PathService::Get(key, &folder));
      snapshot_folders_.push_back(folder);
    }
    snapshot_folders_.push_back(root_.Append(L"Brivo"));
    // From a machine without an installation of the product: another test,
    // or an earlier run of the program in the same prefix, may have left
    // its shortcuts and keys.
    RemoveInstallation();
    // As on every Windows: a fresh Wine prefix has no user's uninstall key.
    ASSERT_TRUE(
        base::win::RegKey(HKEY_CURRENT_USER, kUninstallKey, KEY_WRITE).Valid());
  }

  void TearDown() override {
    // Nor does the test leave its own to the tests that follow (of other
    // entries too: they share the prefix's registry).
    RemoveInstallation();
    base::DeleteFile(working_folder_.Append(L"dravmoor_installer_lib.dll"),
                     false);
    ::CoUninitialize();
  }

  // "installer_<name>.exe": the test host whose autoupdate server is this
  // test's, with |payload| (a file of the build) appended.
  base::FilePath MakeInstaller(
      const std::string& name,
      const std::string& payload_file,
      const std::string& tracking_data = std::string()) {
    const base::FilePath path =
        installers_.AppendASCII("installer_" + name + ".exe");
    std::string payload = tracking_data;
    if (!payload_file.empty())
      payload = ReadAll(BuildFile(payload_file));
    EXPECT_TRUE(test::BuildInstaller(
        BuildFile(INSTALLER_HOST_PATH),
        base::WideToUTF8(server_.UrlWithHost("localhost", "/")), payload,
        path));
    return path;
  }

  // Runs |program| silently into the install folder; its exit code (0 when
  // RunInstaller succeeded). No desktop shortcut: the prefix's desktop is
  // the Linux user's home.
  int RunSilently(const base::FilePath& program) {
    return RunSilentlyInto(program, install_folder_);
  }
  int RunSilentlyInto(const base::FilePath& program,
                      const base::FilePath& install_folder) {
    base::CommandLine command_line(program);
    command_line.AppendSwitch("silent");
    command_line.AppendSwitchPath("installfolder", install_folder);
    command_line.AppendSwitchASCII("with-feature:installer-ui-stats", "on");
    command_line.AppendSwitchASCII("allusers", "0");
    command_line.AppendSwitchASCII("desktopshortcut", "0");
    return RunAndWaitForAll(command_line.GetCommandLineString());
  }

  // What the installed browser prints, started by the installation's
  // launcher; once the browser ended, its files are free again.
  std::string RunBrowser() {
    const base::FilePath path = root_.Append(L"browser_output.txt");
    {
      base::win::ScopedHandle output(::CreateFileW(
          path.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      EXPECT_TRUE(output.IsValid());
      const base::string16 launcher =
          L"\"" + install_folder_.Append(L"launcher.exe").value() + L"\"";
      EXPECT_NE(-1, RunAndWaitForAll(launcher, output.Get()));
    }
    return ReadAll(path);
  }

  // The uninstall entry's command (the launcher with /uninstall), silently
  // and without statistics; its exit code once every process ended.
  int UninstallSilently() {
    return RunAndWaitForAll(
        L"\"" + install_folder_.Append(L"launcher.exe").value() +
        L"\" /uninstall --silent --enable-installer-stats=0");
  }

  // What the backends wrote to the operation report: per role the number
  // of operations, under "<role> injected" whether the fault was hit, under
  // "<role> <kind>" the number of writes of each kind (copy, entry, commit,
  // progress, status, batch), under "<role> full" whether the full disk struck, and under
  // "<role> <kind> <n>" the writes of the kind made before STEP message n
  // (from 1).
  static std::map<std::string, int> ReadOperationReport(
      const base::FilePath& path) {
    static const char* const kColumns[] = {
        "",          " injected", " copy",  " entry", " commit",
        " progress", " status",   " batch", " full"};
    std::map<std::string, int> result;
    for (const std::string& line :
         base::SplitString(ReadAll(path), "\n", base::TRIM_WHITESPACE,
                           base::SPLIT_WANT_NONEMPTY)) {
      std::vector<std::string> words = base::SplitString(
          line, " ", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
      if (words.size() != 2 + std::size(kColumns))
        continue;
      for (size_t i = 0; i < std::size(kColumns); ++i) {
        int value = 0;
        if (base::StringToInt(words[i + 1], &value)) {
          int& kept = result[words[0] + kColumns[i]];
          kept = std::max(kept, value);
        }
      }
      const std::vector<std::string> steps = base::SplitString(
          words.back(), ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
      for (size_t step = 0; step < steps.size(); ++step) {
        const std::vector<std::string> writes = base::SplitString(
            steps[step], ".", base::TRIM_WHITESPACE, base::SPLIT_WANT_ALL);
        for (size_t kind = 0; kind < writes.size() && kind < kDiskWriteKinds;
             ++kind) {
          base::StringToInt(writes[kind],
                            &result[words[0] + kColumns[kind + 2] + " " +
                                    std::to_string(step + 1)]);
        }
      }
    }
    return result;
  }

  // The names of the installer processes' logs (in the working folder).
  std::set<base::FilePath> LogFiles() const {
    std::set<base::FilePath> logs;
    base::FileEnumerator files(working_folder_, false,
                               base::FileEnumerator::FILES, L"*.log");
    for (base::FilePath path = files.Next(); !path.empty(); path = files.Next())
      logs.insert(path);
    return logs;
  }

  // The logs that are not among |earlier|.
  std::string LogsSince(const std::set<base::FilePath>& earlier) const {
    std::string logs;
    for (const base::FilePath& path : LogFiles()) {
      if (!earlier.count(path))
        logs += "---- " + path.BaseName().AsUTF8Unsafe() + "\n" + ReadAll(path);
    }
    return logs;
  }

  // Takes an installation away by hand: its folder, shortcuts and keys.
  void RemoveInstallation() {
    base::DeleteFile(install_folder_, true);
    for (const base::FilePath& folder : snapshot_folders_) {
      base::FileEnumerator links(folder, false,
                                 base::FileEnumerator::FILES |
                                     base::FileEnumerator::DIRECTORIES,
                                 L"Brivo*");
      for (base::FilePath path = links.Next(); !path.empty();
           path = links.Next()) {
        base::DeleteFile(path, true);
      }
    }
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (const wchar_t* key : kInstallerOwnKeys)
        ::SHDeleteKeyW(hive, key);
      for (const wchar_t* key : kInstallerSharedKeys)
        ::SHDeleteKeyW(hive, key);
      ::SHDeleteKeyW(hive, (base::string16(kUninstallKey) +
                            L"\\Brivo 38.0.2220.62")
                               .c_str());
    }
    ::SHDeleteKeyW(HKEY_CURRENT_USER, kCompanyKey);
  }

  test::MachineSnapshot Snapshot() const {
    std::vector<test::RegistryRoot> keys;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      std::vector<test::RegistryRoot> roots = InstallerRegistryRoots(hive);
      keys.insert(keys.end(), roots.begin(), roots.end());
      keys.push_back({hive, kUninstallKey});
    }
    keys.push_back({HKEY_CURRENT_USER, kCompanyKey});
    return test::MachineSnapshot::Take(snapshot_folders_, keys);
  }

  // The statistics documents the server received, oldest first.
  std::vector<std::unique_ptr<base::DictionaryValue>> SentStats() {
    return server_.SentStatistics();
  }

  // What the last fetch of the last statistics says under |key|.
  std::string LastFetchString(const std::string& key) {
    std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
    const base::ListValue* fetches = nullptr;
    const base::DictionaryValue* fetch = nullptr;
    std::string value;
    if (!stats.empty() && stats.back()->GetList("fetches", &fetches) &&
        fetches->GetDictionary(fetches->GetSize() - 1, &fetch)) {
      fetch->GetString(key, &value);
    }
    return value;
  }

  std::vector<std::string> LoggedPaths() { return server_.LoggedPaths(); }

  // Nothing of a fetch stays in the working folder.
  void ExpectWorkingFolderClean() {
    for (const std::string& name : ListTree(working_folder_)) {
      EXPECT_TRUE(base::EndsWith(name, ".log", base::CompareCase::SENSITIVE) ||
                  name == "dravmoor_installer_lib.dll")
          << name;
    }
  }

  AutoupdateServerClient server_;
  base::ScopedTempDir temp_;
  base::FilePath root_;
  base::FilePath install_folder_;
  base::FilePath installers_;
  base::FilePath working_folder_;
  std::vector<base::FilePath> snapshot_folders_;
};

TEST_F(SilentInstallTest, InstallUpdateUninstall) {
  const base::FilePath v1 = MakeInstaller("v1", DEMO_PACKAGE_V1_PATH);
  ASSERT_EQ(0, RunSilently(v1));
  const base::FilePath version = install_folder_.Append(kVersionFolder);
  for (const wchar_t* file :
       {L"brivo.exe", L"brivo.dll", L"installer.exe",
        L"dravmoor_installer_lib.dll", L"resources\\en-US.pak"}) {
    EXPECT_TRUE(base::PathExists(version.Append(file))) << file;
  }
  EXPECT_TRUE(
      base::PathExists(install_folder_.Append(L"installation_status.xml")));
  const base::string16 uninstall_key =
      base::string16(kUninstallKey) + L"\\Brivo 38.0.2220.62";
  EXPECT_TRUE(
      base::win::RegKey(HKEY_CURRENT_USER, uninstall_key.c_str(), KEY_READ)
          .Valid());
  base::FilePath start_menu;
  ASSERT_TRUE(base::PathService::Get(base::DIR_START_MENU, &start_menu));
  EXPECT_TRUE(base::PathExists(start_menu.Append(L"Brivo.lnk")));
  EXPECT_NE(std::string::npos, RunBrowser().find("library v1"));
  ExpectWorkingFolderClean();

  std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
  ASSERT_EQ(1u, stats.size());
  int success = -1;
  EXPECT_TRUE(stats[0]->GetInteger("installation_success", &success));
  EXPECT_EQ(1, success);
  std::string text;
  EXPECT_TRUE(stats[0]->GetString("package_ready_time", &text));
  EXPECT_TRUE(stats[0]->GetString("installation_mode", &text));
  EXPECT_EQ("package_ready", LastFetchString("result"));

  // The update brings the new library and a resource.
  const base::FilePath v2 = MakeInstaller("v2", DEMO_PACKAGE_V2_PATH);
  ASSERT_EQ(0, RunSilently(v2));
  EXPECT_NE(std::string::npos, RunBrowser().find("library v2"));
  ASSERT_EQ(2u, SentStats().size());
  ExpectWorkingFolderClean();

  // The uninstall entry's command, silently.
  EXPECT_EQ(0, UninstallSilently());
  EXPECT_FALSE(
      base::win::RegKey(HKEY_CURRENT_USER, uninstall_key.c_str(), KEY_READ)
          .Valid());
  EXPECT_FALSE(base::PathExists(start_menu.Append(L"Brivo.lnk")));
  EXPECT_FALSE(base::PathExists(
      install_folder_.Append(L"38.0.2220.62_0").Append(L"brivo.exe")));
  EXPECT_EQ(2u, SentStats().size());
}

// The installer without a payload downloads the package from the autoupdate
// server (the download cut half-way and resumed), with partner content
// beside it: the partner file that arrives is installed, the one that never
// does is given up.
TEST_F(SilentInstallTest, DownloadedPackage) {
  const std::string partner = server_.token() + "_partner.dat";
  const base::FilePath served =
      BuildFile(AUTOUPDATE_SERVER_PACKAGES_DIR).AppendASCII(partner);
  ASSERT_EQ(7, base::WriteFile(served, "partner", 7));
  ASSERT_TRUE(server_.SetSettings(R"({"package": "e2e_package.exe",
      "reply": {"partner_content": [
        {"file": ")" + partner + R"(", "filename": "partner.dat"},
        {"file": "missing.dat", "filename": "missing.dat"}]}})"));
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "drop", "bytes": 300000, "match": "/packages/e2e"})"));
  const base::FilePath web =
      MakeInstaller("web", std::string(), "campaign=e2e");
  ASSERT_EQ(0, RunSilently(web));
  base::DeleteFile(served, false);

  EXPECT_NE(std::string::npos, RunBrowser().find("library v1"));
  const base::FilePath version = install_folder_.Append(kVersionFolder);
  EXPECT_EQ("partner", ReadAll(version.Append(L"partner.dat")));
  EXPECT_FALSE(base::PathExists(version.Append(L"missing.dat")));
  ExpectWorkingFolderClean();

  std::unique_ptr<base::ListValue> log = server_.Log();
  ASSERT_TRUE(log);
  std::vector<std::string> requests;
  for (size_t i = 0; i < log->GetSize(); ++i) {
    requests.push_back(
        AutoupdateServerClient::LogString(*log, i, "method") + " " +
        AutoupdateServerClient::LogString(*log, i, "path") + " " +
        AutoupdateServerClient::LogString(*log, i, "range"));
  }
  const std::vector<std::string> expected = {
      "POST /netinstaller/ ",
      "GET /packages/e2e_package.exe ",
      "GET /packages/e2e_package.exe bytes=300000-",
      "GET /packages/" + partner + " ",
      "GET /packages/missing.dat ",
      "GET /packages/missing.dat ",
      "GET /packages/missing.dat ",
      "GET /packages/missing.dat ",
  };
  ASSERT_LE(expected.size(), requests.size());
  EXPECT_EQ(expected,
            std::vector<std::string>(requests.begin(),
                                     requests.begin() + expected.size()));
  EXPECT_EQ("campaign=e2e", AutoupdateServerClient::LogString(*log, 0, "body"));

  std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
  ASSERT_EQ(1u, stats.size());
  std::string tracking;
  EXPECT_TRUE(stats[0]->GetString("tracking_data", &tracking));
  EXPECT_EQ("campaign=e2e", tracking);
  int retries = 0;
  EXPECT_TRUE(stats[0]->GetInteger("wininet_retries", &retries));
  EXPECT_EQ(1, retries);
  EXPECT_EQ("Stable", LastFetchString("stream"));
}

// The package's own installer fails, and the middle backend that started
// it reports only that it did not complete: the front end's log names the
// cause as well.
TEST_F(SilentInstallTest, FrontEndLogNamesThePackageInstallersCause) {
  const base::FilePath v1 = MakeInstaller("v1", DEMO_PACKAGE_V1_PATH);
  std::set<base::FilePath> earlier;
  base::FileEnumerator old_logs(working_folder_, false,
                                base::FileEnumerator::FILES, L"*.log");
  for (base::FilePath path = old_logs.Next(); !path.empty();
       path = old_logs.Next()) {
    earlier.insert(path);
  }
  {
    // The package's installer fails its first change, the install folder.
    ScopedEnvironmentVariable only_in("BRIVO_TEST_FAIL_OPERATION_IN",
                                      "package");
    ScopedEnvironmentVariable fail("BRIVO_TEST_FAIL_OPERATION", "1");
    EXPECT_EQ(1, RunSilently(v1));
  }
  // The front end's: the log of a run without --backend.
  std::string front_end_log;
  base::FileEnumerator logs(working_folder_, false,
                            base::FileEnumerator::FILES, L"*.log");
  for (base::FilePath path = logs.Next(); !path.empty(); path = logs.Next()) {
    const std::string log = ReadAll(path);
    const size_t command_line = log.find("Command line: ");
    if (!earlier.count(path) && command_line != std::string::npos &&
        log.substr(command_line, log.find('\n', command_line) - command_line)
                .find("--backend") == std::string::npos) {
      front_end_log = log;
    }
  }
  EXPECT_NE(std::string::npos,
            front_end_log.find(
                "Installer error 37054: Could not create installation folder"))
      << front_end_log;
}

// Each check of the downloaded package that fails, and download-URL
// replies that cannot be used, end the run before the machine changed, with
// the reason in the statistics and nothing left in the working folder.
TEST_F(SilentInstallTest, PackagesThatFailACheck) {
  const std::string uppercase = base::ToUpperASCII(test::Sha256Hex(
      ReadAll(BuildFile(AUTOUPDATE_SERVER_PACKAGES_DIR "/e2e_package.exe"))));
  auto served = [](const std::string& package, const std::string& reply) {
    return R"({"package": ")" + package + R"(", "reply": )" + reply + "}";
  };
  const struct {
    std::string settings;
    const char* reason;
  } kCases[] = {
      {served("e2e_package.exe",
              R"({"installer_checksum": ")" + std::string(64, 'a') + "\"}"),
       "Checksum incorrect for the downloaded package"},
      {served("e2e_package.exe",
              R"({"installer_checksum": ")" + uppercase + "\"}"),
       "Checksum incorrect for the downloaded package"},
      {served("e2e_package_unsigned.exe", "{}"),
       "Signature incorrect for the downloaded package"},
      {served("e2e_package_wrong_signer.exe", "{}"),
       "Signature incorrect for the downloaded package"},
      {served("e2e_package_older.exe", "{}"),
       "Downloaded package is older than the installer"},
      {served("e2e_package_beta.exe", "{}"),
       "Downloaded package is of a different stream than the installer"},
      {served("e2e_package_no_payload.exe", "{}"),
       "Could not find 7z payload in full package"},
      {served("e2e_package_corrupt.exe", "{}"), "Archive unpacking failed"},
      {R"({"reply_raw": "<html>not JSON</html>"})",
       "Failed parsing json reply"},
      {R"({"reply_raw": "{\"installer\": \"http://localhost/x.exe\"}"})",
       "Failed parsing json reply"},
  };
  const base::FilePath web = MakeInstaller("web", std::string());
  const test::MachineSnapshot before = Snapshot();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.settings);
    ASSERT_TRUE(server_.SetSettings(c.settings));
    const size_t sent = SentStats().size();
    EXPECT_EQ(1, RunSilently(web));
    EXPECT_EQ(c.reason, LastFetchString("failure_reason"));
    EXPECT_EQ(sent + 1, SentStats().size());
    EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
    ExpectWorkingFolderClean();
  }
}

// Install folders the installation cannot use: the run fails with a reason
// and the machine is as before.
TEST_F(SilentInstallTest, InstallFoldersThatCannotBeUsed) {
  const base::FilePath v1 = MakeInstaller("v1", DEMO_PACKAGE_V1_PATH);
  base::string16 missing_drive;
  const DWORD drives = ::GetLogicalDrives();
  for (wchar_t letter = L'Q'; letter <= L'Y' && missing_drive.empty();
       ++letter) {
    if (!(drives & (1u << (letter - L'A'))))
      missing_drive = base::string16(1, letter) + L":\\Brivo";
  }
  ASSERT_FALSE(missing_drive.empty());
  // Held by another installation of the same folder.
  std::unique_ptr<test::HeldMutex> holder(
      new test::HeldMutex(GetInstallerMutexName(install_folder_.value())));
  const struct {
    const char* name;
    base::FilePath folder;
    const char* reason;
  } kCases[] = {
      {"relative", base::FilePath(L"Brivo"),
       "Attempting to start installation with invalid settings"},
      {"taken by a running installation", install_folder_,
       "Could not acquire installer mutex"},
      {"missing drive", base::FilePath(missing_drive),
       "Attempting to start installation with invalid settings"},
      // R: is the read-only /sys (see CMakeLists.txt): no write access, even
      // for root.
      {"without write access", base::FilePath(L"R:\\Brivo"),
       "Could not obtain write permissions to installation folder"},
  };
  const test::MachineSnapshot before = Snapshot();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t sent = SentStats().size();
    EXPECT_EQ(1, RunSilentlyInto(v1, c.folder));
    std::vector<std::unique_ptr<base::DictionaryValue>> stats = SentStats();
    ASSERT_EQ(sent + 1, stats.size());
    std::string reason;
    EXPECT_TRUE(stats.back()->GetString("failure_reason", &reason));
    EXPECT_EQ(c.reason, reason);
    EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
    ExpectWorkingFolderClean();
  }
  holder.reset();
}

// The fault-injection table through the whole silent run: the backend
// processes learn from the environment which of their transaction
// operations fails (see environment_fault_injector.h), for every operation
// of both backends (the one that waits for the package and the package's
// own installer). A fault before the installation is committed fails the
// run (one it tolerates interrupts it at the next step) and leaves the
// machine as before. The successful-installation tasks after the commit
// (default browser, task, ...) tolerate theirs: the run succeeds with a
// working installation, which is then taken away by hand.
//
// The table is a run per operation, minutes long: each of kRollbackParts
// test entries runs every kRollbackParts-th case of it.
constexpr int kRollbackParts = 3;

class SilentInstallRollbackTest : public SilentInstallTest,
                                  public testing::WithParamInterface<int> {};

TEST_P(SilentInstallRollbackTest, RollbackAtEveryOperation) {
  const int part = GetParam();
  const base::FilePath v1 = MakeInstaller("v1", DEMO_PACKAGE_V1_PATH);
  // The backends append to the report: it has to exist.
  const base::FilePath report = root_.Append(L"operations.txt");
  ASSERT_EQ(0, base::WriteFile(report, "", 0));
  ScopedEnvironmentVariable report_variable(
      "BRIVO_TEST_OPERATION_REPORT", base::WideToUTF8(report.value()));
  // The cases take their installations away by hand.
  const test::MachineSnapshot before = Snapshot();

  // Counting: one installation, taken away by hand afterwards.
  std::map<std::string, int> operations;
  {
    ScopedEnvironmentVariable count("BRIVO_TEST_FAIL_OPERATION", "0");
    ASSERT_EQ(0, RunSilently(v1));
    operations = ReadOperationReport(report);
    RemoveInstallation();
    ASSERT_EQ("", test::DiffSnapshots(before, Snapshot()));
  }
  // Most of the work is the package's own installer's.
  ASSERT_GT(operations["package"], 0) << ReadAll(report);

  int rolled_back = 0;
  int tolerated = 0;
  int not_reached = 0;
  int package_cases = 0;
  int index = 0;
  for (const char* role : {"waiting", "package"}) {
    ScopedEnvironmentVariable only_in("BRIVO_TEST_FAIL_OPERATION_IN", role);
    for (int k = 1; k <= operations[role]; ++k) {
      if (index++ % kRollbackParts != part)
        continue;
      SCOPED_TRACE(std::string(role) + " operation " + std::to_string(k));
      if (std::string(role) == "package")
        ++package_cases;
      ScopedEnvironmentVariable fail("BRIVO_TEST_FAIL_OPERATION",
                                     std::to_string(k));
      ASSERT_EQ(0, base::WriteFile(report, "", 0));
      const int exit_code = RunSilently(v1);
      std::map<std::string, int> run = ReadOperationReport(report);
      if (!run[std::string(role) + " injected"]) {
        // Fewer operations than the first installation: some of its
        // registrations (the default browser's) are there already.
        ++not_reached;
        EXPECT_GT(k, run[role]);
        EXPECT_EQ(0, exit_code);
        RemoveInstallation();
      } else if (exit_code == 0) {
        ++tolerated;
        EXPECT_NE(std::string::npos, RunBrowser().find("library v1"));
        RemoveInstallation();
      } else {
        ++rolled_back;
        EXPECT_EQ(1, exit_code);
      }
      EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
      ExpectWorkingFolderClean();
    }
  }
  EXPECT_GT(rolled_back, package_cases / 2);
  std::cout << "Operations: " << operations["waiting"]
            << " in the backend that waits, " << operations["package"]
            << " in the package's; part " << part + 1 << " of "
            << kRollbackParts << ", " << rolled_back + tolerated + not_reached
            << " cases: " << rolled_back << " rolled back, " << tolerated
            << " tolerated after the installation was committed, "
            << not_reached << " not reached\n";
}

INSTANTIATE_TEST_SUITE_P(Parts,
                         SilentInstallRollbackTest,
                         testing::Range(0, kRollbackParts));

// The full-disk table through the whole silent run. Each write of a kind
// (a copy, an entry of the transaction record, the record's commit marker)
// of either backend is refused in turn, as a full disk refuses it
// (ERROR_DISK_FULL, part of it written; see environment_fault_injector.cc),
// in an install, an update and an uninstall: the run fails and its log
// names the cause, the machine is as before it (after a failed update or
// uninstall the installed version still starts), and the same action then
// completes. A recovery's progress (and its take-over of the record) is
// refused likewise in the run after one whose backend was killed half-way:
// that run fails naming the cause and leaves the record, and the run after
// it finishes the repair and the action, undoing nothing twice.
enum class Action { kInstall, kUpdate, kUninstall };

class SilentInstallFullDiskTest : public SilentInstallTest,
                                  public testing::WithParamInterface<Action> {
 protected:
  void SetUp() override {
    SilentInstallTest::SetUp();
    v1_ = MakeInstaller("v1", DEMO_PACKAGE_V1_PATH);
    v2_ = MakeInstaller("v2", DEMO_PACKAGE_V2_PATH);
    report_ = root_.Append(L"operations.txt");
    clean_ = Snapshot();
  }

  // The machine the action starts from: version 1 installed, unless the
  // action installs.
  void Prepare() {
    RemoveInstallation();
    if (GetParam() != Action::kInstall) {
      ASSERT_EQ(0, RunSilently(v1_));
    }
  }

  // Runs the action with the environment's |faults| ({name, value}); its
  // exit code, and in |report| what the backends reported.
  int RunAction(std::vector<std::pair<const char*, std::string>> faults,
                std::map<std::string, int>* report = nullptr) {
    EXPECT_EQ(0, base::WriteFile(report_, "", 0));
    faults.emplace_back("BRIVO_TEST_OPERATION_REPORT",
                        base::WideToUTF8(report_.value()));
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;
    for (const auto& fault : faults) {
      variables.push_back(std::make_unique<ScopedEnvironmentVariable>(
          fault.first, fault.second));
    }
    int exit_code = -1;
    switch (GetParam()) {
      case Action::kInstall:
        exit_code = RunSilently(v1_);
        break;
      case Action::kUpdate:
        exit_code = RunSilently(v2_);
        break;
      case Action::kUninstall:
        exit_code = UninstallSilently();
        break;
    }
    if (report)
      *report = ReadOperationReport(report_);
    return exit_code;
  }

  // The action's result: the version it installed starts, or nothing of the
  // installation is left (the clean-up batch file may leave the empty
  // folder: Wine's cmd cannot remove the folder it started in).
  void ExpectDone() {
    if (GetParam() == Action::kUninstall) {
      EXPECT_TRUE(!base::PathExists(install_folder_) ||
                  base::IsDirectoryEmpty(install_folder_));
      base::DeleteFile(install_folder_, false);
      // No file (shortcuts included) and no uninstall entry; the last
      // install path and the user's file types' lists stay.
      const std::string change = test::DiffSnapshots(clean_, Snapshot());
      EXPECT_EQ(std::string::npos, change.find(" sha256=")) << change;
      EXPECT_EQ(std::string::npos, change.find("Uninstall\\Brivo")) << change;
      return;
    }
    EXPECT_EQ("", LeftBehind());
    EXPECT_NE(std::string::npos,
              RunBrowser().find(GetParam() == Action::kUpdate ? "library v2"
                                                              : "library v1"));
  }

  // What runs left in the install folder besides the installation: files
  // set aside, transaction records.
  std::string LeftBehind() const {
    std::string left;
    for (const std::string& name : ListTree(install_folder_)) {
      if (name.find(".old") != std::string::npos ||
          name.find(".tx") != std::string::npos) {
        left += name + "\n";
      }
    }
    return left;
  }

  // A run that the disk failed: it names the cause, and the machine is as
  // |before| (the installed version, if any, still starts).
  void ExpectFailedAsBefore(int exit_code,
                            const std::string& logs,
                            const test::MachineSnapshot& before) {
    EXPECT_EQ(1, exit_code);
    EXPECT_NE(std::string::npos, logs.find("(error 112, the disk is full)"))
        << logs;
    EXPECT_EQ(std::string::npos, logs.find("Installation succeeded")) << logs;
    EXPECT_EQ("", test::DiffSnapshots(before, Snapshot()));
    if (GetParam() != Action::kInstall) {
      EXPECT_NE(std::string::npos, RunBrowser().find("library v1"));
    }
  }

  base::FilePath v1_;
  base::FilePath v2_;
  base::FilePath report_;
  test::MachineSnapshot clean_;
};

// The destination of the copy that the full disk refused, from the logs.
std::string RefusedCopy(const std::string& logs) {
  const std::string mark = "Test: the disk is full while copying ";
  const size_t start = logs.find(mark);
  if (start == std::string::npos)
    return std::string();
  const size_t end = logs.find('\n', start);
  return logs.substr(start + mark.size(), end - start - mark.size());
}

// Whether the run may go without the copy to |destination|: a shortcut, or
// the pref-default overrides.
bool IsOptionalCopy(const std::string& destination) {
  return base::EndsWith(destination, ".lnk", base::CompareCase::SENSITIVE) ||
         base::EndsWith(destination, "\\pref_default_overrides",
                        base::CompareCase::SENSITIVE);
}

// The writes of |kind| of |role| that the table refuses, from the counting
// run's |counts|: every copy, commit marker, status log and batch file, and
// the first entry of the record made in each step (and before the first).
std::vector<int> WritesToRefuse(const std::map<std::string, int>& counts,
                                const std::string& role,
                                const std::string& kind) {
  const auto count = [&counts](const std::string& key) {
    const auto it = counts.find(key);
    return it == counts.end() ? -1 : it->second;
  };
  const int total = count(role + " " + kind);
  std::vector<int> writes;
  if (kind != "entry") {
    for (int k = 1; k <= total; ++k)
      writes.push_back(k);
    return writes;
  }
  int step_start = 0;
  for (int step = 1;; ++step) {
    const int before_step = count(role + " entry " + std::to_string(step));
    const int step_end = before_step < 0 ? total : before_step;
    if (step_end > step_start)
      writes.push_back(step_start + 1);
    if (before_step < 0)
      return writes;
    step_start = step_end;
  }
}

TEST_P(SilentInstallFullDiskTest, EveryWriteRefused) {
  // Counting: the writes of each kind in each backend.
  Prepare();
  std::map<std::string, int> counts;
  ASSERT_EQ(0, RunAction({{"BRIVO_TEST_FULL_DISK", "copy:0"}}, &counts));
  ExpectDone();
  int failed = 0;
  int tolerated = 0;
  for (const char* role : {"waiting", "package"}) {
    for (const char* kind : {"copy", "entry", "commit", "status", "batch"}) {
      const std::vector<int> writes = WritesToRefuse(counts, role, kind);
      std::cout << role << " backend: " << counts[std::string(role) + " " + kind]
                << " writes of " << kind << ", " << writes.size()
                << " refused in turn\n";
      for (int k : writes) {
        SCOPED_TRACE(testing::Message()
                     << role << " backend, " << kind << " " << k);
        Prepare();
        const test::MachineSnapshot before = Snapshot();
        const std::set<base::FilePath> earlier_logs = LogFiles();
        std::map<std::string, int> report;
        const int exit_code = RunAction(
            {{"BRIVO_TEST_FULL_DISK", std::string(kind) + ":" +
                                          std::to_string(k)},
             {"BRIVO_TEST_FAIL_OPERATION_IN", role}},
            &report);
        EXPECT_EQ(1, report[std::string(role) + " full"]);
        const std::string logs = LogsSince(earlier_logs);
        if (exit_code == 0 && IsOptionalCopy(RefusedCopy(logs))) {
          // Its step goes on without it.
          ++tolerated;
          ExpectDone();
          continue;
        }
        ++failed;
        ExpectFailedAsBefore(exit_code, logs, before);
        EXPECT_EQ(0, RunAction({}));
        ExpectDone();
      }
    }
  }
  EXPECT_GT(failed, 0);
  std::cout << failed << " runs failed, " << tolerated
            << " went on without an optional copy\n";
}

// The package's backend killed after its step |kill_at|, then the progress
// of the repair refused at each of its writes. Not for a first install:
// there a repair that stops after undoing the last install path, the one
// thing that names the installation, leaves a record that no later run
// repairs.
using SilentInstallFullDiskRepairTest = SilentInstallFullDiskTest;

TEST_P(SilentInstallFullDiskRepairTest, RecoveryProgressRefused) {
  // Killed after the copies, with most of the run's changes made.
  const std::string kill_at = GetParam() == Action::kUninstall ? "3" : "8";
  const std::vector<std::pair<const char*, std::string>> kill = {
      {"BRIVO_TEST_KILL_AT_STEP", kill_at},
      {"BRIVO_TEST_FAIL_OPERATION_IN", "package"}};
  Prepare();
  EXPECT_NE(0, RunAction(kill));
  std::map<std::string, int> counts;
  ASSERT_EQ(0, RunAction({{"BRIVO_TEST_FULL_DISK", "progress:0"}}, &counts));
  ExpectDone();
  const char* const role =
      counts["waiting progress"] > 0 ? "waiting" : "package";
  const int writes = counts[std::string(role) + " progress"];
  std::cout << "The repair in the " << role << " backend: " << writes
            << " writes of its progress\n";
  ASSERT_GT(writes, 2);
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE(k);
    Prepare();
    EXPECT_NE(0, RunAction(kill));
    const std::set<base::FilePath> earlier_logs = LogFiles();
    std::map<std::string, int> report;
    EXPECT_EQ(1, RunAction({{"BRIVO_TEST_FULL_DISK",
                             "progress:" + std::to_string(k)},
                            {"BRIVO_TEST_FAIL_OPERATION_IN", role}},
                           &report));
    EXPECT_EQ(1, report[std::string(role) + " full"]);
    const std::string logs = LogsSince(earlier_logs);
    EXPECT_NE(std::string::npos, logs.find("(error 112, the disk is full)"))
        << logs;
    EXPECT_EQ(std::string::npos, logs.find("Installation succeeded")) << logs;
    EXPECT_NE(std::string::npos, LeftBehind().find(".tx"));
    EXPECT_EQ(0, RunAction({}));
    ExpectDone();
  }
}

INSTANTIATE_TEST_SUITE_P(Actions,
                         SilentInstallFullDiskTest,
                         testing::Values(Action::kInstall,
                                         Action::kUpdate,
                                         Action::kUninstall));
INSTANTIATE_TEST_SUITE_P(Actions,
                         SilentInstallFullDiskRepairTest,
                         testing::Values(Action::kUpdate, Action::kUninstall));

}  // namespace
}  // namespace installer
}  // namespace brivo
