/*
 * Runs a fuzz target's cases in child copies of the test program, so that a crash or hang in one
 * case is reported instead of ending the run. The test calls RunFuzzTarget in the parent and in
 * each child alike: a child, known by its first-case switch, runs its cases and exits, while the
 * parent starts children one after another, each from the case after the one that ended the last.
 * The two share a FuzzProgress block in a named mapping, where the child publishes the case it has
 * begun and its input; failed cases that return normally go into a report file that the parent
 * parses at the end, and the failures come back sorted by case number.
 */
#include "testing/fuzz_runner.h"

#include <windows.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace base {
namespace test {

namespace {

// Switches of a child run (and of a run by hand, without the last two).
const char kFirstSwitch[] = "fuzz-first";
const char kLastSwitch[] = "fuzz-last";
const char kProgressSwitch[] = "fuzz-progress";
const char kReportSwitch[] = "fuzz-report";

// How long a child may take to begin its first case.
const int kStartupTimeoutSeconds = 120;
const int kPollMilliseconds = 200;
const int kHungExitCode = 0x48554E47;  // "HUNG"
// Of a dead child's output, the end goes into the report.
const size_t kOutputTail = 1500;
// Failures described in full; the rest are counted.
const size_t kMaxDescribedFailures = 10;

// Inputs longer than this are reported cut short when their child dies.
const size_t kMaxSharedInput = 1 << 20;

// Shared between the parent and its current child. The parent never runs
// the target's code: a child publishes each input before it runs the case,
// so that the input of a case that kills it is still known.
struct FuzzProgress {
  // The case the child has begun; -1 before the first.
  volatile LONG current_case;
  // Set to 1 by a child after its last case, so the parent can tell a child that ran to the end
  // (even with failed cases and exit code 1) from one that died.
  volatile LONG finished;
  // The case whose input is below, or -1 while it is being made.
  volatile LONG input_case;
  // The input's full length, even when |input| holds only its first kMaxSharedInput bytes; the
  // parent reports the cut from it.
  volatile LONG input_size;
  char input[kMaxSharedInput];
};

// The progress block in a named mapping, created by the parent and opened by
// the child.
class ProgressMapping {
 public:
  bool Create(const string16& name) {
    // A mapping backed by the paging file, created zeroed and large enough for the whole block,
    // input buffer included.
    handle_.Set(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr,
                                     PAGE_READWRITE, 0, sizeof(FuzzProgress),
                                     name.c_str()));
    return Map();
  }
  bool Open(const string16& name) {
    handle_.Set(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()));
    return Map();
  }
  ~ProgressMapping() {
    if (progress_)
      ::UnmapViewOfFile(progress_);
  }
  FuzzProgress* get() const { return progress_; }

 private:
  bool Map() {
    if (!handle_.IsValid())
      return false;
    // Both processes map the whole block with write access: the child to publish, the parent to
    // reset and read.
    progress_ = static_cast<FuzzProgress*>(::MapViewOfFile(
        handle_.Get(), FILE_MAP_WRITE, 0, 0, sizeof(FuzzProgress)));
    return progress_ != nullptr;
  }

  win::ScopedHandle handle_;
  FuzzProgress* progress_ = nullptr;
};

FilePath OwnExecutable() {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  return FilePath(string16(path, length));
}

std::string CurrentTestFilter() {
  const testing::TestInfo* info =
      testing::UnitTest::GetInstance()->current_test_info();
  // A child runs with this as its gtest filter, so it runs only the calling test and reaches
  // RunFuzzTarget again with the same target; outside a test every test matches.
  return info ? std::string(info->test_suite_name()) + "." + info->name()
              : std::string("*");
}

int IntSwitch(const CommandLine& command_line, const char* name, int absent) {
  int value = absent;
  if (command_line.HasSwitch(name))
    StringToInt(command_line.GetSwitchValueASCII(name), &value);
  return value;
}

