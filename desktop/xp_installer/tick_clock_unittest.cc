/*
 * Feeds tick counts across two wraps and checks the carried 64-bit value of each one.
 */
#include "desktop/xp_installer/tick_clock.h"

#include "gtest/gtest.h"

namespace xp_installer {
namespace {

TEST(TickClockTest, CarriesTheTickCountPastItsWrap) {
  using std::chrono::milliseconds;
  TickClock clock;
  EXPECT_EQ(milliseconds(0xFFFFFF00), clock.At(0xFFFFFF00));
  EXPECT_EQ(milliseconds(0xFFFFFFFF), clock.At(0xFFFFFFFF));
  // 0x2E8 is below the last tick 0xFFFFFFFF, so one wrap is counted and the result is (1 << 32) |
  // 0x2E8.
  EXPECT_EQ(milliseconds(0x100000000 + 0x2E8), clock.At(0x2E8));
  // The same tick again is not below the last one, so no second wrap is counted.
  EXPECT_EQ(milliseconds(0x100000000 + 0x2E8), clock.At(0x2E8));
  EXPECT_EQ(milliseconds(0x1FFFFFFFF), clock.At(0xFFFFFFFF));
  EXPECT_EQ(milliseconds(0x200000000), clock.At(0));
}

}  // namespace
}  // namespace xp_installer
