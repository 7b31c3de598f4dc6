/*
 * Tests the logging module of base: severity names, the prefix of each line, the minimum and
 * verbose levels, the message handler, log file opening, appending and fallback, writes from many
 * threads, the thread's last error, system error text, standard error output, the CHECK and DCHECK
 * macros, fatal paths, wide-string streaming and the verbosity switches. LoggingTest points the
 * process-wide logging at a fresh file in a temporary folder and installs CaptureHandler, which
 * copies each line into the fixture's captured_ vector through the global g_captured. TearDown
 * undoes each process-wide change it made, so tests do not depend on one another's settings. The
 * switch tests start this same executable again as a child process with extra switches and read
 * back the child's log file.
 */
#include "base/logging.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/location.h"
#include "base/strings/string_split.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"

namespace logging {
namespace {

// Lines seen by the message handler.
struct CapturedLine {
  int severity;
  int line;
  // Offset in str where the logged text starts, past the prefix; for a line ending "] hello 42\n",
  // substr(message_start) is "hello 42\n".
  size_t message_start;
  std::string str;
};
// Points at the running fixture's captured_ while a LoggingTest runs and is null otherwise, so the
// handler then records nothing.
std::vector<CapturedLine>* g_captured = nullptr;
// Returned by the handler; true keeps the line out of the log file, as HandlerConsumesLine checks.
bool g_consume = false;

bool CaptureHandler(int severity,
                    const char* file,
                    int line,
                    size_t message_start,
                    const std::string& str) {
  if (g_captured)
    g_captured->push_back({severity, line, message_start, str});
  return g_consume;
}

// Sends every line to a fresh log file in a temporary folder and records it
// through the handler; restores the process-wide settings afterwards.
class LoggingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    log_path_ = temp_dir_.GetPath().Append(L"test.log");
    // Deleting the old file gives each test an empty log, so LogFileContents sees only that test's
    // lines.
    ASSERT_TRUE(Init(LOG_TO_FILE, DELETE_OLD_LOG_FILE));
    g_captured = &captured_;
    g_consume = false;
    SetLogMessageHandler(&CaptureHandler);
  }

  void TearDown() override {
    // The handler goes first so nothing logged during the rest of teardown reaches a vector that
    // is about to be destroyed.
    SetLogMessageHandler(nullptr);
    g_captured = nullptr;
    // Only the third item, the timestamp, stays on, which is the prefix
    // DefaultPrefixHasOnlyTheTimestamp expects.
    SetLogItems(false, false, true, false);
    SetMinLogLevel(LOG_INFO);
    // The file is closed before temp_dir_ removes its folder, and the LOG_NONE setup keeps later
    // lines from going to a path inside that folder.
    CloseLogFile();
    LoggingSettings settings;
    settings.logging_dest = LOG_NONE;
    InitLogging(settings);
  }

  bool Init(LoggingDestination destination, OldFileDeletionState old_file) {
    LoggingSettings settings;
    settings.logging_dest = destination;
    // settings holds only a pointer into log_path_'s buffer; log_path_ is a member, so that buffer
    // stays alive across the InitLogging call.
    settings.log_file = log_path_.value().c_str();
    settings.delete_old = old_file;
    return InitLogging(settings);
  }

