/*
 * Tests SampleMap directly: accumulation with negative and zero counts, ascending iteration that
 * skips zero entries, pickle round trips at INT_MIN and INT_MAX, refusal of entries wider than one
 * value, and subtraction back to empty.
 */
#include "base/metrics/sample_map.h"

#include <limits.h>

#include <memory>

#include "base/metrics/bucket_boundaries.h"
#include "base/metrics/sample_vector.h"
#include "base/pickle.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(SampleMapTest, AccumulateAndIterateInOrder) {
  SampleMap samples(9);
  samples.Accumulate(100, 2);
  samples.Accumulate(-5, 1);
  samples.Accumulate(7, 3);
  samples.Accumulate(7, -3);  // Leaves an entry of 0, which is skipped.
  EXPECT_EQ(2, samples.GetCount(100));
  EXPECT_EQ(0, samples.GetCount(7));
  EXPECT_EQ(0, samples.GetCount(8));
  EXPECT_EQ(3, samples.TotalCount());
  EXPECT_EQ(3, samples.redundant_count());
  // The sum is 100 × 2 + (-5) + 7 × 3 - 7 × 3 = 195, and the redundant count is 2 + 1 + 3 - 3 = 3.
  EXPECT_EQ(195, samples.sum());

  std::unique_ptr<SampleCountIterator> it = samples.Iterator();
  int minimum, maximum, count;
  size_t index;
  ASSERT_FALSE(it->Done());
  it->Get(&minimum, &maximum, &count);
  EXPECT_EQ(-5, minimum);
  // Map entries are one value wide, so -5 reports upper bound -4.
  EXPECT_EQ(-4, maximum);
  EXPECT_EQ(1, count);
  // A map iterator has no bucket index.
  EXPECT_FALSE(it->GetBucketIndex(&index));
  it->Next();
  ASSERT_FALSE(it->Done());
  it->Get(&minimum, &maximum, &count);
  EXPECT_EQ(100, minimum);
  EXPECT_EQ(101, maximum);
  EXPECT_EQ(2, count);
  it->Next();
  EXPECT_TRUE(it->Done());
}

TEST(SampleMapTest, SerializeRoundTripIncludingExtremeValues) {
  SampleMap source(1);
  source.Accumulate(INT_MIN, 1);
  source.Accumulate(0, 4);
  // The upper bound of INT_MAX wraps to INT_MIN in the serialised triple, and AddFromPickle still
  // accepts it.
  source.Accumulate(INT_MAX, 2);
  Pickle pickle;
  ASSERT_TRUE(source.Serialize(&pickle));

  SampleMap copy(1);
  PickleIterator iter(pickle);
  ASSERT_TRUE(copy.AddFromPickle(&iter));
  EXPECT_EQ(1, copy.GetCount(INT_MIN));
  EXPECT_EQ(4, copy.GetCount(0));
  EXPECT_EQ(2, copy.GetCount(INT_MAX));
  EXPECT_EQ(source.sum(), copy.sum());
  EXPECT_EQ(7, copy.redundant_count());

  // Snapshot-style copies go through the same entries.
  SampleMap added(1);
  // Add reads through Iterator() instead of a pickle, but ends in the same AddSubtractImpl.
  added.Add(source);
  EXPECT_EQ(2, added.GetCount(INT_MAX));
}

TEST(SampleMapTest, WideEntriesAreRefused) {
  BucketBoundaries ranges(4);
  ranges.set_range(1, 1);
  ranges.set_range(2, 10);
  ranges.set_range(3, INT_MAX);
  SampleVector vector(1, &ranges);
  // This SampleVector bucket, [1,10), is nine values wide.
  vector.Accumulate(5, 1);  // Bucket [1,10).
  Pickle pickle;
  ASSERT_TRUE(vector.Serialize(&pickle));

  SampleMap samples(1);
  PickleIterator iter(pickle);
  // The only entry is wider than one value, so it is refused before any count is stored.
  EXPECT_FALSE(samples.AddFromPickle(&iter));
  EXPECT_EQ(0, samples.TotalCount());
}

TEST(SampleMapTest, SubtractingItselfLeavesNothing) {
  SampleMap samples(1);
  samples.Accumulate(3, 2);
  samples.Accumulate(-8, 1);
  SampleMap snapshot(1);
  snapshot.Add(samples);
  samples.Subtract(snapshot);
  EXPECT_EQ(0, samples.TotalCount());
  EXPECT_EQ(0, samples.sum());
  EXPECT_EQ(0, samples.redundant_count());
  // Subtracting leaves keys with count 0, which the iterator skips, so it is Done at once.
  EXPECT_TRUE(samples.Iterator()->Done());
}

}  // namespace
}  // namespace base
