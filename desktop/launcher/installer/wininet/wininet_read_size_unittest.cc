#include "desktop/launcher/installer/wininet/wininet_read_size.h"

#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

base::TimeDelta Ms(int ms) {
  return base::TimeDelta::FromMilliseconds(ms);
}

TEST(WininetReadSizeTest, FastFullReadsGrowItUpToTheMaximum) {
  WininetReadSize size;
  EXPECT_EQ(WininetReadSize::kInitialSize, size.size());
  // A short read (the end of a body) says nothing about the link.
  size.OnRead(size.size() - 1, Ms(1));
  EXPECT_EQ(WininetReadSize::kInitialSize, size.size());
  // Nor does a full one of ordinary speed.
  size.OnRead(size.size(), Ms(WininetReadSize::kFastReadMs));
  EXPECT_EQ(WininetReadSize::kInitialSize, size.size());
  size.OnRead(size.size(), Ms(1));
  EXPECT_EQ(2 * WininetReadSize::kInitialSize, size.size());
  for (int i = 0; i < 20; ++i)
    size.OnRead(size.size(), Ms(0));
  EXPECT_EQ(WininetReadSize::kMaxSize, size.size());
}

TEST(WininetReadSizeTest, SlowReadsShrinkItDownToTheMinimumAndResetRestores) {
  WininetReadSize size;
  size.OnRead(size.size(), Ms(WininetReadSize::kSlowReadMs + 1));
  EXPECT_EQ(WininetReadSize::kInitialSize / 2, size.size());
  // Slow but partial reads shrink it too.
  for (int i = 0; i < 20; ++i)
    size.OnRead(10, Ms(WininetReadSize::kSlowReadMs + 1));
  EXPECT_EQ(WininetReadSize::kMinSize, size.size());
  size.Reset();
  EXPECT_EQ(WininetReadSize::kInitialSize, size.size());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