  // Closing the file first means the read sees every line written so far.
  std::string LogFileContents() {
    CloseLogFile();  // The next line opens it again.
    std::string contents;
    EXPECT_TRUE(base::ReadFileToString(log_path_, &contents));
    return contents;
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath log_path_;
  std::vector<CapturedLine> captured_;
};

TEST_F(LoggingTest, SeverityNames) {
  const struct {
    LogSeverity severity;
    const char* name;
  } kCases[] = {
      {LOG_INFO, "INFO"},     {LOG_WARNING, "WARNING"}, {LOG_ERROR, "ERROR"},
      {LOG_FATAL, "FATAL"},   {7, "UNKNOWN"},           {4, "UNKNOWN"},
      {-1, "VERBOSE1"},       {-3, "VERBOSE3"},
  };
  // Negative severities print as VERBOSE followed by their magnitude, e.g. -3 gives VERBOSE3;
  // values past the named ones, such as 4 and 7, print as UNKNOWN.
  for (const auto& c : kCases)
    EXPECT_EQ(c.name, GetSeverityName(c.severity)) << c.severity;
}

TEST_F(LoggingTest, DefaultPrefixHasOnlyTheTimestamp) {
  // The LOG statement is on the next line, so this is the line number the prefix must carry.
  const int line = __LINE__ + 1;
  LOG(WARNING) << "hello " << 42;
  ASSERT_EQ(1u, captured_.size());
  const CapturedLine& c = captured_[0];
  EXPECT_EQ(LOG_WARNING, c.severity);
  EXPECT_EQ(line, c.line);
  const std::string expected_tail =
      ":WARNING:logging_unittest.cc(" + std::to_string(line) + ")] hello 42\n";
  // The prefix is four digits, a slash and six digits, then the severity and the file name without
  // its folder, with the line in parentheses, closed by "] ".
  EXPECT_TRUE(std::regex_match(
      c.str, std::regex("\\[[0-9]{4}/[0-9]{6}:WARNING:logging_unittest\\.cc\\(" +
                        std::to_string(line) + "\\)\\] hello 42\n")))
      << c.str;
  EXPECT_EQ("hello 42\n", c.str.substr(c.message_start));
  // The handler did not consume the line: it also went to the file.
  EXPECT_EQ(c.str, LogFileContents());
}

TEST_F(LoggingTest, AllPrefixItemsInOrder) {
  // With all four items on, the prefix order is process id, thread id, timestamp, tick count; with
  // all off only severity and file(line) remain.
  SetLogItems(true, true, true, true);
  LOG(ERROR) << "x";
  SetLogItems(false, false, false, false);
  LOG(INFO) << "y";
  ASSERT_EQ(2u, captured_.size());
  const std::string pid = std::to_string(::GetCurrentProcessId());
  const std::string tid = std::to_string(::GetCurrentThreadId());
  EXPECT_TRUE(std::regex_match(
      captured_[0].str,
      std::regex("\\[" + pid + ":" + tid +
                 ":[0-9]{4}/[0-9]{6}:[0-9]+:ERROR:logging_unittest\\.cc\\([0-9]+"
                 "\\)\\] x\n")))
      << captured_[0].str;
  EXPECT_TRUE(std::regex_match(
      captured_[1].str,
      std::regex("\\[INFO:logging_unittest\\.cc\\([0-9]+\\)\\] y\n")))
      << captured_[1].str;
}

TEST_F(LoggingTest, MinLogLevel) {
  // Levels above LOG_FATAL are clamped to it.
  SetMinLogLevel(9);
  EXPECT_EQ(LOG_FATAL, GetMinLogLevel());

  SetMinLogLevel(LOG_WARNING);
  LOG(INFO) << "dropped";
  LOG(WARNING) << "kept";
  ASSERT_EQ(1u, captured_.size());
  EXPECT_NE(std::string::npos, captured_[0].str.find("kept"));

  // Below the minimum level the stream is not even evaluated.
  int evaluated = 0;
  // LOG below the minimum skips the whole stream expression, so ++evaluated never runs and side
  // effects in log arguments are not to be relied on.
  LOG(INFO) << ++evaluated;
  EXPECT_EQ(0, evaluated);
}

TEST_F(LoggingTest, ShouldCreateLogMessage) {
  EXPECT_TRUE(ShouldCreateLogMessage(LOG_INFO));
  // With no handler and no destination, INFO and WARNING lines are not built but ERROR lines still
  // are; a handler makes INFO true again, and only raising the minimum level drops WARNING.
  SetLogMessageHandler(nullptr);
  ASSERT_TRUE(Init(LOG_NONE, APPEND_TO_OLD_LOG_FILE));
  EXPECT_FALSE(ShouldCreateLogMessage(LOG_INFO));
  EXPECT_FALSE(ShouldCreateLogMessage(LOG_WARNING));
  EXPECT_TRUE(ShouldCreateLogMessage(LOG_ERROR));
  SetLogMessageHandler(&CaptureHandler);
  EXPECT_TRUE(ShouldCreateLogMessage(LOG_INFO));
  SetMinLogLevel(LOG_ERROR);
  EXPECT_FALSE(ShouldCreateLogMessage(LOG_WARNING));
}

TEST_F(LoggingTest, VerboseLevelsFollowTheMinimumLevel) {
  // Verbosity is the minimum level negated: at the default minimum it is 0, so VLOG(1) is off.
  EXPECT_EQ(0, GetVlogVerbosity());
  EXPECT_FALSE(VLOG_IS_ON(1));
  // A minimum of -2 turns on VLOG up to 2; VLOG(2) lines carry severity -2 and print as VERBOSE2.
  SetMinLogLevel(-2);
  EXPECT_EQ(2, GetVlogVerbosity());
  EXPECT_TRUE(VLOG_IS_ON(2));
  EXPECT_FALSE(VLOG_IS_ON(3));
  VLOG(2) << "two";
  VLOG(3) << "three";
  ASSERT_EQ(1u, captured_.size());
  EXPECT_EQ(-2, captured_[0].severity);
  EXPECT_NE(std::string::npos, captured_[0].str.find(":VERBOSE2:"));
  SetMinLogLevel(5);
  // A minimum of 5 gives a verbosity of -1, so no VLOG level is on.
  EXPECT_EQ(-1, GetVlogVerbosity());
}

TEST_F(LoggingTest, HandlerConsumesLine) {
  // Both lines reach the handler, but only the one it did not consume is in the file.
  g_consume = true;
  LOG(INFO) << "consumed";
  g_consume = false;
  LOG(INFO) << "written";
  ASSERT_EQ(2u, captured_.size());
  const std::string contents = LogFileContents();
  EXPECT_EQ(std::string::npos, contents.find("consumed"));
  EXPECT_NE(std::string::npos, contents.find("written"));
}

TEST_F(LoggingTest, OldFileKeptOrDeleted) {
  LOG(INFO) << "first";
  CloseLogFile();
  // Reopening with APPEND keeps "first" after the close; the later DELETE reinitialisation removes
  // it, leaving "third".
  ASSERT_TRUE(Init(LOG_TO_FILE, APPEND_TO_OLD_LOG_FILE));
  LOG(INFO) << "second";
  std::string contents = LogFileContents();
  EXPECT_NE(std::string::npos, contents.find("first"));
  EXPECT_NE(std::string::npos, contents.find("second"));

  ASSERT_TRUE(Init(LOG_TO_FILE, DELETE_OLD_LOG_FILE));
  LOG(INFO) << "third";
  contents = LogFileContents();
  EXPECT_EQ(std::string::npos, contents.find("first"));
  EXPECT_NE(std::string::npos, contents.find("third"));
}

TEST_F(LoggingTest, InitLoggingWithoutFileOrUnopenableFile) {
  LoggingSettings settings;
  // The system debug log needs no path, but LOG_TO_FILE with no log_file makes InitLogging fail.
  settings.logging_dest = LOG_TO_SYSTEM_DEBUG_LOG;
  EXPECT_TRUE(InitLogging(settings));

  // The file destination needs a path.
  settings.logging_dest = LOG_TO_FILE;
  EXPECT_FALSE(InitLogging(settings));

  // A path that cannot be opened (a folder) falls back to "debug.log" in the
  // current directory.
  base::FilePath old_current;
  ASSERT_TRUE(base::GetCurrentDirectory(&old_current));
  // The fallback file is made in the current directory, so that is moved into the temporary folder
  // first and restored once the file is closed.
  ASSERT_TRUE(base::SetCurrentDirectory(temp_dir_.GetPath()));
  settings.log_file = temp_dir_.GetPath().value().c_str();
  EXPECT_TRUE(InitLogging(settings));
  LOG(INFO) << "fallback-line";
  CloseLogFile();
  EXPECT_TRUE(base::SetCurrentDirectory(old_current));
  std::string contents;
  EXPECT_TRUE(base::ReadFileToString(
      temp_dir_.GetPath().Append(L"debug.log"), &contents));
  EXPECT_NE(std::string::npos, contents.find("fallback-line"));
}

// Appends from several threads through one handle lose lines on some file
// systems unless the writes are serialized.
TEST_F(LoggingTest, ConcurrentLinesAreAllWritten) {
  // CaptureHandler pushes into one vector without a lock, so it is removed before eight threads
  // log at once.
  SetLogMessageHandler(nullptr);
  const int kThreads = 8;
  const int kLinesPerThread = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i)
        LOG(INFO) << "thread " << t << " line " << i << " end";
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  const std::string contents = LogFileContents();
  std::vector<std::string> lines = base::SplitString(
      contents, "\n", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  // 8 threads times 400 lines must give 3200 lines, each matching the full format, so no line was
  // lost or mixed with another; the single digit in the pattern covers thread numbers 0 to 7.
  ASSERT_EQ(static_cast<size_t>(kThreads * kLinesPerThread), lines.size());
  const std::regex line_format(
      "\\[[0-9]{4}/[0-9]{6}:INFO:logging_unittest\\.cc\\([0-9]+\\)\\] thread "
      "[0-9] line [0-9]+ end");
  for (const std::string& line : lines)
    ASSERT_TRUE(std::regex_match(line, line_format)) << line;
}

TEST_F(LoggingTest, LastErrorIsPreserved) {
  ::SetLastError(1234);
  // Neither LOG nor PLOG may change the thread's last error code; PLOG appends ": " and the text
  // for that code to the message.
  LOG(ERROR) << "message";
  EXPECT_EQ(1234u, ::GetLastError());

  ::SetLastError(ERROR_FILE_NOT_FOUND);
  PLOG(WARNING) << "open failed";
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
  ASSERT_EQ(2u, captured_.size());
  EXPECT_EQ("open failed: " + SystemErrorCodeToString(ERROR_FILE_NOT_FOUND) +
                "\n",
            captured_[1].str.substr(captured_[1].message_start));
}

TEST_F(LoggingTest, SystemErrorCodeToString) {
  // ERROR_ACCESS_DENIED gives its text followed by " (0x5)", with leading whitespace and the space
  // before the code trimmed away.
  const std::string known = SystemErrorCodeToString(ERROR_ACCESS_DENIED);
  ASSERT_GT(known.size(), 6u);
  EXPECT_EQ(" (0x5)", known.substr(known.size() - 6));
  EXPECT_FALSE(isspace(static_cast<unsigned char>(known[0])));
  EXPECT_NE(' ', known[known.size() - 7]);  // Trimmed before the code.

  // A code with no system text yields the "Error (...) while retrieving error." form, holding the
  // failed lookup's code and then the requested code.
  const std::string unknown = SystemErrorCodeToString(0x2000ABCD);
  EXPECT_TRUE(std::regex_match(
      unknown, std::regex("Error \\(0x[0-9A-F]+\\) while retrieving error\\. "
                          "\\(0x2000ABCD\\)")))
      << unknown;
}

// ERROR and FATAL lines reach standard error even when only the file is a
// destination.
TEST_F(LoggingTest, ErrorLinesGoToStandardError) {
  SetLogMessageHandler(nullptr);
  const base::FilePath stderr_path = temp_dir_.GetPath().Append(L"stderr.txt");
  // Flushing before the redirect keeps earlier buffered output out of the capture file; the saved
  // duplicate of the standard error descriptor lets it be restored afterwards.
  fflush(stderr);
  const int saved = _dup(_fileno(stderr));
  FILE* capture = _wfopen(stderr_path.value().c_str(), L"wb");
  ASSERT_TRUE(capture);
  _dup2(_fileno(capture), _fileno(stderr));
  LOG(INFO) << "info-line";
  LOG(ERROR) << "error-line";
  // Flushing again before restoring makes sure error-line is in the file, and the capture is
  // closed before it is read.
  fflush(stderr);
  _dup2(saved, _fileno(stderr));
  _close(saved);
  fclose(capture);

  std::string captured;
  ASSERT_TRUE(base::ReadFileToString(stderr_path, &captured));
  EXPECT_EQ(std::string::npos, captured.find("info-line"));
  EXPECT_NE(std::string::npos, captured.find("error-line"));
}

TEST_F(LoggingTest, ChecksEvaluateOnceAndDchecksNotInRelease) {
  int calls = 0;
  // Each condition is evaluated exactly once, so calls ends at 2; CHECK_LT only compares.
  CHECK(++calls) << "never";
  EXPECT_EQ(1, calls);
  CHECK_EQ(++calls, 2);
  CHECK_LT(calls, 3) << "streamed";
  EXPECT_EQ(2, calls);

  calls = 0;
  // With DCHECK off none of these three expressions runs and calls stays 0.
  DCHECK(++calls);
  DCHECK_EQ(++calls, 1);
  DLOG(INFO) << ++calls;
  EXPECT_EQ(DCHECK_IS_ON() ? 3 : 0, calls);

  // A CHECK_op inside an unbraced if/else binds as one statement.
  bool else_taken = false;
  // calls is never negative here, so the else branch must run; an else bound to the macro's own if
  // would leave else_taken false.
  if (calls < 0)
    CHECK_EQ(1, 1);
  else
    else_taken = true;
  EXPECT_TRUE(else_taken);
}

TEST_F(LoggingTest, CheckOpMessage) {
  // CheckEQImpl returns a new string owned by the caller when the comparison fails and nullptr
  // when it holds; the text is the expression, then both values as "(a vs. b)".
  std::string* text = CheckEQImpl(1, 2, "a == b");
  ASSERT_TRUE(text);
  EXPECT_EQ("a == b (1 vs. 2)", *text);
  delete text;
  EXPECT_EQ(nullptr, CheckNEImpl(1, 2, "a != b"));

  enum class Color { kRed = 1, kBlue = 4 };
  // A scoped enum prints as its underlying number, a printable char in quotes, a non-printable
  // char as "char value N", and a null pointer as nullptr.
  text = CheckEQImpl(Color::kRed, Color::kBlue, "c == d");
  ASSERT_TRUE(text);
  EXPECT_EQ("c == d (1 vs. 4)", *text);
  delete text;
  text = CheckEQImpl('a', static_cast<char>(1), "e == f");
  ASSERT_TRUE(text);
  EXPECT_EQ("e == f ('a' vs. char value 1)", *text);
  delete text;
  int value = 0;
  text = CheckEQImpl(&value, nullptr, "g == h");
  ASSERT_TRUE(text);
  EXPECT_NE(std::string::npos, text->find("vs. nullptr)"));
  delete text;
}

// A fatal line stops the process with a breakpoint even when the handler
// consumes the line.
bool ConsumeEverything(int, const char*, int, size_t, const std::string&) {
  return true;
}

TEST(LoggingDeathTest, FatalPaths) {
  // The second argument of each EXPECT_DEATH is a regular expression matched against the dying
  // process's output; CHECK prints "Check failed: " and the condition, and CHECK_EQ adds both
  // values.
  EXPECT_DEATH(LOG(FATAL) << "fatal-text", "FATAL:logging_unittest.cc.*fatal-text");
  EXPECT_DEATH(CHECK(1 + 1 == 3) << "extra", "Check failed: 1 \\+ 1 == 3\\. extra");
  EXPECT_DEATH(CHECK_EQ(2, 1 + 2), "Check failed: 2 == 1 \\+ 2 \\(2 vs\\. 3\\)");
  // The empty pattern matches any output, so only the death itself is checked here.
  EXPECT_DEATH(
      {
        SetLogMessageHandler(&ConsumeEverything);
        LOG(FATAL) << "consumed";
      },
      "");
  // PCHECK adds the last error's text, ending with its code, 0x5 for ERROR_ACCESS_DENIED.
  EXPECT_DEATH(
      {
        ::SetLastError(ERROR_ACCESS_DENIED);
        PCHECK(false) << "pcheck";
      },
      "pcheck: .*\\(0x5\\)");
}

TEST(LoggingStreamTest, WideStringsAreWrittenAsUtf8) {
  std::ostringstream out;
  const wchar_t* null_text = nullptr;
  // Wide text is written as UTF-8: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC, and the null
  // wide pointer adds nothing.
  out << L"h\u00e9" << null_text << std::wstring(L"\u20ac") << '.';
  EXPECT_EQ("h\xC3\xA9\xE2\x82\xAC.", out.str());
}

// The "v" and "vmodule" switches are read from the process command line, so
// these run in a child process started with them.
const char kChildLogFileSwitch[] = "child-log-file";
const char kChildInitTwiceSwitch[] = "child-init-twice";

// The DISABLED_ prefix keeps this out of normal runs; RunChild starts it by name with
// --gtest_also_run_disabled_tests.
TEST(LoggingSwitchesTest, DISABLED_Child) {
  // With no arguments given, the switches come from the process command line.
  ASSERT_TRUE(base::CommandLine::Init(0, nullptr));
  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  const std::wstring log_file =
      command_line->GetSwitchValueNative(kChildLogFileSwitch);
  LoggingSettings settings;
  settings.log_file = log_file.c_str();
  settings.delete_old = DELETE_OLD_LOG_FILE;
  ASSERT_TRUE(InitLogging(settings));
  // Each line records the level and the minimum level in force, so the parent sees which VLOG
  // levels were on.
  for (int level = 1; level <= 4; ++level)
    VLOG(level) << "level " << level << " min " << GetMinLogLevel();
  CloseLogFile();
  // A second InitLogging with the verbosity switches present ends the process with a breakpoint,
  // the exit code SecondVerboseInitialisationIsFatal expects.
  if (command_line->HasSwitch(kChildInitTwiceSwitch))
    InitLogging(settings);
}

class LoggingSwitchesParentTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  // Runs the child test with |switches|; returns its exit code and the
  // contents of its log file.
  DWORD RunChild(const std::wstring& switches, std::string* log) {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const base::FilePath log_path = temp_dir_.GetPath().Append(L"child.log");
    // The executable and log paths are quoted so spaces in them survive; the test's own switches
    // come last.
    std::wstring command = L"\"" + std::wstring(exe) +
                           L"\" --gtest_filter=LoggingSwitchesTest.DISABLED_Child"
                           L" --gtest_also_run_disabled_tests --child-log-file=\"" +
                           log_path.value() + L"\" " + switches;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command buffer, so it gets the string's writable storage.
    EXPECT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE,
                                 0, nullptr, nullptr, &startup, &process));
    ::WaitForSingleObject(process.hProcess, 60000);
    // 1 stays the result if GetExitCodeProcess fails, so a broken child never reads as success.
    DWORD exit_code = 1;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // If the child wrote no file, log stays empty.
    log->clear();
    base::ReadFileToString(log_path, log);
    return exit_code;
  }

  base::ScopedTempDir temp_dir_;
};

