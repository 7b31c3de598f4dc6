// Test helpers: runs the cases of a fuzz target in child processes, so that
// a case that crashes or hangs is reported with its number and input instead
// of taking the test program down without a word.
//
// A test calls ExpectFuzzTargetHolds from its body. In the test process it
// starts this executable again with the same test selected and the first case
// to run; the child runs the cases in order, putting each case's number and
// input in shared memory before it runs it, and ends. When a child dies or a
// case stops making progress, the parent reports that case's number and
// input and starts a new child at the next case. The parent runs none of the
// target's code.
//
//   TEST(JsonFuzzTest, ReadWriteRoundTrip) {
//     ExpectFuzzTargetHolds(
//         FuzzTarget(0x4A534F4E, 4000, &MakeJsonText, &CheckRoundTrip));
//   }
//
// One case in-process, for a debugger (failures go to standard output):
//   x_unittests.exe --gtest_filter=JsonFuzzTest.*
//       --fuzz-first=17 --fuzz-last=17

#ifndef TESTING_FUZZ_RUNNER_H_
#define TESTING_FUZZ_RUNNER_H_

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "testing/fuzz_input.h"

namespace base {
namespace test {

struct FuzzTarget {
  using MakeInput = std::function<std::string(FuzzRandom* random)>;
  using RunCase = std::function<std::string(const std::string& input)>;

  FuzzTarget();
  FuzzTarget(uint32_t seed,
             int case_count,
             MakeInput make_input,
             RunCase run_case);
  FuzzTarget(const FuzzTarget& other);
  ~FuzzTarget();

  uint32_t seed = 0;
  int case_count = 0;
  // The input of one case, made from |random| alone.
  MakeInput make_input;
  // Runs one case: empty when everything held, otherwise what did not.
  RunCase run_case;
  // A case that runs longer than this counts as hung.
  TimeDelta hang_timeout = TimeDelta::FromSeconds(30);
  // After this many dead children the remaining cases are not run.
  int max_dead_children = 8;
};

struct FuzzFailure {
  enum Kind { FAILED, CRASHED, HUNG, NOT_STARTED };
  Kind kind;
  int case_number;
  // For FAILED, what run_case said; for CRASHED, the exit code.
  std::string detail;
  // Empty when the child died making it.
  std::string input;
};

struct FuzzResult {
  FuzzResult();
  FuzzResult(const FuzzResult& other);
  ~FuzzResult();

  // Cases begun, those that crashed or hung included.
  int cases_run = 0;
  std::vector<FuzzFailure> failures;
};

// Runs every case of |target| in child processes. In a child (started by
// this function) it runs the child's share of the cases and ends the process
// with exit() instead of returning.
FuzzResult RunFuzzTarget(const FuzzTarget& target);

// RunFuzzTarget, a GoogleTest failure for each failed case, and a line with
// the number of cases run.
void ExpectFuzzTargetHolds(const FuzzTarget& target);

// The input as a C string literal (printable ASCII kept, the rest escaped),
// ready to be pasted into a regression test.
std::string FuzzInputAsLiteral(const std::string& input);

// The failure as a report: kind, case number, detail and input.
std::string DescribeFuzzFailure(const FuzzFailure& failure);

}  // namespace test
}  // namespace base

#endif  // TESTING_FUZZ_RUNNER_H_
