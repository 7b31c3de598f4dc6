// Test helper for tests that install: a temporary folder with an install
// folder "Apps\Brivo", the registry keys that installations write, the
// user's and the machine's (removed before and after), and the installer
// processes the test causes: their logs go to the folder's "tmp", their ids
// to a file, so that the test can wait for every one of them.
//
//   InstallationTestEnvironment environment;
//   ASSERT_TRUE(environment.Init());
//   environment.FollowInstallerProcesses();
//   const MachineSnapshot before = environment.Snapshot();
//   ... run an installer ...
//   environment.WaitForInstallerProcesses();
//   EXPECT_EQ("", environment.Change(before));

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_TEST_ENVIRONMENT_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_TEST_ENVIRONMENT_H_

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/scoped_temp_dir.h"
#include "base/process/process.h"
#include "testing/machine_snapshot.h"

namespace brivo {
namespace installer {

class InstallationTestEnvironment {
 public:
  InstallationTestEnvironment();
  InstallationTestEnvironment(const InstallationTestEnvironment&) = delete;
  InstallationTestEnvironment& operator=(const InstallationTestEnvironment&) =
      delete;
  // Puts the environment variables back and removes the keys, and the
  // uninstall keys that Init() made once they are empty.
  ~InstallationTestEnvironment();

  // Makes the folders and removes the keys. False when it could not.
  // Makes the uninstall keys where they are missing, as on a machine with
  // any program installed: every test starts from the same machine, whatever
  // ran before it in the prefix. The destructor removes them once empty.
  bool Init();

  // The installer processes started from now on write their logs under
  // root()\tmp (TMP, TEMP) and their ids to a file (the installer host's
  // BRIVO_TEST_HOST_PID_FILE); no step gate holds them.
  bool FollowInstallerProcesses();
  // Sets an environment variable until the destructor.
  void SetVariable(const wchar_t* name, const wchar_t* value);

  void RemoveInstallerKeys() const;

  // The install folders' parent and the keys installations touch.
  brivo::test::MachineSnapshot Snapshot() const;
  // What changed since |before|; empty when nothing did.
  std::string Change(const brivo::test::MachineSnapshot& before) const;

  // Waits (at most 120 s each, else a test failure, and the process is
  // ended) for the installer processes noted since the last call.
  void WaitForInstallerProcesses();
  // The installer processes noted since then that still run, opened with
  // |access| (SYNCHRONIZE and PROCESS_QUERY_LIMITED_INFORMATION at least):
  // a process that took the id of one that ended is not among them.
  std::vector<base::Process> InstallerProcesses(DWORD access) const;
  // The installer processes' logs, each after a line with its name.
  std::string InstallerLogs() const;

  const base::FilePath& root() const { return root_; }
  const base::FilePath& apps() const { return apps_; }
  const base::FilePath& install() const { return install_; }
  const base::FilePath& pid_file() const { return pid_file_; }

 private:
  base::ScopedTempDir temp_;
  base::FilePath root_;
  base::FilePath apps_;
  base::FilePath install_;
  base::FilePath pid_file_;
  std::map<std::wstring, std::wstring> saved_variables_;
  std::vector<HKEY> made_uninstall_keys_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLATION_TEST_ENVIRONMENT_H_
