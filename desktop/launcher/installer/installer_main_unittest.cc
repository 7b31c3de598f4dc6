/*
 * Tests the installer entry helpers: product-derived names, log file creation, install-folder
 * recovery from the command line, package detection, the help text, working-folder selection and
 * the process launch lock. Most file tests work inside a ScopedTempDir so that what they create is
 * removed afterward. A fixed exploded time lets the expected log names be built with
 * GetLogFileName itself. The small-drive test skips itself when no such drive is mounted.
 */
#include "desktop/launcher/installer/installer_main.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "desktop/launcher/installer/installer_help.h"
#include "desktop/launcher/installer/installer_log_file.h"
#include "desktop/launcher/installer/process_launch_lock.h"
#include "desktop/launcher/installer/working_folder.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"
#include "testing/small_drive.h"

namespace brivo {
namespace installer {
namespace {

// 2016-08-29 08:17:44.
base::Time::Exploded LogTime() {
  // Zero-initialised so that fields the name does not use, such as milliseconds and day of week,
  // have defined values.
  base::Time::Exploded time = {};
  time.year = 2016;
  time.month = 8;
  time.day_of_month = 29;
  time.hour = 8;
  time.minute = 17;
  time.second = 44;
  return time;
}

TEST(InstallerMainTest, NamesFromTheProduct) {
  EXPECT_EQ("Brivo installer starting - version ",
            FormatWithProductName("%s installer starting - version ", false));
  // Both occurrences are replaced, and both are lower-cased.
  EXPECT_EQ("brivo and brivo", FormatWithProductName("%s and %s", true));
  EXPECT_EQ(L"Brivo Installer", GetInstallerFolderName());

  const base::Time::Exploded time = LogTime();
  EXPECT_EQ(L"brivo_installer_20160829081744.log", GetLogFileName(time));
  // Sequence 0 is the default and adds nothing; sequence 2 adds "_2".
  EXPECT_EQ(L"brivo_installer_20160829081744_2.log", GetLogFileName(time, 2));

  base::FilePath temp;
  ASSERT_TRUE(base::PathService::Get(base::DIR_TEMP, &temp));
  // Creates a real log file under the temporary folder. Only its folder and name prefix are
  // checked, because the rest comes from the clock.
  const base::FilePath log = GetLogFilePath();
  EXPECT_EQ(temp.Append(L"Brivo Installer"), log.DirName());
  EXPECT_TRUE(base::DirectoryExists(log.DirName()));
  EXPECT_TRUE(base::StartsWith(log.BaseName().value(), L"brivo_installer_",
                               base::CompareCase::SENSITIVE));
}

// Processes started within one second (the front end and its backends)
// each get a new file of their own; no log that is there is opened or
// deleted.
TEST(InstallerMainTest, EachProcessItsOwnLogFile) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::Time::Exploded time = LogTime();
  const base::FilePath first = dir.GetPath().Append(GetLogFileName(time));
  ASSERT_EQ(4, base::WriteFile(first, "mine", 4));
  // Names 0 and 2 are taken beforehand. The first call skips 0 and creates 1. The second finds 0,
  // 1 and 2 in use and creates 3. The third creates 4.
  const base::FilePath taken = dir.GetPath().Append(GetLogFileName(time, 2));
  ASSERT_EQ(5, base::WriteFile(taken, "yours", 5));
  std::vector<base::FilePath> created;
  for (int i = 0; i < 3; ++i)
    created.push_back(CreateLogFile(dir.GetPath(), time));
  EXPECT_EQ((std::vector<base::FilePath>{
                dir.GetPath().Append(GetLogFileName(time, 1)),
                dir.GetPath().Append(GetLogFileName(time, 3)),
                dir.GetPath().Append(GetLogFileName(time, 4))}),
            created);
  for (const base::FilePath& path : created) {
    int64_t size = -1;
    // A size of zero shows each file was newly created rather than an existing one reopened.
    EXPECT_TRUE(base::GetFileSize(path, &size) && size == 0) << path.value();
  }
  std::string text;
  EXPECT_TRUE(base::ReadFileToString(first, &text));
  EXPECT_EQ("mine", text);
  EXPECT_TRUE(base::ReadFileToString(taken, &text));
  EXPECT_EQ("yours", text);
  // A missing folder gives a path-not-found error rather than a name clash, so the search stops at
  // once with an empty path.
  EXPECT_TRUE(CreateLogFile(dir.GetPath().Append(L"missing"), time).empty());
}

TEST(InstallerMainTest, RecoverInstallFolderFromCommandLine) {
  const struct {
    const wchar_t* command_line;
    const wchar_t* folder;
  } kCases[] = {
      {L"installer.exe --autoupdate --installfolder= C:\\Brivo", L"C:\\Brivo"},
      {L"installer.exe --installfolder= \"C:\\Program Files\\Brivo\"",
       L"C:\\Program Files\\Brivo"},
      {L"installer.exe --installfolder= Brivo", L""},
      {L"installer.exe --installfolder=", L""},
      {L"installer.exe C:\\a relative", L""},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.command_line);
    // NO_PROGRAM starts empty. ParseFromString then treats the first token as the program, so argv
    // holds it as well.
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    command_line.ParseFromString(test_case.command_line);
    EXPECT_EQ(test_case.folder,
              RecoverInstallFolderFromCommandLine(command_line).value());
  }
}

TEST(InstallerMainTest, InsidePackage) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath folder = dir.GetPath();
  const base::FilePath installer = folder.Append(L"installer.exe");
  // Each condition is added in turn, and the result becomes true only when all three hold. A
  // directory named files_list also counts.
  EXPECT_FALSE(IsInsidePackage(folder, installer));
  ASSERT_EQ(0, base::WriteFile(folder.Append(L"brivo.exe"), "", 0));
  EXPECT_FALSE(IsInsidePackage(folder, installer));
  ASSERT_TRUE(base::CreateDirectory(folder.Append(L"files_list")));
  EXPECT_TRUE(IsInsidePackage(folder, installer));
  // The name check is case-sensitive, so "Installer.exe" fails just as another name does.
  EXPECT_FALSE(IsInsidePackage(folder, folder.Append(L"Installer.exe")));
  EXPECT_FALSE(IsInsidePackage(folder, folder.Append(L"setup.exe")));
}

