/*
 * Tests RunFuzzTarget with targets whose failures are fixed up front: twelve scripted cases with
 * one crash, one failed property, one hang and one abort; a target whose input generator always
 * aborts, to test the dead-child limit; and the quoting of an input as a C literal. Each reported
 * input is checked by making that case's input again from the seed and case number.
 */
#include "testing/fuzz_runner.h"

#include <windows.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/fuzz_input.h"

namespace base {
namespace test {
namespace {

std::string MakeEightBytes(FuzzRandom* random) {
  return random->Bytes(8);
}

// A target whose cases behave by case number: the inputs are made up front
// and each case finds its number by its input.
FuzzTarget ScriptedTarget(int case_count,
                          std::string (*behave)(int case_number)) {
  FuzzTarget target;
  target.seed = 0x5EED;
  target.case_count = case_count;
  target.make_input = &MakeEightBytes;
  std::vector<std::string> inputs;
  // The table matches the children's inputs only if case i's input comes from FuzzRandom(seed, i),
  // which the first test also checks.
  for (int i = 0; i < case_count; ++i) {
    FuzzRandom random(target.seed, i);
    inputs.push_back(MakeEightBytes(&random));
  }
  target.run_case = [inputs, behave](const std::string& input) {
    // If two cases drew the same eight bytes, both would get the lower number; an input not in the
    // table gives case_count, which behaves as the default and succeeds.
    const int number = static_cast<int>(
        std::find(inputs.begin(), inputs.end(), input) - inputs.begin());
    return behave(number);
  };
  return target;
}

std::string OneOfEachFailure(int case_number) {
  switch (case_number) {
    case 3: {
      GuardedBytes bytes("abc");
      // One past the end is the no-access page.
      return std::string(
          1, *(static_cast<const volatile char*>(bytes.data()) + bytes.size()));
    }
    case 5:
      return "the property broke";
    // Never returns; the test's 3-second hang_timeout makes this case HUNG.
    case 7:
      ::Sleep(INFINITE);
      return std::string();
    case 9:
      abort();
    default:
      return std::string();
  }
}

TEST(FuzzRunnerTest, ReportsEachFailureWithItsCaseAndInput) {
  FuzzTarget target = ScriptedTarget(12, &OneOfEachFailure);
  target.hang_timeout = TimeDelta::FromSeconds(3);
  const FuzzResult result = RunFuzzTarget(target);

  std::string all;
  for (const FuzzFailure& failure : result.failures)
    all += DescribeFuzzFailure(failure) + "\n";
  // Cases 3, 7 and 9 count as run even though their children did not finish.
  EXPECT_EQ(12, result.cases_run) << all;
  ASSERT_EQ(4u, result.failures.size()) << all;
  const struct {
    FuzzFailure::Kind kind;
    int case_number;
  } kExpected[] = {{FuzzFailure::CRASHED, 3},
                   {FuzzFailure::FAILED, 5},
                   {FuzzFailure::HUNG, 7},
                   {FuzzFailure::CRASHED, 9}};
  for (size_t i = 0; i < result.failures.size(); ++i) {
    const FuzzFailure& failure = result.failures[i];
    SCOPED_TRACE(DescribeFuzzFailure(failure));
    EXPECT_EQ(kExpected[i].kind, failure.kind);
    EXPECT_EQ(kExpected[i].case_number, failure.case_number);
    FuzzRandom random(target.seed, kExpected[i].case_number);
    EXPECT_EQ(MakeEightBytes(&random), failure.input);
  }
  EXPECT_EQ("the property broke", result.failures[1].detail);
  // The crash of case 3 must be reported with its exit code at the very start of detail.
  EXPECT_EQ(0u, result.failures[0].detail.find("exit code 0xC0000005"));
}

std::string CrashMakingTheInput(FuzzRandom*) {
  abort();
}

// The inputs are made in the children only: a generator that crashes takes
// no more than its child down.
TEST(FuzzRunnerTest, StopsAfterTooManyDeadChildren) {
  FuzzTarget target;
  target.case_count = 10;
  target.make_input = &CrashMakingTheInput;
  target.run_case = [](const std::string&) { return std::string(); };
  target.max_dead_children = 2;
  const FuzzResult result = RunFuzzTarget(target);

  // Each dead child began one case, so two count as run; the third failure marks case 2 as not
  // started, and cases 3 to 9 get no failure of their own.
  EXPECT_EQ(2, result.cases_run);
  ASSERT_EQ(3u, result.failures.size());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(FuzzFailure::CRASHED, result.failures[i].kind);
    EXPECT_EQ(i, result.failures[i].case_number);
    EXPECT_NE(std::string::npos,
              result.failures[i].detail.find("while making the input"));
  }
  EXPECT_EQ(FuzzFailure::NOT_STARTED, result.failures[2].kind);
  EXPECT_EQ(2, result.failures[2].case_number);
}

TEST(FuzzRunnerTest, InputAsLiteral) {
  // The quote, backslash, newline and 0x01 are escaped; the literal is then split before 'b' so
  // that 'b' is not read as another hex digit of \x01, while 'g' after \xFF needs no split.
  EXPECT_EQ("\"a\\\"\\\\\\n\\x01\" \"b\\xFFg\"",
            FuzzInputAsLiteral(std::string("a\"\\\n\x01"
                                           "b\xFF"
                                           "g",
                                           8)));
  EXPECT_EQ("\"\"", FuzzInputAsLiteral(std::string()));
}

}  // namespace
}  // namespace test
}  // namespace base
