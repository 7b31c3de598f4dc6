/*
 * Tests LaunchProcess and GetAppOutput by starting a helper child program, told by a verb such as
 * print-args, print-cwd, exit or set-event what to do, and checking what it writes or leaves
 * behind. Most LaunchProcessTest cases send the child's standard output through an OutputPipe
 * passed in a handle list, so they also exercise list-based inheritance. InheritanceTest instead
 * checks whether the child can signal an event through a handle value it receives on its command
 * line. Process snapshots taken before and after show that failed launches leave no child running.
 */
#include "base/process/launch.h"

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/process/kill.h"
#include "base/process/process_test_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Running copies of the child program started by this process.
int CountRunningChildren() {
  // Returns -1 when no snapshot can be taken; callers comparing counts must rule that out, as
  // FailedJobAssignmentLeavesNoChild does with ASSERT_LE.
  win::ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid())
    return -1;
  // dwSize must be set before Process32FirstW; the brace form sets that first member and zeroes
  // the rest.
  PROCESSENTRY32W entry = {sizeof(entry)};
  int count = 0;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    // Counts only direct children of this process with that executable name, compared
    // case-insensitively, so copies started from the temp folder count too.
    if (entry.th32ParentProcessID == ::GetCurrentProcessId() &&
        _wcsicmp(entry.szExeFile, L"process_child.exe") == 0) {
      ++count;
    }
  }
  return count;
}

// An inheritable pipe: the child writes, the test reads.
class OutputPipe {
 public:
  OutputPipe() {
    // bInheritHandle TRUE makes both ends inheritable; the read end is then cleared so that only
    // the write end can reach a child.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (::CreatePipe(&read_end, &write_end, &attributes, 0)) {
      read_.Set(read_end);
      write_.Set(write_end);
      ::SetHandleInformation(read_.Get(), HANDLE_FLAG_INHERIT, 0);
    }
  }

  HANDLE write_end() const { return write_.Get(); }

  // Everything the child writes until it closes its end.
  std::string ReadAll() {
    // The test's own write end must be closed first; while it stays open, the pipe never loses its
    // last writer and ReadFile keeps waiting after the child exits.
    write_.Close();
    std::string output;
    char buffer[256];
    DWORD bytes_read = 0;
    while (::ReadFile(read_.Get(), buffer, sizeof(buffer), &bytes_read,
                      nullptr) &&
           bytes_read > 0) {
      output.append(buffer, bytes_read);
    }
    return output;
  }

 private:
  win::ScopedHandle read_;
  win::ScopedHandle write_;
};

class LaunchProcessTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  // Starts |command_line| with its standard output on a pipe passed through
  // the handle list (with |extra_handles| beside it), and returns what the
  // child wrote. |process| gets the child.
  std::string LaunchAndRead(const string16& command_line,
                            LaunchOptions options,
                            Process* process,
                            std::vector<HANDLE> extra_handles = {}) {
    // A fresh pipe per call; its write end joins the list because with a handle list only listed
    // handles reach the child, standard output included.
    OutputPipe pipe;
    HandlesToInheritVector handles = extra_handles;
    handles.push_back(pipe.write_end());
    // Points at the local vector, which outlives the LaunchProcess call that reads it.
    options.handles_to_inherit = &handles;
    options.stdout_handle = pipe.write_end();
    *process = LaunchProcess(command_line, options);
    // A sentinel string makes a failed launch show up as a mismatch in the caller's EXPECT_EQ.
    if (!process->IsValid())
      return "<launch failed>";
    // Reads before waiting, so a child writing more than the pipe buffer holds is never left
    // blocked while the test waits for it.
    std::string output = pipe.ReadAll();
    process->WaitForExit(nullptr);
    return output;
  }

  std::string LaunchAndRead(const CommandLine& command_line,
                            const LaunchOptions& options,
                            Process* process) {
    return LaunchAndRead(command_line.GetCommandLineString(), options,
                         process);
  }

  std::string LaunchAndRead(const CommandLine& command_line,
                            const LaunchOptions& options) {
    Process process;
    return LaunchAndRead(command_line, options, &process);
  }

  ScopedTempDir temp_dir_;
};

