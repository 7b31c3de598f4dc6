/*
 * Checks SampleVector against a four-bucket layout. The tests cover which bucket a value falls
 * into, how counts, sum and redundant count follow accumulation, and how the iterator skips empty
 * buckets. They also cover how pickled or subtracted sample sets merge in, and that values outside
 * the boundaries end the process.
 */
#include "base/metrics/sample_vector.h"

#include <limits.h>

#include <memory>

#include "base/metrics/bucket_boundaries.h"
#include "base/metrics/sample_map.h"
#include "base/pickle.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Boundaries 0, 1, 2, 4, 2147483647: buckets [0,1) [1,2) [2,4) [4,max).
class SampleVectorTest : public testing::Test {
 protected:
  SampleVectorTest() : ranges_(5) {
    const int values[] = {0, 1, 2, 4, INT_MAX};
    for (size_t i = 0; i < 5; ++i)
      ranges_.set_range(i, values[i]);
    ranges_.ResetChecksum();
  }

  BucketBoundaries ranges_;
};

TEST_F(SampleVectorTest, BucketIndexOfValues) {
  SampleVector samples(1, &ranges_);
  const struct {
    int value;
    size_t bucket;
  } kCases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {1000, 3},
                {INT_MAX - 1, 3}};
  for (const auto& c : kCases)
    EXPECT_EQ(c.bucket, samples.GetBucketIndex(c.value)) << c.value;
}

TEST_F(SampleVectorTest, AccumulateKeepsSumAndRedundantCount) {
  SampleVector samples(7, &ranges_);
  samples.Accumulate(3, 2);
  samples.Accumulate(1000, 1);
  samples.Accumulate(INT_MAX - 1, 2);
  EXPECT_EQ(7u, samples.id());
  EXPECT_EQ(2, samples.GetCount(2));  // Same bucket as 3.
  // 1000 and INT_MAX - 1 both fall in the last bucket [4, max), giving 1 + 2 = 3.
  EXPECT_EQ(3, samples.GetCount(4));
  EXPECT_EQ(0, samples.GetCount(0));
  EXPECT_EQ(5, samples.TotalCount());
  EXPECT_EQ(5, samples.redundant_count());
  // 3 * 2 + 1000 * 1 + (INT_MAX - 1) * 2, which only fits in 64 bits.
  EXPECT_EQ(6 + 1000 + 2 * static_cast<int64_t>(INT_MAX - 1), samples.sum());
}

TEST_F(SampleVectorTest, IteratorSkipsEmptyBuckets) {
  SampleVector samples(1, &ranges_);
  samples.Accumulate(0, 1);
  // 5 lands in bucket 3, leaving buckets 1 and 2 empty for the iterator to skip.
  samples.Accumulate(5, 4);
  std::unique_ptr<SampleCountIterator> it = samples.Iterator();
  int minimum, maximum, count;
  size_t index;
  ASSERT_FALSE(it->Done());
  it->Get(&minimum, &maximum, &count);
  EXPECT_TRUE(it->GetBucketIndex(&index));
  EXPECT_EQ(0, minimum);
  EXPECT_EQ(1, maximum);
  EXPECT_EQ(1, count);
  EXPECT_EQ(0u, index);
  it->Next();
  ASSERT_FALSE(it->Done());
  // A null output pointer is simply not written.
  it->Get(&minimum, nullptr, &count);
  EXPECT_TRUE(it->GetBucketIndex(&index));
  EXPECT_EQ(4, minimum);
  EXPECT_EQ(4, count);
  EXPECT_EQ(3u, index);
  it->Next();
  EXPECT_TRUE(it->Done());
}

TEST_F(SampleVectorTest, SerializeRoundTrip) {
  SampleVector source(1, &ranges_);
  source.Accumulate(1, 3);
  source.Accumulate(3, 1);
  source.Accumulate(100, 2);
  Pickle pickle;
  ASSERT_TRUE(source.Serialize(&pickle));

  SampleVector copy(1, &ranges_);
  // The copy already holds one count in [2,4), so the pickle adds on top of it rather than
  // replacing it.
  copy.Accumulate(3, 1);
  PickleIterator iter(pickle);
  ASSERT_TRUE(copy.AddFromPickle(&iter));
  EXPECT_EQ(3, copy.GetCount(1));
  EXPECT_EQ(2, copy.GetCount(3));
  EXPECT_EQ(2, copy.GetCount(100));
  // 3 + 1 + 2 counts from the pickle plus the 1 already present.
  EXPECT_EQ(7, copy.redundant_count());
  // The extra 3 is the copy's own Accumulate(3, 1).
  EXPECT_EQ(source.sum() + 3, copy.sum());
}