TEST_F(LoggingSwitchesParentTest, VerboseSwitches) {
  std::string log;
  // No file matches the vmodule pattern, so --v=2 alone sets the minimum to -2: level 2 is logged,
  // level 3 is not.
  ASSERT_EQ(0u, RunChild(L"--v=2 --vmodule=nothing*=4", &log));
  EXPECT_NE(std::string::npos, log.find(":VERBOSE2:"));
  EXPECT_NE(std::string::npos, log.find("level 2 min -2"));
  EXPECT_EQ(std::string::npos, log.find("level 3"));

  // The first matching pattern wins over "v".
  ASSERT_EQ(0u, RunChild(L"--v=1 --vmodule=logging_unit*=3,logging*=4", &log));
  // logging_unit*=3 matches this file before logging*=4, so level 3 is on and 4 off, while the
  // minimum still comes from --v=1.
  EXPECT_NE(std::string::npos, log.find("level 3 min -1"));
  EXPECT_EQ(std::string::npos, log.find("level 4"));

  // Without the switches only the minimum level counts.
  ASSERT_EQ(0u, RunChild(L"", &log));
  EXPECT_EQ(std::string::npos, log.find("level 1"));
}

TEST_F(LoggingSwitchesParentTest, SecondVerboseInitialisationIsFatal) {
  std::string log;
  // The first pass's line was written and the file closed before the second InitLogging, so it
  // survives the breakpoint.
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_BREAKPOINT),
            RunChild(L"--v=1 --child-init-twice", &log));
  EXPECT_NE(std::string::npos, log.find("level 1 min -1"));
}

}  // namespace
}  // namespace logging