// Each argument is printed back one per line; the set covers a spaced program path, spaces,
// embedded quotes, trailing and doubled backslashes, a tab, an empty argument, an unexpanded
// %PATH% and escaped non-ASCII bytes. The same command line then goes through GetAppOutput, which
// inherits all inheritable handles instead of using a list.
TEST_F(LaunchProcessTest, ArgumentsWithSpacesAndQuotesArriveWhole) {
  // The program itself lies in a folder whose name has a space.
  const FilePath folder = temp_dir_.GetPath().Append(L"child dir");
  ASSERT_TRUE(CreateDirectory(folder));
  const FilePath program = folder.Append(L"process_child.exe");
  ASSERT_TRUE(CopyFile(test::ProcessChildPath(), program));

  const std::vector<std::string> args = {
      "plain",          "with space",   "say \"hi\"",
      "trailing\\",     "back\\\\slash", "tab\there",
      "",               "%PATH%",       "\xC3\xBC" "ber \xE2\x98\x83",
      "\"",             "a\\\"b",
  };
  CommandLine command_line(program);
  command_line.AppendArg("print-args");
  std::string expected;
  for (const std::string& arg : args) {
    command_line.AppendArg(arg);
    expected += arg + "\n";
  }

  EXPECT_EQ(expected, LaunchAndRead(command_line, LaunchOptions()));

  std::string output;
  EXPECT_TRUE(GetAppOutput(command_line, &output));
  EXPECT_EQ(expected, output);
}

// The raw string skips CommandLine quoting: the child's own parsing joins a"b c" into the single
// argument ab c, so two lines come back, ab c and d.
TEST_F(LaunchProcessTest, StringCommandLineIsPassedAsIs) {
  const string16 command_line =
      L"\"" + test::ProcessChildPath().value() + L"\" print-args a\"b c\" d";
  Process process;
  EXPECT_EQ("ab c\nd\n",
            LaunchAndRead(command_line, LaunchOptions(), &process));
}

// Empty, blank, missing-program and folder command lines, and a current directory that does not
// exist, must each give an invalid Process and start no child.
TEST_F(LaunchProcessTest, FailedStartGivesAnInvalidProcess) {
  const int children = CountRunningChildren();
  const string16 kCommandLines[] = {
      L"",
      L"   ",
      L"\"" + temp_dir_.GetPath().Append(L"missing.exe").value() + L"\"",
      L"\"" + temp_dir_.GetPath().value() + L"\"",  // A folder.
  };
  for (const string16& command_line : kCommandLines) {
    SCOPED_TRACE(UTF16ToUTF8(command_line));
    EXPECT_FALSE(LaunchProcess(command_line, LaunchOptions()).IsValid());
  }
  LaunchOptions options;
  options.current_directory =
      temp_dir_.GetPath().Append(L"no such folder").value();
  EXPECT_FALSE(
      LaunchProcess(test::ChildCommandLine("exit", {"0"}), options).IsValid());
  EXPECT_EQ(children, CountRunningChildren());
}

// With wait set the child has already ended when LaunchProcess returns, so a zero time-out wait
// succeeds; exit code 5 is neither 0 nor a kill code, so it maps to crashed.
TEST_F(LaunchProcessTest, WaitReturnsAfterTheChildEnded) {
  LaunchOptions options;
  options.wait = true;
  Process process =
      LaunchProcess(test::ChildCommandLine("exit", {"5"}), options);
  ASSERT_TRUE(process.IsValid());
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.Handle(), 0));
  int exit_code = 0;
  EXPECT_EQ(TERMINATION_STATUS_PROCESS_CRASHED,
            GetTerminationStatus(process.Handle(), &exit_code));
  EXPECT_EQ(5, exit_code);
}

TEST_F(LaunchProcessTest, CurrentDirectory) {
  const FilePath folder = temp_dir_.GetPath().Append(L"current dir");
  ASSERT_TRUE(CreateDirectory(folder));
  LaunchOptions options;
  options.current_directory = folder.value();
  EXPECT_EQ(folder.AsUTF8Unsafe() + "\n",
            LaunchAndRead(test::ChildCommandLine("print-cwd", {}), options));

  FilePath own_directory;
  ASSERT_TRUE(GetCurrentDirectory(&own_directory));
  EXPECT_EQ(own_directory.AsUTF8Unsafe() + "\n",
            LaunchAndRead(test::ChildCommandLine("print-cwd", {}),
                          LaunchOptions()));
}

