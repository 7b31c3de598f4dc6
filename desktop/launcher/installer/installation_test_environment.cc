/*
 * Keeps installer tests on a known machine state. Init makes a unique temp tree with an Apps
 * folder, makes sure the Uninstall parent key exists in both hives while noting the ones it had to
 * make, and clears the installer's keys. FollowInstallerProcesses points the temp variables into
 * that tree and names a pid file. WaitForInstallerProcesses waits for the processes listed there.
 * Snapshot and Change diff the Apps folder and the installer's registry roots. Init must run
 * first, since it sets every path the other methods use, and the destructor undoes the environment
 * and registry changes.
 */
#include "desktop/launcher/installer/installation_test_environment.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/steps/test_installer_registry_keys.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {

namespace {

const wchar_t kUninstallParent[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kCompanyKey[] = L"Software\\Brivo Software";
// Two minutes per process, after which it is terminated.
const DWORD kProcessEndTimeoutMs = 120000;

}  // namespace

InstallationTestEnvironment::InstallationTestEnvironment() = default;

InstallationTestEnvironment::~InstallationTestEnvironment() {
  // An empty saved value is restored as unset, so a variable that held an empty string comes back
  // unset.
  for (const auto& saved : saved_variables_) {
    ::SetEnvironmentVariableW(
        saved.first.c_str(),
        saved.second.empty() ? nullptr : saved.second.c_str());
  }
  RemoveInstallerKeys();
  for (HKEY hive : made_uninstall_keys_) {
    // Starting at 1 means the key is deleted only when the query succeeds and reports it empty.
    DWORD subkeys = 1;
    DWORD values = 1;
    {
      base::win::RegKey key(hive, kUninstallParent, KEY_READ);
      if (!key.Valid() ||
          ::RegQueryInfoKeyW(key.Handle(), nullptr, nullptr, nullptr,
                             &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        continue;
      }
    }
    // Only an Uninstall parent that Init made and that is now empty goes. Entries others added
    // keep it.
    if (subkeys == 0 && values == 0)
      ::RegDeleteKeyW(hive, kUninstallParent);
  }
}

bool InstallationTestEnvironment::Init() {
  if (!temp_.CreateUniqueTempDir())
    return false;
  root_ = temp_.GetPath();
  apps_ = root_.Append(L"Apps");
  install_ = apps_.Append(L"Brivo");
  pid_file_ = root_.Append(L"pids.txt");
  // RegCreateKeyExW opens an existing key or makes a new one, and the disposition tells which.
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(hive, kUninstallParent, 0, nullptr, 0, KEY_READ,
                          nullptr, &key, &disposition) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    if (disposition == REG_CREATED_NEW_KEY)
      made_uninstall_keys_.push_back(hive);
  }
  // Clears keys left by earlier runs, so each snapshot starts without them.
  RemoveInstallerKeys();
  // Only Apps is made; install_ is left for the installer to create.
  return base::CreateDirectory(apps_);
}

bool InstallationTestEnvironment::FollowInstallerProcesses() {
  const base::FilePath tmp = root_.Append(L"tmp");
  if (!base::CreateDirectory(tmp))
    return false;
  // The folder InstallerLogs searches lies under this tmp.
  SetVariable(L"TMP", tmp.value().c_str());
  SetVariable(L"TEMP", tmp.value().c_str());
  SetVariable(L"BRIVO_TEST_HOST_PID_FILE", pid_file_.value().c_str());
  // Passing null unsets the gate variables, so a run does not pick up gates from the surrounding
  // environment.
  SetVariable(L"BRIVO_TEST_STEP_GATE", nullptr);
  SetVariable(L"BRIVO_TEST_STEP_GATE_EVENTS", nullptr);
  return true;
}

void InstallationTestEnvironment::SetVariable(const wchar_t* name,
                                              const wchar_t* value) {
  // Only the value before the first change is saved, so the destructor restores what the test
  // started with. An unset variable is saved as empty.
  if (!saved_variables_.count(name)) {
    wchar_t old[MAX_PATH] = {};
    ::GetEnvironmentVariableW(name, old, MAX_PATH);
    saved_variables_[name] = old;
  }
  ::SetEnvironmentVariableW(name, value);
}

// Recursive deletes in both hives. They run before a test and again at the end.
void InstallationTestEnvironment::RemoveInstallerKeys() const {
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    for (const wchar_t* key : kInstallerOwnKeys)
      ::SHDeleteKeyW(hive, key);
    for (const wchar_t* key : kInstallerSharedKeys)
      ::SHDeleteKeyW(hive, key);
    ::SHDeleteKeyW(
        hive,
        (base::string16(kUninstallParent) + L"\\Brivo 38.0.2220.62").c_str());
    ::SHDeleteKeyW(hive, kCompanyKey);
  }
}

