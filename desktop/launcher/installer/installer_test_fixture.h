// Test helper of the engine's tests: a fixture that installs, updates and
// uninstalls generated packages under the test's folder and the user's
// registry, with fakes for the user's rights and the taskbar, and compares
// snapshots of the machine.

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_TEST_FIXTURE_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_TEST_FIXTURE_H_

#include "desktop/launcher/installer/installer.h"

#include <objbase.h>
#include <sddl.h>
#include <shlwapi.h>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"
#include "base/win/shortcut.h"
#include "desktop/launcher/installer/installer_privileges.h"
#include "desktop/launcher/installer/service/fake_task_service.h"
#include "desktop/launcher/installer/service/task_scheduler.h"
#include "desktop/launcher/installer/service/task_scheduler_v1.h"
#include "desktop/launcher/installer/service/task_scheduler_v2.h"
#include "desktop/launcher/installer/service/windows_shell.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "desktop/launcher/installer/service/install_status.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/steps/shortcut_steps.h"
#include "desktop/launcher/installer/steps/taskbar_pinner.h"
#include "desktop/launcher/installer/steps/test_installer_registry_keys.h"
#include "base/features/feature_list.h"
#include "base/win/scoped_comptr.h"
#include "desktop/product/feature_table.h"
#include "desktop/product/product_info.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {


const wchar_t kUninstallParent[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kCompanyKey[] = L"Software\\Brivo Software";
const wchar_t kInterruptedEventName[] =
    L"BrivoInstaller/InstallationInterrupted";
const wchar_t kPackageReadyEventName[] = L"BrivoInstaller/PackageReady";
// The product's name of every installation's autoupdate task.
const wchar_t kAutoupdateTaskPrefix[] = L"Brivo scheduled Autoupdate ";

// The switches of a per-user installation with every shortcut and the pin.
const wchar_t kPerUser[] =
    L"--allusers=0 --setdefaultbrowser=0 --launchbrivo=0 --desktopshortcut=1 "
    L"--startmenushortcut=1 --quicklaunchshortcut=1 --pintotaskbar=1";

// The DACL of an open key as SDDL text; empty on failure.
inline base::string16 GetDacl(HKEY key) {
  DWORD size = 0;
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::string buffer(size, '\0');
  base::string16 text;
  wchar_t* sddl = nullptr;
  if (size &&
      ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, &buffer[0], &size) ==
          ERROR_SUCCESS &&
      ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          &buffer[0], SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
          nullptr)) {
    text = sddl;
    ::LocalFree(sddl);
  }
  return text;
}

inline void WriteText(const base::FilePath& path, const std::string& text) {
  ASSERT_TRUE(base::CreateDirectory(path.DirName()));
  ASSERT_EQ(static_cast<int>(text.size()),
            base::WriteFile(path, text.data(), static_cast<int>(text.size())));
}

inline std::string ReadText(const base::FilePath& path) {
  std::string text;
  base::ReadFileToString(path, &text);
  return text;
}

// Pins by copying the shortcut into the pins folder, as the shell's verb
// does, and writes down each request.
class FakeTaskbarPinner : public TaskbarPinner {
 public:
  FakeTaskbarPinner(const base::FilePath& pins, std::vector<std::string>* calls)
      : pins_(pins), calls_(calls) {}

  bool CanPin() override { return true; }
  bool Pin(const base::FilePath& shortcut) override {
    calls_->push_back("pin " + base::UTF16ToUTF8(shortcut.BaseName().value()));
    return base::CopyFile(shortcut, pins_.Append(shortcut.BaseName()));
  }
  bool Unpin(const base::FilePath& shortcut) override {
    calls_->push_back("unpin " +
                      base::UTF16ToUTF8(shortcut.BaseName().value()));
    return base::DeleteFile(shortcut, false);
  }

 private:
  const base::FilePath pins_;
  std::vector<std::string>* calls_;
};

// Fixed answers about the user's rights.
struct Rights {
  bool elevated_admin = true;
  bool linked_admin = true;
  bool folder_access = true;
  bool can_grant = true;
  bool can_elevate = true;
};