// The expected flags include STARTF_USESTDHANDLES because LaunchAndRead always passes stdout, and
// the empty brackets match the empty desktop name.
TEST_F(LaunchProcessTest, StartupInformation) {
  struct Case {
    bool start_hidden;
    WORD show_window;
  };
  const Case kCases[] = {{false, SW_SHOW}, {true, SW_HIDE}};
  for (const Case& test_case : kCases) {
    LaunchOptions options;
    options.start_hidden = test_case.start_hidden;
    options.empty_desktop_name = true;
    EXPECT_EQ(StringPrintf("%lu %u []\n",
                           static_cast<unsigned long>(STARTF_USESHOWWINDOW |
                                                      STARTF_USESTDHANDLES),
                           test_case.show_window),
              LaunchAndRead(test::ChildCommandLine("print-startup", {}),
                            options));
  }
}

// Inheritance: the child signals an event through a handle value that is
// valid in it only when the handle was inherited.
class InheritanceTest : public LaunchProcessTest {
 protected:
  // Both events are inheritable, manual-reset and unsignaled; only listed_ is ever put in a handle
  // list.
  void SetUp() override {
    LaunchProcessTest::SetUp();
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
    listed_.Set(::CreateEventW(&attributes, TRUE, FALSE, nullptr));
    unlisted_.Set(::CreateEventW(&attributes, TRUE, FALSE, nullptr));
    ASSERT_TRUE(listed_.IsValid());
    ASSERT_TRUE(unlisted_.IsValid());
  }

  // Whether the child managed to signal |event|.
  bool ChildSignals(HANDLE event, LaunchOptions options) {
    ::ResetEvent(event);
    // The child gets the handle's numeric value as text; that value names the same event in the
    // child only when the handle was inherited, since an inherited handle keeps its value.
    const std::string value =
        StringPrintf("%lu", static_cast<unsigned long>(
                                reinterpret_cast<uintptr_t>(event)));
    // Waiting for exit means the zero time-out check below sees whatever the child did.
    options.wait = true;
    Process process =
        LaunchProcess(test::ChildCommandLine("set-event", {value}), options);
    EXPECT_TRUE(process.IsValid());
    return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  }

  win::ScopedHandle listed_;
  win::ScopedHandle unlisted_;
};

// unlisted_ is inheritable too, yet it must not reach the child, which shows that the list
// excludes other inheritable handles.
TEST_F(InheritanceTest, HandleListPassesOnlyTheListedHandles) {
  HandlesToInheritVector handles = {listed_.Get()};
  LaunchOptions options;
  options.handles_to_inherit = &handles;
  EXPECT_TRUE(ChildSignals(listed_.Get(), options));
  EXPECT_FALSE(ChildSignals(unlisted_.Get(), options));
}

// The inherit flag is cleared first, so success proves that LaunchProcess sets it on listed
// handles.
TEST_F(InheritanceTest, HandleListMakesHandlesInheritable) {
  ASSERT_TRUE(::SetHandleInformation(listed_.Get(), HANDLE_FLAG_INHERIT, 0));
  HandlesToInheritVector handles = {listed_.Get()};
  LaunchOptions options;
  options.handles_to_inherit = &handles;
  EXPECT_TRUE(ChildSignals(listed_.Get(), options));
}

// inherit_handles alone passes the inheritable unlisted event; adding an empty list then turns
// inheritance off despite the flag.
TEST_F(InheritanceTest, EmptyHandleListSwitchesInheritanceOff) {
  LaunchOptions options;
  options.inherit_handles = true;
  EXPECT_TRUE(ChildSignals(unlisted_.Get(), options));

  HandlesToInheritVector handles;
  options.handles_to_inherit = &handles;
  EXPECT_FALSE(ChildSignals(unlisted_.Get(), options));
}

// The event is inheritable, but inherit_handles defaults to false.
TEST_F(InheritanceTest, NoInheritanceByDefault) {
  EXPECT_FALSE(ChildSignals(unlisted_.Get(), LaunchOptions()));
}

// The child prints 1 or 0 for job membership; IsProcessInJob confirms it from outside, and a
// launch without a job prints 0.
TEST_F(LaunchProcessTest, JobObject) {
  win::ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
  ASSERT_TRUE(job.IsValid());
  LaunchOptions options;
  options.job_handle = job.Get();
  Process process;
  EXPECT_EQ("1\n", LaunchAndRead(test::ChildCommandLine("print-in-job", {}),
                                 options, &process));
  ASSERT_TRUE(process.IsValid());
  BOOL in_job = FALSE;
  ASSERT_TRUE(::IsProcessInJob(process.Handle(), job.Get(), &in_job));
  EXPECT_TRUE(in_job);

  EXPECT_EQ("0\n", LaunchAndRead(test::ChildCommandLine("print-in-job", {}),
                                 LaunchOptions()));
}