// The Uninstall parent and company key are added to the installer's roots, so entries written
// there also show up in a diff.
brivo::test::MachineSnapshot InstallationTestEnvironment::Snapshot() const {
  std::vector<brivo::test::RegistryRoot> keys;
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    std::vector<brivo::test::RegistryRoot> roots =
        InstallerRegistryRoots(hive);
    keys.insert(keys.end(), roots.begin(), roots.end());
    keys.push_back({hive, kUninstallParent});
    keys.push_back({hive, kCompanyKey});
  }
  return brivo::test::MachineSnapshot::Take({apps_}, keys);
}

std::string InstallationTestEnvironment::Change(
    const brivo::test::MachineSnapshot& before) const {
  return brivo::test::DiffSnapshots(before, Snapshot());
}

void InstallationTestEnvironment::WaitForInstallerProcesses() {
  for (const base::Process& process : InstallerProcesses(
           SYNCHRONIZE | PROCESS_TERMINATE |
           PROCESS_QUERY_LIMITED_INFORMATION)) {
    if (::WaitForSingleObject(process.Handle(), kProcessEndTimeoutMs) !=
        WAIT_OBJECT_0) {
      ADD_FAILURE() << "Installer process " << process.Pid()
                    << " did not end";
      // Not left to hold the installation or the test's output.
      ::TerminateProcess(process.Handle(), 1);
    }
  }
  // Removed so a later run starts with no stale pids.
  base::DeleteFile(pid_file_, false);
}

std::vector<base::Process> InstallationTestEnvironment::InstallerProcesses(
    DWORD access) const {
  std::vector<base::Process> processes;
  std::string text;
  base::ReadFileToString(pid_file_, &text);
  // A missing pid file leaves |text| empty, giving no processes. A malformed line is skipped.
  for (const std::string& line : base::SplitString(
           text, "\n", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    const std::vector<std::string> fields = base::SplitString(
        line, " ", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
    unsigned pid = 0;
    uint64_t noted_start = 0;
    if (fields.size() != 2 || !base::StringToUint(fields[0], &pid) ||
        !base::StringToUint64(fields[1], &noted_start)) {
      continue;
    }
    // The creation time noted beside each pid must equal the process's own, read as a 64-bit
    // FILETIME value. This keeps a reused pid from matching another process.
    base::Process process(::OpenProcess(access, FALSE, pid));
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (process.IsValid() &&
        ::GetProcessTimes(process.Handle(), &created, &exited, &kernel,
                          &user) &&
        (static_cast<uint64_t>(created.dwHighDateTime) << 32 |
         created.dwLowDateTime) == noted_start) {
      processes.push_back(std::move(process));
    }
  }
  return processes;
}

std::string InstallationTestEnvironment::InstallerLogs() const {
  std::string logs;
  // Non-recursive: only the .log files directly in that folder, each headed by "---- " and its
  // name.
  base::FileEnumerator files(root_.Append(L"tmp\\Brivo Installer"), false,
                             base::FileEnumerator::FILES, L"*.log");
  for (base::FilePath path = files.Next(); !path.empty(); path = files.Next()) {
    std::string text;
    base::ReadFileToString(path, &text);
    logs += "---- " + base::UTF16ToUTF8(path.BaseName().value()) + "\n" + text;
  }
  return logs;
}

}  // namespace installer
}  // namespace brivo
