/*
 * Tests ProgressRule's deadline arithmetic: growth by the bound moves the deadline, restarts and
 * trickles do not, and Start resets an earlier download.
 */
#include "desktop/common/download/progress_rule.h"

#include "gtest/gtest.h"

namespace brivo {
namespace download {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

TEST(ProgressRuleTest, GrowthByTheBoundPastTheLongestPutsTheDeadlineOff) {
  ProgressRule rule(minutes(5), 64 * 1024);
  rule.Start(milliseconds(1000));
  // The deadline is the start time plus the five-minute window: 1000 + 300000 = 301000 ms.
  EXPECT_EQ(milliseconds(301000), rule.deadline());
  rule.OnLength(64 * 1024 - 1, milliseconds(2000));
  EXPECT_EQ(milliseconds(301000), rule.deadline());
  rule.OnLength(64 * 1024, milliseconds(3000));
  // Reaching exactly 65536 bytes meets min_growth, so the mark moves to 3000 ms and the deadline
  // to 303000 ms.
  EXPECT_EQ(milliseconds(303000), rule.deadline());
  EXPECT_FALSE(rule.Expired(milliseconds(302999)));
  EXPECT_TRUE(rule.Expired(milliseconds(303000)));
}

TEST(ProgressRuleTest, ABodyThatStartsAgainOrTricklesDoesNotProgress) {
  ProgressRule rule(milliseconds(1000), 64 * 1024);
  rule.Start(milliseconds(0));
  rule.OnLength(1024 * 1024, milliseconds(100));
  const milliseconds deadline = rule.deadline();
  EXPECT_EQ(milliseconds(1100), deadline);
  // A new version from byte 0 up to the same length, again and again.
  for (int round = 1; round <= 3; ++round) {
    // No restart climbs past the longest length of 1 MiB, so OnLength returns early for every
    // length and the mark stays.
    for (uint64_t length = 0; length <= 1024 * 1024; length += 4096)
      rule.OnLength(length, milliseconds(100 + round * 200));
  }
  // Then a trickle past it, a little at a time.
  for (int step = 1; step < 64; ++step)
    rule.OnLength(1024 * 1024 + step * 1024 - 1, milliseconds(900 + step));
  EXPECT_EQ(deadline, rule.deadline());
  EXPECT_EQ(1024u * 1024 + 63 * 1024 - 1, rule.longest());
  EXPECT_TRUE(rule.Expired(milliseconds(1100)));
}

TEST(ProgressRuleTest, StartForgetsAnEarlierDownload) {
  ProgressRule rule(milliseconds(1000), 10);
  rule.Start(milliseconds(0));
  rule.OnLength(500, milliseconds(10));
  rule.Start(milliseconds(5000));
  EXPECT_EQ(0u, rule.longest());
  rule.OnLength(10, milliseconds(5500));
  EXPECT_EQ(milliseconds(6500), rule.deadline());
}

}  // namespace
}  // namespace download
}  // namespace brivo