std::string MakeInput(const FuzzTarget& target, int case_number) {
  FuzzRandom random(target.seed, static_cast<uint32_t>(case_number));
  return target.make_input(&random);
}

// Report records of failed cases:
// "<case> <detail length> <input length>\n<detail><input>".
void AppendReport(const FilePath& report,
                  int case_number,
                  const std::string& detail,
                  const std::string& input) {
  // Lengths rather than separators, so detail and input may hold newlines or NULs: case 7 with
  // detail "bad" and a two-byte input gives "7 3 2" and a newline, then "bad" and the two bytes.
  std::string record = StringPrintf("%d %u %u\n", case_number,
                                    static_cast<unsigned>(detail.size()),
                                    static_cast<unsigned>(input.size()));
  record += detail + input;
  AppendToFile(report, record.data(), static_cast<int>(record.size()));
}

void ReadReport(const FilePath& report, std::vector<FuzzFailure>* failures) {
  std::string text;
  if (!ReadFileToString(report, &text))
    return;
  size_t pos = 0;
  while (pos < text.size()) {
    int case_number = 0;
    unsigned detail_length = 0;
    unsigned input_length = 0;
    int consumed = 0;
    // %n stores only if the whole header matched; the check against what remains rejects a record
    // whose detail and input run past the end of the file.
    if (sscanf(text.c_str() + pos, "%d %u %u\n%n", &case_number, &detail_length,
               &input_length, &consumed) != 3 ||
        consumed == 0 ||
        text.size() - pos - consumed <
            static_cast<size_t>(detail_length) + input_length) {
      // A bad record ends the parse; everything from it on becomes one failure with case -1, which
      // sorts before all others.
      failures->push_back({FuzzFailure::FAILED, -1,
                           "unreadable child report: " + text.substr(pos),
                           std::string()});
      return;
    }
    pos += consumed;
    failures->push_back({FuzzFailure::FAILED, case_number,
                         text.substr(pos, detail_length),
                         text.substr(pos + detail_length, input_length)});
    pos += detail_length + input_length;
  }
}

// Log lines of the code under test are dropped in a child: they cost more
// than most cases, and a failure is reported with its input. Fatal ones
// still go out.
bool DropLogLine(int severity, const char*, int, size_t, const std::string&) {
  // Returning true marks the message as handled, so it is not written; a fatal message returns
  // false and goes on.
  return severity < logging::LOG_FATAL;
}

// In a child: runs the cases from the first-case switch on and ends the
// process.
[[noreturn]] void RunCasesInChild(const FuzzTarget& target,
                                  const CommandLine& command_line) {
  logging::SetLogMessageHandler(&DropLogLine);
  const int first = IntSwitch(command_line, kFirstSwitch, 0);
  // A last case past the target's end is cut to its final case.
  const int last =
      std::min(IntSwitch(command_line, kLastSwitch, target.case_count - 1),
               target.case_count - 1);
  ProgressMapping mapping;
  FuzzProgress* progress = nullptr;
  if (command_line.HasSwitch(kProgressSwitch)) {
    if (!mapping.Open(command_line.GetSwitchValueNative(kProgressSwitch)))
      ::ExitProcess(2);
    progress = mapping.get();
  }
  const FilePath report = command_line.GetSwitchValuePath(kReportSwitch);

  int failed = 0;
  for (int i = first; i <= last; ++i) {
    if (progress) {
      // |input_case| is cleared before |current_case| moves on, so a parent that finds the current
      // case but another input case knows the input was not complete.
      progress->input_case = -1;
      ::InterlockedExchange(&progress->current_case, i);
    }
    const std::string input = MakeInput(target, i);
    if (progress) {
      // Size and bytes are written before the interlocked store publishes |input_case|, so a
      // parent that reads it equal to the case also finds the input in place.
      progress->input_size = static_cast<LONG>(input.size());
      memcpy(progress->input, input.data(),
             std::min(input.size(), kMaxSharedInput));
      ::InterlockedExchange(&progress->input_case, i);
    }
    const std::string problem = target.run_case(input);
    if (problem.empty())
      continue;
    ++failed;
    // Children started by the parent append to its report; a run by hand, without the report
    // switch, prints each failure.
    if (!report.empty()) {
      AppendReport(report, i, problem, input);
    } else {
      printf("%s\n",
             DescribeFuzzFailure({FuzzFailure::FAILED, i, problem, input})
                 .c_str());
    }
  }
  if (progress)
    ::InterlockedExchange(&progress->finished, 1);
  // The summary goes out whether cases failed or not; the exit code is 1 when any failed.
  printf("[  FUZZ    ] cases %d to %d: %d failed\n", first, last, failed);
  // exit() rather than ExitProcess(): the target's function-level statics
  // (a folder for all cases, say) are destroyed.
  exit(failed ? 1 : 0);
}

