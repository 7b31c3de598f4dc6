/*
 * Tests the checksum against a fixed expected value and its validity before and after
 * ResetChecksum. Also tests Equals across changed values and sizes, and the fatal check on a
 * negative boundary.
 */
#include "base/metrics/bucket_boundaries.h"

#include "gtest/gtest.h"

namespace base {
namespace {

void Fill(BucketBoundaries* ranges, std::initializer_list<int> values) {
  size_t i = 0;
  for (int value : values)
    ranges->set_range(i++, value);
}

TEST(BucketBoundariesTest, ChecksumIsSeededCrc32WithoutInversion) {
  BucketBoundaries ranges(6);
  Fill(&ranges, {0, 1, 2, 4, 10, 2147483647});
  // Computed independently: zlib's CRC-32 seeded so that its running value
  // starts at 6, with its final inversion undone.
  EXPECT_EQ(0xf33fc801u, ranges.CalculateChecksum());
  EXPECT_FALSE(ranges.HasValidChecksum());
  ranges.ResetChecksum();
  EXPECT_TRUE(ranges.HasValidChecksum());
}

TEST(BucketBoundariesTest, EqualsComparesChecksumSizeAndValues) {
  BucketBoundaries a(4);
  BucketBoundaries b(4);
  Fill(&a, {0, 1, 5, 2147483647});
  Fill(&b, {0, 1, 5, 2147483647});
  a.ResetChecksum();
  b.ResetChecksum();
  EXPECT_TRUE(a.Equals(&b));

  b.set_range(2, 6);
  EXPECT_FALSE(a.Equals(&b));  // Stale checksum, different value.
  b.ResetChecksum();
  // Both checksums are now valid, but the values still differ at index 2 (5 against 6).
  EXPECT_FALSE(a.Equals(&b));

  BucketBoundaries c(5);
  Fill(&c, {0, 1, 5, 2147483647, 2147483647});
  c.ResetChecksum();
  // Sizes 4 and 5 differ, so Equals fails whatever the checksums are.
  EXPECT_FALSE(a.Equals(&c));
}

TEST(BucketBoundariesDeathTest, NegativeBoundaryIsFatal) {
  BucketBoundaries ranges(3);
  // The empty pattern accepts any death message.
  EXPECT_DEATH(ranges.set_range(1, -1), "");
}

}  // namespace
}  // namespace base
