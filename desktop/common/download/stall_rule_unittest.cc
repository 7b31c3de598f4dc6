/*
 * Exercises StallRule with a 300 ms window and a 1024-byte bound: a request that never answers, a
 * body window that meets the bound and then misses it, and a restart that clears the answer and
 * the count.
 */
#include "desktop/common/download/stall_rule.h"

#include "gtest/gtest.h"

namespace brivo {
namespace download {
namespace {

using std::chrono::milliseconds;
using Verdict = StallRule::Verdict;

TEST(StallRuleTest, ARequestWithoutAnAnswerStallsAtTheWindowsEnd) {
  StallRule rule(milliseconds(300), 1024);
  rule.StartRequest(milliseconds(1000));
  EXPECT_EQ(milliseconds(1300), rule.window_end());
  // Check judges from now == window_end on, so the window is still open at 1299 and is judged at
  // 1300.
  EXPECT_EQ(Verdict::kWindowOpen, rule.Check(milliseconds(1299)));
  EXPECT_EQ(Verdict::kStalled, rule.Check(milliseconds(1300)));
}

TEST(StallRuleTest, EachWindowOfTheBodyMustBringTheBound) {
  StallRule rule(milliseconds(300), 1024);
  rule.StartRequest(milliseconds(0));
  rule.OnAnswer();
  rule.OnBytes(1000);
  rule.OnBytes(24);
  // The two OnBytes calls sum to 1024, which is not below the bound, so this window passes and the
  // count resets.
  EXPECT_EQ(Verdict::kNextWindow, rule.Check(milliseconds(310)));
  EXPECT_EQ(milliseconds(610), rule.window_end());
  EXPECT_EQ(0u, rule.window_bytes());
  // A trickle: new bytes, but fewer than the bound.
  rule.OnBytes(1023);
  EXPECT_EQ(Verdict::kStalled, rule.Check(milliseconds(610)));
}

TEST(StallRuleTest, ANewRequestStartsAFreshWindowWithoutAnAnswer) {
  StallRule rule(milliseconds(300), 1024);
  rule.StartRequest(milliseconds(0));
  rule.OnAnswer();
  rule.OnBytes(5000);
  rule.StartRequest(milliseconds(200));
  EXPECT_FALSE(rule.answered());
  EXPECT_EQ(0u, rule.window_bytes());
  // The restart at 200 moves the end to 500, and there is no answer yet, so the 5000 bytes counted
  // before do not save the window.
  EXPECT_EQ(Verdict::kStalled, rule.Check(milliseconds(500)));
}

}  // namespace
}  // namespace download
}  // namespace brivo