// Starts what the installer would start elevated: (program, parameters,
// process). False: the start failed.
using ElevatedStart = std::function<bool(const base::FilePath&,
                                         const base::string16&,
                                         base::win::ScopedHandle*)>;

// Answers from |*rights|, read at each question: an elevated process may
// change them.
class FakePrivileges : public InstallerPrivileges {
 public:
  explicit FakePrivileges(const Rights* rights,
                          ElevatedStart start = ElevatedStart())
      : rights_(*rights), start_(std::move(start)) {}

  bool CanElevate() override { return rights_.can_elevate; }
  bool StartElevated(const base::FilePath& program,
                     const base::string16& parameters,
                     base::win::ScopedHandle* process,
                     DWORD* error) override {
    *error = ERROR_CANCELLED;
    return start_ && start_(program, parameters, process);
  }

  bool IsElevatedAdmin() override { return rights_.elevated_admin; }
  bool IsAdminThroughLinkedToken() override { return rights_.linked_admin; }
  bool HasFolderAccess(const base::FilePath& folder) override {
    return rights_.folder_access;
  }
  bool GrantFolderAccess(const base::FilePath& folder,
                         DWORD access,
                         bool discard_old,
                         SavedPermissions* saved) override {
    return rights_.can_grant;
  }

 private:
  const Rights& rights_;
  const ElevatedStart start_;
};

// The Windows version the steps see, and the default-application calls
// they make, written down.
class FakeWindowsShell : public WindowsShell {
 public:
  FakeWindowsShell(base::win::Version version, std::vector<std::string>* calls)
      : version_(version), calls_(calls) {}

  base::win::Version GetVersion() override { return version_; }
  bool QueryAppIsDefault(const base::string16& query,
                         ASSOCIATIONTYPE type,
                         const base::string16& app_name) override {
    return false;
  }
  bool SetAppAsDefault(const base::string16& app_name,
                       const base::string16& query,
                       ASSOCIATIONTYPE type) override {
    calls_->push_back("SetAppAsDefault " + base::UTF16ToUTF8(app_name) + " " +
                      base::UTF16ToUTF8(query));
    return true;
  }
  bool OpenDefaultAppsSettings() override { return false; }
  bool ShowOpenWithDialog(const base::string16& name) override {
    calls_->push_back("ShowOpenWithDialog " + base::UTF16ToUTF8(name));
    return true;
  }
  void NotifyAssociationsChanged() override {
    calls_->push_back("NotifyAssociationsChanged");
  }

 private:
  const base::win::Version version_;
  std::vector<std::string>* calls_;
};

// Records the calls and ends the run loop with the run.
class RunObserver : public RecordingInstallerObserver {
 public:
  void OnSuccess() override {
    RecordingInstallerObserver::OnSuccess();
    loop_.Quit();
  }
  void OnInstallerTerminated(bool success) override {
    RecordingInstallerObserver::OnInstallerTerminated(success);
    loop_.Quit();
  }
  void Wait() { loop_.Run(); }

  // The calls, a run of equal calls shortened to "OnStep x7".
  std::string Summary() const {
    std::string summary;
    const std::vector<std::string>& all = calls();
    for (size_t i = 0; i < all.size();) {
      size_t end = i + 1;
      while (end < all.size() && all[end] == all[i])
        ++end;
      summary += (summary.empty() ? "" : " ") + all[i];
      if (end - i > 1)
        summary += " x" + std::to_string(end - i);
      i = end;
    }
    return summary;
  }

 private:
  base::RunLoop loop_;
};

// Ends a run loop when the settings' status arrived.
struct StatusObserver : public SettingsObserver {
  void OnSettingsChanged() override {}
  void OnLanguageChanged() override {}
  void OnPathChanged() override { loop.Quit(); }

  base::RunLoop loop;
};

// Sets the interrupted event at the |at|-th step report, or once the fault
// injector has made an operation fail. With a fault injector, also at the
// last step report: a fault still to come then (an uninstall's last files)
// is followed by the run's last check for an interruption.
class Interrupter : public InstallerObserver {
 public:
  Interrupter(HANDLE event, int at) : event_(event), at_(at) {}
  void set_injector(internal::ScopedOperationFaultInjector* injector) {
    injector_ = injector;
  }