TEST(InstallerMainTest, HelpText) {
  base::AtExitManager exit_manager;
  size_t count = 0;
  const HelpEntry* table = GetHelpTable(&count);
  // The count and the first and last names pin the table's size and order.
  ASSERT_EQ(16u, count);
  EXPECT_STREQ("silent", table[0].name);
  EXPECT_STREQ("launchbrowser", table[15].name);

  const std::string text = GetHelpText();
  // The text must begin with the product header and the first entry; the loop below then checks
  // later fragments anywhere in the text.
  EXPECT_EQ(0u, text.find("Brivo Installer 38.0.2220.62 Stable\n\n"
                          "The following command line parameters affect the "
                          "behavior of the installer:\n  silent\n    Run the "
                          "installer fully unattended."))
      << text;
  for (const char* expected :
       {"  language=LANGUAGE\n    Install Brivo in the specified "
        "language.This language will also be used during installation.\n"
        "    Default value: The Operating system UI language.\n  "
        "installfolder=FOLDER\n    Install Brivo in the specified folder.\n"
        "  allusers=[0|1]\n",
        "    Default value: True for Brivo Stable.\n",
        "\nLanguages available for the language option:\nen, de, fr\n",
        "\nFeatures available through command-line switches:\n"
        "\t--with-feature:installer-experiment-test [Enabled by default: "
        "false]\n"}) {
    EXPECT_NE(std::string::npos, text.find(expected)) << expected;
  }
}

class WorkingFolderTest : public testing::Test {
 protected:
  // Each test gets its own fresh temporary directory to use as a candidate parent.
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }

  base::ScopedTempDir dir_;
};

// A small program that starts and ends at once.
base::FilePath SmallProgram() {
  return base::test::WinePathFromBuildPath(SMALL_PROGRAM_PATH);
}