std::string ReadTail(const FilePath& path) {
  std::string text;
  ReadFileToString(path, &text);
  // A 4000-byte output becomes "..." followed by its last 1500 bytes.
  if (text.size() > kOutputTail)
    text = "..." + text.substr(text.size() - kOutputTail);
  return text;
}

// How one child ended.
struct ChildEnd {
  bool finished = false;
  bool hung = false;
  int exit_code = 0;
  int current_case = -1;
};

ChildEnd RunChild(const FuzzTarget& target,
                  int first,
                  const string16& mapping_name,
                  FuzzProgress* progress,
                  const FilePath& report,
                  const FilePath& output) {
  ChildEnd end;
  // The block is reused for every child, so the end state of the previous child must not be read
  // as this one's.
  progress->current_case = -1;
  progress->finished = 0;

  CommandLine child(OwnExecutable());
  child.AppendSwitchASCII("gtest_filter", CurrentTestFilter());
  child.AppendSwitchASCII("gtest_brief", "1");
  // The first-case switch is what makes RunFuzzTarget in the child run cases instead of starting
  // children.
  child.AppendSwitchASCII(kFirstSwitch, IntToString(first));
  child.AppendSwitchNative(kProgressSwitch, mapping_name);
  child.AppendSwitchPath(kReportSwitch, report);

  // The child's output goes to a file: a dead child's last words go into the
  // report.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  // Inheritable so that it can serve as the child's stdout and stderr; CREATE_ALWAYS empties what
  // the previous child wrote.
  win::ScopedHandle output_file(::CreateFileW(
      output.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  HandlesToInheritVector handles;
  LaunchOptions options;
  if (output_file.IsValid()) {
    handles.push_back(output_file.Get());
    options.stdout_handle = output_file.Get();
    options.stderr_handle = output_file.Get();
  }
  options.handles_to_inherit = &handles;
  Process process = LaunchProcess(child, options);
  // The child holds its own inherited copy; the parent closes its copy and later reads the output
  // by path.
  output_file.Close();
  // A launch failure leaves |current_case| at -1, below any first case, so the caller reports the
  // cases as not started.
  if (!process.IsValid()) {
    end.exit_code = -1;
    return end;
  }

  LONG last_seen = -1;
  TimeTicks last_change = TimeTicks::Now();
  // Polls every 200 ms; the clock restarts whenever |current_case| changes, so the limit bounds
  // one case: 120 s while it is still -1, the target's hang timeout after that.
  while (!process.WaitForExitWithTimeout(
      TimeDelta::FromMilliseconds(kPollMilliseconds), &end.exit_code)) {
    const LONG current = progress->current_case;
    const TimeTicks now = TimeTicks::Now();
    if (current != last_seen) {
      last_seen = current;
      last_change = now;
      continue;
    }
    const TimeDelta limit = current < 0
                                ? TimeDelta::FromSeconds(kStartupTimeoutSeconds)
                                : target.hang_timeout;
    if (now - last_change > limit) {
      // Waits for the process to end, so the block is no longer being written when it is read
      // below.
      process.Terminate(kHungExitCode, true);
      end.hung = true;
      end.exit_code = kHungExitCode;
      break;
    }
  }
  end.finished = progress->finished != 0;
  end.current_case = progress->current_case;
  return end;
}

}  // namespace

FuzzTarget::FuzzTarget() = default;
FuzzTarget::FuzzTarget(uint32_t seed,
                       int case_count,
                       MakeInput make_input,
                       RunCase run_case)
    : seed(seed),
      case_count(case_count),
      make_input(std::move(make_input)),
      run_case(std::move(run_case)) {}
FuzzTarget::FuzzTarget(const FuzzTarget& other) = default;
FuzzTarget::~FuzzTarget() = default;

FuzzResult::FuzzResult() = default;
FuzzResult::FuzzResult(const FuzzResult& other) = default;
FuzzResult::~FuzzResult() = default;

FuzzResult RunFuzzTarget(const FuzzTarget& target) {
  CommandLine command_line(CommandLine::NO_PROGRAM);
  command_line.ParseFromString(::GetCommandLineW());
  // In a child, started with the first-case switch, RunCasesInChild runs the cases and never
  // returns.
  if (command_line.HasSwitch(kFirstSwitch))
    RunCasesInChild(target, command_line);

  FuzzResult result;
  ScopedTempDir dir;
  ProgressMapping mapping;
  // The process id and a count of calls make each run's mapping name new, also when one test
  // program runs several targets.
  static int run_count = 0;
  const string16 mapping_name = StringPrintf(
      L"Local\\brivo-fuzz-%lu-%d", ::GetCurrentProcessId(), ++run_count);
  // Without either, no child can run, so the cases are reported as not started from case 0.
  if (!dir.CreateUniqueTempDir() || !mapping.Create(mapping_name)) {
    result.failures.push_back({FuzzFailure::NOT_STARTED, 0,
                               "no folder or shared memory for the children",
                               std::string()});
    return result;
  }
  const FilePath report = dir.GetPath().Append(L"report");
  const FilePath output = dir.GetPath().Append(L"output");
  // Created empty up front so that every child only appends and ReadReport finds the file even
  // when no case failed.
  WriteFile(report, "", 0);  // The children append to it.

  int first = 0;
  int dead_children = 0;
  while (first < target.case_count) {
    const ChildEnd end =
        RunChild(target, first, mapping_name, mapping.get(), report, output);
    // The highest case begun plus one: a child that dies in case 40 makes it at least 41.
    result.cases_run = std::max(result.cases_run, end.current_case + 1);
    // A child that ran to its last case leaves its failures in the report, which is read below.
    if (end.finished)
      break;
    // No case of this child began, so its output tail is the only detail and the run stops here.
    if (end.current_case < first) {
      result.failures.push_back(
          {FuzzFailure::NOT_STARTED, first,
           StringPrintf("the child ended (exit code 0x%08X) before its first "
                        "case; its output:\n",
                        static_cast<unsigned>(end.exit_code)) +
               ReadTail(output),
           std::string()});
      break;
    }
    const FuzzProgress& progress = *mapping.get();
    std::string input;
    std::string detail =
        end.hung ? StringPrintf("no progress in %.0f s",
                                target.hang_timeout.InSecondsF())
                 : StringPrintf("exit code 0x%08X",
                                static_cast<unsigned>(end.exit_code));
    // The child had begun the case but had not yet published its input when it ended, so no input
    // is reported.
    if (progress.input_case != end.current_case) {
      detail += " while making the input";
    } else {
      const size_t size = static_cast<size_t>(progress.input_size);
      input.assign(progress.input, std::min(size, kMaxSharedInput));
      if (size > kMaxSharedInput)
        StringAppendF(&detail, "; the input is cut to %u of %u bytes",
                      static_cast<unsigned>(kMaxSharedInput),
                      static_cast<unsigned>(size));
    }
    const std::string last_words = ReadTail(output);
    if (!last_words.empty())
      detail += "; the child's last output:\n" + last_words;
    result.failures.push_back(
        {end.hung ? FuzzFailure::HUNG : FuzzFailure::CRASHED, end.current_case,
         detail, input});
    // The next child resumes after the case that ended this one: dying in case 40 starts the next
    // child at 41.
    first = end.current_case + 1;
    // When the dead case was the target's last, no cases are left, so nothing is reported as not
    // run.
    if (++dead_children >= target.max_dead_children &&
        first < target.case_count) {
      result.failures.push_back(
          {FuzzFailure::NOT_STARTED, first,
           StringPrintf("%d children died", dead_children), std::string()});
      break;
    }
  }

  ReadReport(report, &result.failures);
  // Stable, so entries with equal case numbers keep the order in which they were added.
  std::stable_sort(result.failures.begin(), result.failures.end(),
                   [](const FuzzFailure& a, const FuzzFailure& b) {
                     return a.case_number < b.case_number;
                   });
  return result;
}

void ExpectFuzzTargetHolds(const FuzzTarget& target) {
  const FuzzResult result = RunFuzzTarget(target);
  for (size_t i = 0; i < result.failures.size(); ++i) {
    // At most kMaxDescribedFailures failures are described; the rest are counted in one more
    // failure.
    if (i == kMaxDescribedFailures) {
      ADD_FAILURE() << "and " << result.failures.size() - i
                    << " more failed cases";
      break;
    }
    ADD_FAILURE() << DescribeFuzzFailure(result.failures[i]);
  }
  // Printed even when no case failed, with the seed, so that a failing run can be repeated.
  printf("[  FUZZ    ] %s: %d of %d cases run (seed 0x%08X), %u failed\n",
         CurrentTestFilter().c_str(), result.cases_run, target.case_count,
         static_cast<unsigned>(target.seed),
         static_cast<unsigned>(result.failures.size()));
  fflush(stdout);
}

std::string FuzzInputAsLiteral(const std::string& input) {
  std::string literal = "\"";
  bool after_hex = false;
  for (const char c : input) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // A hex escape would swallow a hex digit after it: split the literal.
    if (after_hex && isxdigit(byte))
      literal += "\" \"";
    after_hex = false;
    switch (c) {
      case '"':
        literal += "\\\"";
        break;
      case '\\':
        literal += "\\\\";
        break;
      case '\n':
        literal += "\\n";
        break;
      case '\r':
        literal += "\\r";
        break;
      case '\t':
        literal += "\\t";
        break;
      default:
        if (byte >= 0x20 && byte < 0x7F) {
          literal += c;
        } else {
          // Any other byte, 0x7F and bytes from 0x80 up included, becomes a two-digit hex escape.
          StringAppendF(&literal, "\\x%02X", byte);
          after_hex = true;
        }
    }
  }
  return literal + "\"";
}

std::string DescribeFuzzFailure(const FuzzFailure& failure) {
  // Indexed by |failure.kind|, so the order of these names follows that of the kinds.
  static const char* const kKinds[] = {"failed", "crashed", "hung",
                                       "did not run"};
  // For NOT_STARTED the case number is the first case that did not run, and no input belongs to
  // it.
  std::string text =
      failure.kind == FuzzFailure::NOT_STARTED
          ? StringPrintf("cases from %d on did not run: ", failure.case_number)
          : StringPrintf("case %d %s: ", failure.case_number,
                         kKinds[failure.kind]);
  text += failure.detail;
  if (failure.kind != FuzzFailure::NOT_STARTED) {
    StringAppendF(&text, "\ninput (%u bytes): ",
                  static_cast<unsigned>(failure.input.size()));
    text += FuzzInputAsLiteral(failure.input);
  }
  return text;
}

}  // namespace test
}  // namespace base