// The job is named so that a second, query-only handle can be opened to it; with that handle
// AssignProcessToJobObject fails, and the suspended child must not be left behind.
TEST_F(LaunchProcessTest, FailedJobAssignmentLeavesNoChild) {
  const std::wstring job_name =
      StringPrintf(L"brivo_launch_test_job_%lu", ::GetCurrentProcessId());
  win::ScopedHandle job(::CreateJobObjectW(nullptr, job_name.c_str()));
  ASSERT_TRUE(job.IsValid());
  // Query rights only: the assignment fails with access denied.
  win::ScopedHandle query_only(
      ::OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, job_name.c_str()));
  ASSERT_TRUE(query_only.IsValid());

  // Rules out the -1 that a failed snapshot gives.
  const int children = CountRunningChildren();
  ASSERT_LE(0, children);
  LaunchOptions options;
  options.job_handle = query_only.Get();
  // A sleeping child left alive by the failed assignment would raise the count checked below.
  Process process = LaunchProcess(test::ChildCommandLine("sleep", {}), options);
  EXPECT_FALSE(process.IsValid());
  EXPECT_EQ(children, CountRunningChildren());
}

// The variable exists only in this process's environment, so a default launch sees it, while
// as_user builds the block from the token user's profile, which lacks it; the token is this
// process's own, so the same user runs both children.
TEST_F(LaunchProcessTest, AsUserGetsTheUsersEnvironmentNotOurs) {
  const char kName[] = "BRIVO_LAUNCH_TEST_PARENT_ONLY";
  ASSERT_TRUE(::SetEnvironmentVariableW(UTF8ToWide(kName).c_str(), L"set"));

  HANDLE token_handle = nullptr;
  ASSERT_TRUE(::OpenProcessToken(
      ::GetCurrentProcess(),
      TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY, &token_handle));
  win::ScopedHandle token(token_handle);

  LaunchOptions options;
  EXPECT_EQ("set\n",
            LaunchAndRead(test::ChildCommandLine("print-env", {kName}),
                          options));
  options.as_user = token.Get();
  EXPECT_EQ("<absent>\n",
            LaunchAndRead(test::ChildCommandLine("print-env", {kName}),
                          options));

  ::SetEnvironmentVariableW(UTF8ToWide(kName).c_str(), nullptr);
}

// Each child prints some text and exits with the given code: 0 is normal, 1 killed, 2 and
// 0xC0000005 crashed, and 259 (STILL_ACTIVE) abnormal because the process has ended. The text is
// appended after "kept " in every case, including those that return false.
TEST(GetAppOutputTest, ResultFollowsTheTerminationStatus) {
  struct Case {
    const char* exit_code;
    bool result;
  };
  const Case kCases[] = {
      {"0", true},  // Normal.
      {"1", true},  // Killed.
      {"2", false},  // Crashed.
      {"0xC0000005", false},
      {"259", false},  // Ended with STILL_ACTIVE: abnormal.
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.exit_code);
    std::string output = "kept ";
    EXPECT_EQ(test_case.result,
              GetAppOutput(test::ChildCommandLine(
                               "exit", {test_case.exit_code, "some text"}),
                           &output));
    EXPECT_EQ("kept some text\n", output);
  }
}

// 5000 bytes need several 1024-byte reads, so this checks that the chunks are joined in order; the
// expected text repeats the alphabet, e.g. i = 27 gives 'b'.
TEST(GetAppOutputTest, OutputLongerThanOneChunk) {
  std::string expected;
  for (int i = 0; i < 5000; ++i)
    expected.push_back(static_cast<char>('a' + i % 26));
  std::string output;
  EXPECT_TRUE(
      GetAppOutput(test::ChildCommandLine("print-many", {"5000"}), &output));
  EXPECT_EQ(expected, output);
}

// CreateProcessW fails, so false comes back before any read and output stays as it was.
TEST(GetAppOutputTest, MissingProgram) {
  CommandLine command_line(FilePath(L"Z:\\no\\such\\program.exe"));
  std::string output = "unchanged";
  EXPECT_FALSE(GetAppOutput(command_line, &output));
  EXPECT_EQ("unchanged", output);
}

}  // namespace
}  // namespace base