TEST_F(WorkingFolderTest, AFolderWhereTheProgramRuns) {
  const base::FilePath executable = SmallProgram();
  base::FilePath folder;
  // TryWorkingFolder creates the folder under the candidate parent, and it keeps the folder only
  // when the copied program could run there.
  ASSERT_TRUE(TryWorkingFolder(L"Brivo Installer", executable, dir_.GetPath(),
                               &folder));
  EXPECT_EQ(dir_.GetPath().Append(L"Brivo Installer"), folder);
  EXPECT_TRUE(base::DirectoryExists(folder));
  // The test copy is gone again.
  EXPECT_FALSE(base::PathExists(folder.Append(executable.BaseName())));

  // Without an executable there is no test run.
  ASSERT_TRUE(TryWorkingFolder(L"Other", base::FilePath(), dir_.GetPath(),
                               &folder));
  EXPECT_EQ(dir_.GetPath().Append(L"Other"), folder);
}

// A drive too full for the test copy: the copy cut short leaves nothing
// behind, so that the drive keeps its space (for the log) and the folder
// goes again.
TEST_F(WorkingFolderTest, ACopyThatFillsTheDriveLeavesNothing) {
  const base::FilePath drive = test::SmallDriveRoot();
  // Mounting the small drive needs administrator rights, so without one the test is skipped rather
  // than failed.
  if (drive.empty())
    GTEST_SKIP() << "No small drive: mounting one needs the administrator";
  const base::FilePath program = dir_.GetPath().Append(L"large.exe");
  // Twice the drive's size guarantees that the copy cannot fit.
  const std::string content(
      static_cast<size_t>(2 * test::SmallDriveSize()), 'x');
  ASSERT_EQ(static_cast<int>(content.size()),
            base::WriteFile(program, content.data(),
                            static_cast<int>(content.size())));
  base::FilePath folder;
  EXPECT_FALSE(TryWorkingFolder(L"Brivo Installer", program, drive, &folder));
  EXPECT_FALSE(base::PathExists(drive.Append(L"Brivo Installer")));
}

TEST_F(WorkingFolderTest, AFolderWhereTheProgramCannotRunIsRemoved) {
  // Not a program: it copies but does not start.
  const base::FilePath not_a_program = dir_.GetPath().Append(L"text.exe");
  ASSERT_EQ(4, base::WriteFile(not_a_program, "text", 4));
  base::FilePath folder;
  // A file that copies but cannot start makes the candidate fail, and its folder is removed.
  EXPECT_FALSE(TryWorkingFolder(L"Brivo Installer", not_a_program,
                                dir_.GetPath(), &folder));
  EXPECT_FALSE(base::PathExists(dir_.GetPath().Append(L"Brivo Installer")));
  // A missing program never runs either.
  EXPECT_FALSE(TryWorkingFolder(L"Brivo Installer",
                                dir_.GetPath().Append(L"missing.exe"),
                                dir_.GetPath(), &folder));
  // A candidate below a file cannot be made.
  EXPECT_FALSE(TryWorkingFolder(L"Brivo Installer", base::FilePath(),
                                not_a_program, &folder));

  // The first candidate (the temporary folder) takes the program.
  const base::FilePath executable = SmallProgram();
  base::FilePath temp;
  ASSERT_TRUE(base::PathService::Get(base::DIR_TEMP, &temp));
  // The temporary folder is the first candidate. The RemoveDirectoryW check below succeeds only if
  // the test copy of the program was already deleted, leaving the folder empty.
  ASSERT_TRUE(ChooseWorkingFolder(L"Brivo Working Folder Test", executable,
                                  &folder));
  EXPECT_EQ(temp.Append(L"Brivo Working Folder Test"), folder);
  EXPECT_TRUE(::RemoveDirectoryW(folder.value().c_str()));
}

TEST(ProcessLaunchLockTest, OneLockForEveryThread) {
  base::AtExitManager exit_manager;
  // Eight threads fetch the lock at the same time; every one must see the same address as the main
  // thread.
  std::vector<base::Lock*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &GetProcessLaunchLock(); });
  for (std::thread& thread : threads)
    thread.join();
  for (base::Lock* lock : seen)
    EXPECT_EQ(&GetProcessLaunchLock(), lock);
  // Taking and releasing the lock shows that the shared instance can actually be used.
  base::AutoLock hold(GetProcessLaunchLock());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