  void OnStep() override {
    ++steps_;
    if (steps_ == at_ ||
        (injector_ && (injector_->injected() || steps_ == total_steps_))) {
      ::SetEvent(event_);
    }
  }
  void OnUnnamedNotification() override {}
  void OnStartingNewMainProcess(bool value) override {}
  void OnReturnedToPreviousMainProcess() override {}
  void OnTotalSteps(int total_steps) override { total_steps_ = total_steps; }
  void OnError(int code,
               const base::string16& user_text,
               const std::string& detail) override {}
  void OnSuccess() override {}
  void OnInstallerTerminated(bool success) override {}

 private:
  HANDLE event_;
  int at_;
  int steps_ = 0;
  int total_steps_ = 0;
  internal::ScopedOperationFaultInjector* injector_ = nullptr;
};

class InstallerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    root_ = temp_dir_.GetPath();
    apps_ = root_.Append(L"Apps");
    install_ = apps_.Append(L"Brivo");
    pins_ = root_.Append(L"Pins");
    const struct {
      int key;
      const wchar_t* name;
    } kFolders[] = {
        {base::DIR_USER_DESKTOP, L"Desktop"},
        {base::DIR_START_MENU, L"Programs"},
        {base::DIR_USER_QUICK_LAUNCH, L"Quick Launch"},
        {base::DIR_COMMON_DESKTOP, L"Common Desktop"},
        {base::DIR_COMMON_START_MENU, L"Common Programs"},
        {base::DIR_TASKBAR_PINS, L"Pins"},
        {base::DIR_EXE, L"package0"},
        {base::DIR_APP_DATA, L"AppData\\Roaming"},
        {base::DIR_LOCAL_APP_DATA, L"AppData\\Local"},
    };
    for (const auto& folder : kFolders) {
      base::FilePath original;
      ASSERT_TRUE(base::PathService::Get(folder.key, &original));
      overridden_.push_back({folder.key, original});
      const base::FilePath path = root_.Append(folder.name);
      ASSERT_TRUE(base::CreateDirectory(path));
      ASSERT_TRUE(base::PathService::Override(folder.key, path));
      if (folder.key != base::DIR_TASKBAR_PINS && folder.key != base::DIR_EXE &&
          folder.key != base::DIR_APP_DATA &&
          folder.key != base::DIR_LOCAL_APP_DATA) {
        shortcut_folders_.push_back(path);
      }
    }
    FeatureFlagTable::Get().RegisterInstallerFeatures(
        base::FeatureList::GetInstance());
    // Task Scheduler 2.0 refuses: the real 1.0 form keeps the tasks, which
    // the snapshots show. UseFakeTaskService switches to the 2.0 fake.
    refusing_task_store_.set_connect_result(E_ACCESSDENIED);
    task_scheduler_seam_.reset(new internal::ScopedTaskSchedulerFactoryForTesting(
        [this](bool version2) -> std::unique_ptr<TaskScheduler> {
          if (refuse_all_task_services_) {
            return std::make_unique<TaskSchedulerV2>(
                refusing_task_store_.MakeFactory());
          }
          if (version2) {
            return std::make_unique<TaskSchedulerV2>(
                use_fake_task_service_ ? task_store_.MakeFactory()
                                       : refusing_task_store_.MakeFactory());
          }
          return std::make_unique<TaskSchedulerV1>();
        }));
    DeleteAutoupdateTasks();
    interrupted_event_ = CreateNamedEvent(kInterruptedEventName);
    ASSERT_TRUE(interrupted_event_);
    RemoveInstallerKeys();
    // As on every Windows: a fresh Wine prefix has no user's uninstall key.
    ASSERT_TRUE(
        base::win::RegKey(HKEY_CURRENT_USER, kUninstallParent, KEY_WRITE)
            .Valid());
  }

  void TearDown() override {
    DeleteAutoupdateTasks();
    task_scheduler_seam_.reset();
    RemoveInstallerKeys();
    for (const auto& folder : overridden_)
      base::PathService::Override(folder.first, folder.second);
    ::CloseHandle(interrupted_event_);
    ::CoUninitialize();
  }

  HANDLE CreateNamedEvent(const wchar_t* name) {
    return ::CreateEventW(
        nullptr, TRUE, FALSE,
        GetKernelObjectName(install_.value(), name, true).c_str());
  }

  // Deletes what the installer writes to the registry of the user (and,
  // for all-users installations, of the machine).
  void RemoveInstallerKeys() {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (const wchar_t* key : kInstallerOwnKeys)
        ::SHDeleteKeyW(hive, key);
      for (const wchar_t* key : kInstallerSharedKeys)
        ::SHDeleteKeyW(hive, key);
      for (const wchar_t* suffix : {L"", L"1", L"2"}) {
        ::SHDeleteKeyW(hive, (base::string16(kUninstallParent) +
                              L"\\Brivo 38.0.2220.62" + suffix)
                                 .c_str());
      }
    }
    ::SHDeleteKeyW(HKEY_CURRENT_USER, kCompanyKey);
  }

  // Writes a package: "files_list" with |files|, "root_files_list" with
  // |root_files|, those files and the launcher, each holding its name and
  // |tag|.
  void WritePackage(const std::string& tag,
                    const std::vector<std::string>& files = {
                        "brivo.exe", "brivo.dll", "resources\\en-US.pak"},
                    const std::vector<std::string>& root_files = {
                        "brivo_proxy.exe"}) {
    // A new folder each time: the shell may still read the master shortcut
    // of the last run in the old one.
    package_ = root_.Append(L"package" + base::IntToString16(++packages_));
    ASSERT_TRUE(base::CreateDirectory(package_));
    ASSERT_TRUE(base::PathService::Override(base::DIR_EXE, package_));
    std::string files_list;
    for (const std::string& file : files) {
      files_list += file + "\r\n";
      WriteContent(package_.AppendASCII(file), file + " " + tag);
    }
    WriteText(package_.Append(L"files_list"), files_list);
    std::string root_list;
    for (const std::string& file : root_files) {
      root_list += file + "\r\n";
      WriteContent(package_.AppendASCII(file), file + " " + tag);
    }
    WriteText(package_.Append(L"root_files_list"), root_list);
    WriteContent(package_.Append(L"launcher.exe"), "launcher.exe " + tag);
  }

  // A file whose content the descriptions below show instead of its hash.
  void WriteContent(const base::FilePath& path, const std::string& content) {
    WriteText(path, content);
    known_contents_[test::Sha256Hex(content)] = content;
  }

  std::unique_ptr<Settings> MakeSettings(const base::string16& switches,
                                         bool uninstall) {
    command_line_.reset(new base::CommandLine(base::CommandLine::NO_PROGRAM));
    command_line_->ParseFromString(L"installer.exe --installfolder=\"" +
                                   install_.value() + L"\" " + switches);
    std::unique_ptr<Settings> settings(new Settings(
        uninstall, command_line_->HasSwitch("silent"),
        command_line_->HasSwitch("autoupdate"), install_,
        command_line_->HasSwitch("replacemorvaninstallation"),
        *command_line_));
    WaitForStatus(settings.get());
    if (uninstall) {
      settings->SetInstallFolder(install_);
      WaitForStatus(settings.get());
    }
    return settings;
  }

  // Runs until the settings have the status of their folder.
  static void WaitForStatus(Settings* settings) {
    if (!settings->fetching_status())
      return;
    StatusObserver observer;
    settings->AddObserver(&observer);
    observer.loop.Run();
    settings->RemoveObserver(&observer);
  }

  // Runs the installer with |switches| until the run ends and returns the
  // summary of the observer calls.
  std::string RunInstaller(const base::string16& switches,
                           bool uninstall = false,
                           InstallerObserver* extra_observer = nullptr) {
    std::unique_ptr<Settings> settings = MakeSettings(switches, uninstall);
    Installer installer(*command_line_);
    installer.SetPrivilegesForTesting(
        std::make_unique<FakePrivileges>(&rights_, elevated_start_));
    installer.SetTaskbarPinnerForTesting(
        std::make_unique<FakeTaskbarPinner>(pins_, &pin_calls_));
    if (windows_version_ != base::win::VERSION_PRE_XP) {
      installer.SetWindowsShellForTesting(
          std::make_unique<FakeWindowsShell>(windows_version_, &shell_calls_));
    }
    RunObserver observer;
    installer.AddObserver(&observer);
    if (extra_observer)
      installer.AddObserver(extra_observer);
    installer.Run(settings.get());
    observer.Wait();
    return observer.Summary();
  }

  // Removes every trace of installations from the test's folders and the
  // registry.
  void CleanMachine() {
    ASSERT_TRUE(base::DeleteFile(apps_, true));
    std::vector<base::FilePath> folders = shortcut_folders_;
    folders.push_back(pins_);
    for (const base::FilePath& folder : folders) {
      ASSERT_TRUE(base::DeleteFile(folder, true));
      ASSERT_TRUE(base::CreateDirectory(folder));
    }
    RemoveInstallerKeys();
    DeleteAutoupdateTasks();
    pin_calls_.clear();
  }

  // Deletes the installations' autoupdate tasks of the 1.0 form.
  void DeleteAutoupdateTasks() {
    base::win::ScopedComPtr<ITaskScheduler> scheduler;
    base::win::ScopedComPtr<IEnumWorkItems> items;
    if (FAILED(scheduler.CreateInstance(CLSID_CTaskScheduler)) ||
        FAILED(scheduler->Enum(items.Receive()))) {
      return;
    }
    std::vector<base::string16> names;
    LPWSTR* found = nullptr;
    ULONG fetched = 0;
    while (SUCCEEDED(items->Next(1, &found, &fetched)) && fetched == 1) {
      base::string16 name(found[0]);
      ::CoTaskMemFree(found[0]);
      ::CoTaskMemFree(found);
      if (name.compare(0, wcslen(kAutoupdateTaskPrefix),
                       kAutoupdateTaskPrefix) == 0) {
        names.push_back(name.substr(0, name.rfind(L".job")));
      }
    }
    for (const base::string16& name : names)
      scheduler->Delete(name.c_str());
  }

  void UseFakeTaskService() { use_fake_task_service_ = true; }

  // The files of an earlier version in |subfolder|, whose log an earlier
  // upgrade kept in "old_status".
  void WriteEarlierVersion(const base::string16& subfolder) {
    InstallStatus earlier;
    earlier.path = install_.value();
    earlier.subfolder = subfolder;
    earlier.version = base::UTF16ToUTF8(subfolder);
    for (const char* file : {"brivo.exe", "resources\\en-US.pak"}) {
      earlier.files.push_back(base::FilePath(base::ASCIIToUTF16(file)));
      WriteContent(install_.Append(subfolder).AppendASCII(file),
                   std::string(file) + " v0");
    }
    ASSERT_TRUE(base::CreateDirectory(install_.Append(L"old_status")));
    ASSERT_TRUE(InstallLog::Save(
        earlier,
        install_.Append(L"old_status\\installation_status.xml.100").value()));
  }

  struct RollbackCases {
    size_t operations = 0;
    // The fault failed the run.
    size_t failed = 0;
    // The run went on past the fault and was interrupted.
    size_t interrupted = 0;
  };

  // Runs |prepare| and an installer run with |switches| once to count its
  // operations, then once for every operation k with operation k failing,
  // interrupting the run after a fault it tolerates. Every run must leave
  // the machine as |prepare| made it.
  RollbackCases ProveRollback(const std::function<void()>& prepare,
                              const base::string16& switches,
                              bool uninstall) {
    RollbackCases cases;
    prepare();
    {
      internal::ScopedOperationFaultInjector counter(0);
      EXPECT_NE(std::string::npos,
                RunInstaller(switches, uninstall).find("OnSuccess"));
      cases.operations = counter.executed();
    }
    for (size_t k = 1; k <= cases.operations; ++k) {
      SCOPED_TRACE("operation " + std::to_string(k));
      prepare();
      const test::MachineSnapshot before = Snapshot();
      Interrupter interrupter(interrupted_event_, -1);
      std::string summary;
      {
        internal::ScopedOperationFaultInjector injector(k);
        interrupter.set_injector(&injector);
        summary = RunInstaller(switches, uninstall, &interrupter);
        EXPECT_TRUE(injector.injected());
      }
      ::ResetEvent(interrupted_event_);
      EXPECT_TRUE(base::EndsWith(summary, "OnInstallerTerminated(false)",
                                 base::CompareCase::SENSITIVE))
          << summary;
      if (summary.find("OnError") != std::string::npos)
        ++cases.failed;
      else
        ++cases.interrupted;
      EXPECT_EQ("", DescribeChange(before));
    }
    return cases;
  }

  // The files, shortcuts and registry keys that installations touch.
  test::MachineSnapshot Snapshot() const {
    std::vector<base::FilePath> folders = shortcut_folders_;
    folders.push_back(apps_);
    std::vector<test::RegistryRoot> keys;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      std::vector<test::RegistryRoot> roots = InstallerRegistryRoots(hive);
      keys.insert(keys.end(), roots.begin(), roots.end());
      keys.push_back({hive, kUninstallParent});
    }
    keys.push_back({HKEY_CURRENT_USER, kCompanyKey});
    test::MachineSnapshot snapshot = test::MachineSnapshot::Take(folders, keys);
    snapshot.AddScheduledTasks(kAutoupdateTaskPrefix);
    return snapshot;
  }

  // A difference of snapshots with the test's folder as "{root}", known
  // file contents in place of their hashes, other hashes and times masked.
  std::string Describe(const std::string& diff) const {
    std::string text = diff;
    base::ReplaceSubstringsAfterOffset(&text, 0,
                                       base::UTF16ToUTF8(root_.value()),
                                       "{root}");
    std::string described;
    std::smatch match;
    const std::regex hash("sha256=([0-9a-f]{64})");
    std::string rest = text;
    while (std::regex_search(rest, match, hash)) {
      described += match.prefix().str();
      auto known = known_contents_.find(match[1].str());
      described += known != known_contents_.end()
                       ? "'" + known->second + "'"
                       : std::string("sha256=*");
      rest = match.suffix().str();
    }
    described += rest;
    described = std::regex_replace(
        described, std::regex("Autoupdate [0-9]+"), "Autoupdate <app id>");
    return std::regex_replace(described,
                              std::regex("installation_status\\.xml\\.[0-9]+"),
                              "installation_status.xml.<time>");
  }

  std::string DescribeChange(const test::MachineSnapshot& before) const {
    return Describe(test::DiffSnapshots(before, Snapshot()));
  }

  // Expected text from testdata.
  static std::string Expected(const char* name) {
    return ReadText(
        base::test::WinePathFromBuildPath(ENGINE_TESTDATA_DIR).AppendASCII(name));
  }

  base::AtExitManager exit_manager_;
  base::MessageLoop message_loop_;
  base::ScopedTempDir temp_dir_;
  base::FilePath root_;
  base::FilePath package_;
  int packages_ = 0;
  base::FilePath apps_;
  base::FilePath install_;
  base::FilePath pins_;
  std::vector<base::FilePath> shortcut_folders_;
  std::vector<std::pair<int, base::FilePath>> overridden_;
  HANDLE interrupted_event_ = nullptr;
  // A file a case holds open during a run.
  base::win::ScopedHandle locked_;
  std::unique_ptr<base::CommandLine> command_line_;
  Rights rights_;
  // What the fake privileges start for "runas".
  ElevatedStart elevated_start_;
  // The Windows version the steps see; the system's when VERSION_PRE_XP.
  base::win::Version windows_version_ = base::win::VERSION_PRE_XP;
  std::vector<std::string> shell_calls_;
  std::vector<std::string> pin_calls_;
  std::map<std::string, std::string> known_contents_;
  FakeTaskStore task_store_;
  FakeTaskStore refusing_task_store_;
  bool use_fake_task_service_ = false;
  // Neither form of the task scheduler connects.
  bool refuse_all_task_services_ = false;
  std::unique_ptr<internal::ScopedTaskSchedulerFactoryForTesting>
      task_scheduler_seam_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_TEST_FIXTURE_H_