namespace base {
namespace {

// Inside namespace base, base's own operator<< overloads must not hide the
// wide-string ones (the text would print as a pointer).
TEST(LoggingStreamTest, WideStringsInsideBase) {
  std::ostringstream out;
  // Both the wide literal and the FilePath must print as text, "wide" then "p".
  out << L"wide" << FilePath(L"p");
  EXPECT_EQ("widep", out.str());
}

}  // namespace
}  // namespace base

namespace tracked_objects {
namespace {

TEST(LocationTest, DefaultAndHere) {
  // A default Location reports "Unknown" names, line -1 and no program counter.
  Location unknown;
  EXPECT_STREQ("Unknown", unknown.function_name());
  EXPECT_STREQ("Unknown", unknown.file_name());
  EXPECT_EQ(-1, unknown.line_number());
  EXPECT_EQ(nullptr, unknown.program_counter());

  const int line = __LINE__ + 1;
  Location here = FROM_HERE;
  // FROM_HERE records the enclosing function, which gtest names TestBody, the file path, the line
  // and a program counter that differs between two FROM_HERE sites.
  EXPECT_STREQ("TestBody", here.function_name());
  EXPECT_NE(nullptr, strstr(here.file_name(), "logging_unittest.cc"));
  EXPECT_EQ(line, here.line_number());
  EXPECT_NE(nullptr, here.program_counter());
  EXPECT_NE(FROM_HERE.program_counter(), here.program_counter());
}

}  // namespace
}  // namespace tracked_objects