TEST_F(SampleVectorTest, EntriesThatDoNotMatchBucketsAreRefused) {
  // A map's entry [3,4) matches no bucket of the vector.
  SampleMap map(1);
  map.Accumulate(3, 1);
  Pickle pickle;
  ASSERT_TRUE(map.Serialize(&pickle));
  SampleVector samples(1, &ranges_);
  PickleIterator iter(pickle);
  // Refused at the first entry, so no bucket changed.
  EXPECT_FALSE(samples.AddFromPickle(&iter));
  EXPECT_EQ(0, samples.TotalCount());

  // An entry beyond the last bucket runs the buckets out.
  Pickle beyond;
  // Layout as AddFromPickle reads it: the 64-bit sum, the redundant count, then one minimum,
  // maximum, count triple per entry.
  beyond.WriteInt64(0);
  beyond.WriteInt(1);
  // Minimum INT_MAX is above every boundary except the last, so the search runs past all four
  // buckets and fails.
  beyond.WriteInt(INT_MAX);
  beyond.WriteInt(INT_MAX);
  beyond.WriteInt(1);
  PickleIterator beyond_iter(beyond);
  EXPECT_FALSE(samples.AddFromPickle(&beyond_iter));
}

TEST_F(SampleVectorTest, PickleEndingAfterMetadataAddsNoBuckets) {
  Pickle pickle;
  pickle.WriteInt64(42);
  pickle.WriteInt(3);
  pickle.WriteInt(2);  // A partial triple ends the entries.
  SampleVector samples(1, &ranges_);
  PickleIterator iter(pickle);
  // Sum and redundant count are taken from the metadata, and no bucket changes.
  EXPECT_TRUE(samples.AddFromPickle(&iter));
  EXPECT_EQ(42, samples.sum());
  EXPECT_EQ(3, samples.redundant_count());
  EXPECT_EQ(0, samples.TotalCount());
}

TEST_F(SampleVectorTest, PickleWithoutMetadataFails) {
  Pickle pickle;
  // Only the sum is present, so reading the redundant count fails.
  pickle.WriteInt64(42);
  SampleVector samples(1, &ranges_);
  PickleIterator iter(pickle);
  EXPECT_FALSE(samples.AddFromPickle(&iter));
}

TEST_F(SampleVectorTest, SubtractingItselfLeavesNothing) {
  SampleVector samples(1, &ranges_);
  samples.Accumulate(0, 2);
  samples.Accumulate(3, 5);
  SampleVector snapshot(1, &ranges_);
  snapshot.Add(samples);
  // Subtracting the copy removes counts, sum and redundant count alike, so every bucket is zero
  // and the iterator starts out done.
  samples.Subtract(snapshot);
  EXPECT_EQ(0, samples.TotalCount());
  EXPECT_EQ(0, samples.sum());
  EXPECT_EQ(0, samples.redundant_count());
  EXPECT_TRUE(samples.Iterator()->Done());
}

TEST_F(SampleVectorTest, RepeatedBoundariesStillFindTheRightBucket) {
  BucketBoundaries ranges(5);
  // Boundary 3 repeats, so bucket 1 is [3,3) and can hold nothing; value 3 must go to bucket 2.
  const int values[] = {0, 3, 3, 7, INT_MAX};
  for (size_t i = 0; i < 5; ++i)
    ranges.set_range(i, values[i]);
  SampleVector samples(1, &ranges);
  EXPECT_EQ(0u, samples.GetBucketIndex(2));
  EXPECT_EQ(2u, samples.GetBucketIndex(3));
  EXPECT_EQ(3u, samples.GetBucketIndex(7));
}

using SampleVectorDeathTest = SampleVectorTest;

TEST_F(SampleVectorDeathTest, ValueOutsideTheBoundariesIsFatal) {
  SampleVector samples(1, &ranges_);
  // -1 is below boundary 0, and INT_MAX equals the last boundary, which is exclusive; both trip
  // the CHECKs in GetBucketIndex.
  EXPECT_DEATH(samples.Accumulate(-1, 1), "");
  EXPECT_DEATH(samples.Accumulate(INT_MAX, 1), "");
}

}  // namespace
}  // namespace base
