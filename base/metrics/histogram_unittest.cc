/*
 * Tests the histograms built on HistogramBase: argument clamping at construction, exponential and
 * linear bucket boundaries, sample clamping, deltas, pickled transfer, consistency tolerance, text
 * and HTML rendering, and the parameter and bucket descriptions. Histograms come from the
 * factories and are inspected through Snapshot, RangesOf or the Histogram class itself.
 */
#include "base/metrics/histogram.h"

#include <limits.h>

#include <memory>
#include <string>
#include <vector>

#include "base/metrics/histogram_samples.h"
#include "base/pickle.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace base {
namespace {

std::vector<int> RangesOf(const HistogramBase* histogram) {
  // The downcast relies on RangesOf only being called on histograms from the Histogram and
  // LinearHistogram factories.
  const BucketBoundaries* ranges =
      static_cast<const Histogram*>(histogram)->bucket_ranges();
  std::vector<int> values;
  // One value per boundary, so n buckets give n + 1 values.
  for (size_t i = 0; i < ranges->size(); ++i)
    values.push_back(ranges->range(i));
  return values;
}

// Factories build histograms that live for the process; the tests own them.
std::unique_ptr<HistogramBase> Exponential(const std::string& name,
                                           int minimum,
                                           int maximum,
                                           uint32_t buckets,
                                           int32_t flags = 0) {
  // Wraps the raw factory result so each test frees its histogram.
  return std::unique_ptr<HistogramBase>(
      Histogram::FactoryGet(name, minimum, maximum, buckets, flags));
}

TEST(HistogramTest, TypeNames) {
  const struct {
    int type;
    const char* name;
  } kCases[] = {{0, "HISTOGRAM"},         {1, "LINEAR_HISTOGRAM"},
                {2, "BOOLEAN_HISTOGRAM"}, {3, "CUSTOM_HISTOGRAM"},
                {4, "SPARSE_HISTOGRAM"},  {5, "UNKNOWN"},
                {-1, "UNKNOWN"}};
  // Codes 5 and -1 lie outside the enum and take the "UNKNOWN" fallback.
  for (const auto& c : kCases)
    EXPECT_EQ(c.name, HistogramTypeToString(c.type)) << c.type;
}

TEST(HistogramTest, IdIsTheBigEndianStartOfTheNamesMd5) {
  auto histogram = Exponential("Base.MessageLoopProblem", 1, 10, 5);
  // Id() is HashMetricName of the name, so it depends only on the name string.
  EXPECT_EQ(0x1a6960f16eb3c7eaull, histogram->Id());
  EXPECT_EQ(0xd41d8cd98f00b204ull, HashMetricName(""));
}

TEST(HistogramTest, FactoryClampsArguments) {
  // Passes minimum 0, maximum INT_MAX, 20000 buckets, and the persistent flag 0x40 together with
  // 0x1.
  auto histogram = Exponential("Clamped", 0, INT_MAX, 20000, 0x40 | 0x1);
  // The stored arguments become 1, INT_MAX - 1 and 16383.
  EXPECT_TRUE(histogram->MatchesArguments(1, INT_MAX - 1, 16383));
  EXPECT_FALSE(histogram->MatchesArguments(0, INT_MAX, 20000));
  EXPECT_EQ(0x1, histogram->flags());  // The persistent flag is dropped.
  EXPECT_EQ(HISTOGRAM, histogram->Type());
  const std::vector<int> ranges = RangesOf(histogram.get());
  // The 16383 buckets plus the INT_MAX top boundary give 16384 values, starting 0, 1.
  ASSERT_EQ(16384u, ranges.size());
  EXPECT_EQ(0, ranges[0]);
  EXPECT_EQ(1, ranges[1]);
  EXPECT_EQ(INT_MAX, ranges.back());
  // A fresh, empty snapshot yields no inconsistency bits.
  EXPECT_EQ(0, histogram->CheckConsistency(*histogram->Snapshot()));
}

TEST(HistogramTest, TooFewBucketsBecomeThree) {
  for (uint32_t buckets : {0u, 1u, 2u}) {
    auto exponential = Exponential("Few", 1, 10, buckets);
    // Bucket counts of 0, 1 and 2 are all stored as 3.
    EXPECT_TRUE(exponential->MatchesArguments(1, 10, 3)) << buckets;
    std::unique_ptr<HistogramBase> linear(
        LinearHistogram::FactoryGet("Few", 1, 10, buckets, 0));
    // Three buckets: [0,1), [1,10) and [10,INT_MAX).
    EXPECT_EQ((std::vector<int>{0, 1, 10, INT_MAX}), RangesOf(linear.get()));
  }
}

TEST(HistogramTest, ExponentialRanges) {
  const struct {
    int minimum;
    int maximum;
    uint32_t buckets;
    std::vector<int> ranges;
  } kCases[] = {
      {1, 10, 5, {0, 1, 2, 4, 10, INT_MAX}},
      // Where the formula would not rise, the boundary is the previous + 1.
      {1, 3, 5, {0, 1, 2, 3, 4, INT_MAX}},
      {1, 1000000, 50, {}},
  };
  // Each case gives buckets + 1 boundaries, from 0 up to INT_MAX. For example, 1..10 in 5 buckets
  // yields 0, 1, 2, 4, 10.
  for (const auto& c : kCases) {
    auto histogram = Exponential("Ranges", c.minimum, c.maximum, c.buckets);
    const std::vector<int> ranges = RangesOf(histogram.get());
    if (!c.ranges.empty()) {
      EXPECT_EQ(c.ranges, ranges);
    } else {
      // Only the size and the position of the maximum are checked: 50 buckets, with 1000000 at
      // index 49, just below the INT_MAX top.
      ASSERT_EQ(51u, ranges.size());
      EXPECT_EQ(1000000, ranges[49]);
    }
    EXPECT_EQ(0, histogram->CheckConsistency(*histogram->Snapshot()));
  }
}

TEST(HistogramTest, LinearRanges) {
  std::unique_ptr<HistogramBase> histogram(
      LinearHistogram::FactoryGet("Linear", 1, 11, 12, 0));
  EXPECT_EQ(LINEAR_HISTOGRAM, histogram->Type());
  // Twelve buckets over 1..11 step by one, with 0 below and INT_MAX above.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, INT_MAX}),
            RangesOf(histogram.get()));

  // Enumeration layout: 1 to boundary in boundary + 1 buckets.
  std::unique_ptr<HistogramBase> enumeration(
      LinearHistogram::FactoryGet("Enum", 1, 3, 4, 0));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, INT_MAX}),
            RangesOf(enumeration.get()));
}

TEST(HistogramTest, EachFactoryCallBuildsItsOwnHistogram) {
  auto first = Exponential("Same.Name", 1, 100, 10);
  auto second = Exponential("Same.Name", 1, 100, 10);
  // The same name gives the same Id, yet the objects and their counts are separate.
  ASSERT_NE(first.get(), second.get());
  EXPECT_EQ(first->Id(), second->Id());
  first->Add(5);
  first->Add(5);
  second->Add(50);
  // Each Snapshot call makes a fresh copy, and every copy sees the two samples of 5.
  EXPECT_EQ(2, first->Snapshot()->TotalCount());
  EXPECT_EQ(2, first->Snapshot()->GetCount(5));
  EXPECT_EQ(0, first->Snapshot()->GetCount(50));
  EXPECT_EQ(1, second->Snapshot()->TotalCount());
}

TEST(HistogramTest, AddClampsValuesAndIgnoresEmptyCounts) {
  auto histogram = Exponential("Add", 1, 10, 5);
  // Counts of 0 and -2 are dropped, leaving the redundant count at 0.
  histogram->AddCount(3, 0);
  histogram->AddCount(3, -2);
  EXPECT_EQ(0, histogram->Snapshot()->redundant_count());

  histogram->Add(-5);
  histogram->Add(INT_MAX);
  histogram->AddCount(3, 4);
  std::unique_ptr<HistogramSamples> samples = histogram->Snapshot();
  // -5 lands in [0,1), and INT_MAX lands in [10,INT_MAX) as INT_MAX - 1. The count of 4 for value
  // 3 is read back through 2, the lower bound of [2,4).
  EXPECT_EQ(1, samples->GetCount(0));
  EXPECT_EQ(1, samples->GetCount(INT_MAX - 1));
  EXPECT_EQ(4, samples->GetCount(2));
  EXPECT_EQ(6, samples->TotalCount());
  // -5 counts as 0, 2147483647 as 2147483646.
  EXPECT_EQ(static_cast<int64_t>(INT_MAX - 1) + 12, samples->sum());
}

TEST(HistogramTest, TimeFactoryAndAddTimeUseMilliseconds) {
  std::unique_ptr<HistogramBase> histogram(Histogram::FactoryTimeGet(
      "Times", TimeDelta::FromMilliseconds(1), TimeDelta::FromSeconds(10), 50,
      0));
  // The time factory stores its bounds in milliseconds, so 1 ms and 10 s become 1 and 10000.
  EXPECT_TRUE(histogram->MatchesArguments(1, 10000, 50));
  // 1500 microseconds is taken as 1 ms. TimeDelta::Max() saturates to INT_MAX in AddTime and is
  // then stored as INT_MAX - 1, like any Add.
  histogram->AddTime(TimeDelta::FromMicroseconds(1500));
  histogram->AddTime(TimeDelta::Max());
  std::unique_ptr<HistogramSamples> samples = histogram->Snapshot();
  EXPECT_EQ(1, samples->GetCount(1));
  EXPECT_EQ(1, samples->GetCount(INT_MAX - 1));
  EXPECT_EQ(1 + static_cast<int64_t>(INT_MAX - 1), samples->sum());
}

TEST(HistogramTest, TakeDeltaReturnsOnlyNewSamples) {
  auto histogram = Exponential("Delta", 1, 100, 10);
  // Three samples of 7 give a first delta with count 3 and sum 21.
  histogram->AddCount(7, 3);
  std::unique_ptr<HistogramSamples> first = histogram->TakeDelta();
  EXPECT_EQ(3, first->TotalCount());
  EXPECT_EQ(21, first->sum());

  histogram->Add(50);
  // The second delta carries only the 50 added since, with sum 50 and redundant count 1.
  std::unique_ptr<HistogramSamples> second = histogram->TakeDelta();
  EXPECT_EQ(1, second->TotalCount());
  EXPECT_EQ(0, second->GetCount(7));
  EXPECT_EQ(1, second->GetCount(50));
  EXPECT_EQ(50, second->sum());
  EXPECT_EQ(1, second->redundant_count());

  // Nothing was added since the last call, so the third delta is empty, while Snapshot still sees
  // all 4 samples.
  EXPECT_EQ(0, histogram->TakeDelta()->redundant_count());
  EXPECT_EQ(4, histogram->Snapshot()->TotalCount());
}

TEST(HistogramTest, SamplesMoveBetweenHistogramsThroughPickles) {
  auto source = Exponential("Source", 1, 100, 10);
  auto target = Exponential("Target", 1, 100, 10);
  source->AddCount(9, 2);
  source->Add(0);
  Pickle pickle;
  // The serialised form holds sum 18 (9 × 2 + 0), redundant count 3, then one triple per non-empty
  // bucket.
  ASSERT_TRUE(source->Snapshot()->Serialize(&pickle));
  PickleIterator iter(pickle);
  // The target has the same bucket layout, so every triple fits.
  ASSERT_TRUE(target->AddSamplesFromPickle(&iter));
  EXPECT_EQ(2, target->Snapshot()->GetCount(9));
  EXPECT_EQ(3, target->Snapshot()->redundant_count());

  target->AddSamples(*source->Snapshot());
  // Adding a second snapshot of the 3 source samples brings the total to 6.
  EXPECT_EQ(6, target->Snapshot()->TotalCount());

  Pickle empty;
  PickleIterator empty_iter(empty);
  // An empty pickle has no sum to read, so AddFromPickle fails at its first read.
  EXPECT_FALSE(target->AddSamplesFromPickle(&empty_iter));
}

TEST(HistogramTest, ConsistencyToleratesSmallCountMismatches) {
  auto histogram = Exponential("Consistency", 1, 100, 10);
  histogram->Add(1);
  // Redundant count minus bucket total, and the bits expected.
  const struct {
    int redundant_extra;
    int bucket_extra;
    int expected;
  } kCases[] = {
      {0, 0, HistogramBase::NO_INCONSISTENCIES},
      {5, 0, HistogramBase::NO_INCONSISTENCIES},
      {6, 0, HistogramBase::COUNT_HIGH_ERROR},
      {0, 5, HistogramBase::NO_INCONSISTENCIES},
      {0, 6, HistogramBase::COUNT_LOW_ERROR},
  };
  for (const auto& c : kCases) {
    // A fresh snapshot each round holds only the one sample of 1, so the cases do not accumulate.
    std::unique_ptr<HistogramSamples> samples = histogram->Snapshot();
    Pickle pickle;
    // A sum of 0 leaves the sample sum unchanged, while the redundant count rises by
    // redundant_extra.
    pickle.WriteInt64(0);
    pickle.WriteInt(c.redundant_extra);
    // Without this triple the pickle has no entries, and AddFromPickle still succeeds.
    if (c.bucket_extra) {
      pickle.WriteInt(1);  // Bucket [1,2).
      pickle.WriteInt(2);
      pickle.WriteInt(c.bucket_extra);
    }
    PickleIterator iter(pickle);
    ASSERT_TRUE(samples->AddFromPickle(&iter));
    // In these cases a difference of 5 between redundant count and bucket total passes either way,
    // while 6 sets the HIGH or LOW bit.
    EXPECT_EQ(c.expected, histogram->CheckConsistency(*samples))
        << c.redundant_extra << " " << c.bucket_extra;
  }
}

TEST(HistogramTest, TextOfAnEmptyHistogram) {
  auto histogram = Exponential("Empty", 1, 10, 5);
  std::string text;
  histogram->WriteText(&text);
  // With zero samples there is no average and no flags, and the body is just the line "0 ... ".
  EXPECT_EQ("Histogram: Empty recorded 0 samples\n0 ... \n", text);
}

TEST(HistogramTest, TextAndHtmlGraph) {
  // Buckets [0,1) [1,2) [2,4) [4,10) [10,max).
  auto histogram = Exponential("Graph", 1, 10, 5, 0x1);
  histogram->AddCount(3, 2);
  histogram->Add(5);
  const std::string dashes(72, '-');
  // Flag 0x1 shows in the header, and the sum 3 + 3 + 5 = 11 over 3 samples gives average 3.7.
  // Bars follow density, not count. [2,4) has 2 / 2 = 1.0, the peak, and gets all 72 dashes. The
  // width of [4,10) is capped at 5, so it has 1 / 5 = 0.2 and int(72 × 0.2 + 0.5) = 14 dashes.
  // Empty [1,2) is not printed, but the last bucket is. Braces hold the share of samples in
  // earlier buckets.
  const std::string expected =
      "Histogram: Graph recorded 3 samples, average = 3.7 (flags = 0x1)\n"
      "0  ... \n"
      "2  " + dashes + "O (2 = 66.7%) {0.0%}\n"
      "4  " + std::string(14, '-') + "O" + std::string(58, ' ') +
      " (1 = 33.3%) {66.7%}\n"
      "10 O" + std::string(72, ' ') + " (0 = 0.0%) {100.0%}\n";
  std::string text;
  histogram->WriteText(&text);
  EXPECT_EQ(expected, text);

  std::string html;
  histogram->WriteHtml(&html);
  std::string expected_html = expected;
  // The HTML output is the same text, with each newline turned into "<br>", inside <PRE>.
  for (size_t pos; (pos = expected_html.find('\n')) != std::string::npos;)
    expected_html.replace(pos, 1, "<br>");
  EXPECT_EQ("<PRE>" + expected_html + "</PRE>", html);
}

TEST(HistogramTest, HexLabelsAndDescriptions) {
  // The null description leaves bucket 3 undescribed, and "kIgnored", listed after it, does not
  // label bucket 4 either.
  const LinearHistogram::DescriptionPair kDescriptions[] = {
      {1, "kFirst"}, {2, "kSecond"}, {3, nullptr}, {4, "kIgnored"}};
  std::unique_ptr<Histogram> histogram(static_cast<Histogram*>(
      LinearHistogram::FactoryGetWithRangeDescription(
          "Described", 1, 5, 6, HistogramBase::kHexRangePrintingFlag,
          kDescriptions)));
  EXPECT_EQ("kFirst", histogram->BucketLabel(1));
  EXPECT_EQ("kSecond", histogram->BucketLabel(2));
  // Undescribed buckets fall back to FormatSample, here in hex.
  EXPECT_EQ("0x3", histogram->BucketLabel(3));
  EXPECT_EQ("0x4", histogram->BucketLabel(4));
  // A described bucket is hidden when empty, while an undescribed one is still shown.
  EXPECT_FALSE(histogram->ShowsEmptyBucket(1));
  EXPECT_TRUE(histogram->ShowsEmptyBucket(3));

  // Samples 0 and 2 give the average of 1.0 expected below.
  histogram->Add(0);
  histogram->Add(2);
  std::string text;
  histogram->WriteText(&text);
  // The hex flag is not listed in the header; a described empty bucket is
  // left out even between two non-empty ones.
  EXPECT_EQ(0u, text.find("Histogram: Described recorded 2 samples, "
                          "average = 1.0\n"));
  EXPECT_EQ(std::string::npos, text.find("kFirst"));
  EXPECT_NE(std::string::npos, text.find("kSecond "));
}

TEST(HistogramTest, BucketDensity) {
  auto exponential = Exponential("Density", 1, 1000, 10);
  std::unique_ptr<HistogramBase> linear(
      LinearHistogram::FactoryGet("Density", 1, 101, 12, 0));
  auto* e = static_cast<Histogram*>(exponential.get());
  auto* l = static_cast<Histogram*>(linear.get());
  // The bucket just below the last; the ASSERT checks that its width is over 5.
  const uint32_t wide = e->BucketCount() - 2;
  ASSERT_GT(e->Boundary(wide + 1) - e->Boundary(wide), 5);
  EXPECT_DOUBLE_EQ(2.0, e->BucketDensity(10, wide));  // Width capped at 5.
  EXPECT_DOUBLE_EQ(10.0, e->BucketDensity(10, 1));    // Width 1.
  // The linear bucket [11,21) is not capped: 10 / 10 = 1.0, whereas the wide exponential bucket
  // gives 10 / 5.
  EXPECT_DOUBLE_EQ(1.0, l->BucketDensity(10, 2));     // Width 10, uncapped.
}

TEST(HistogramTest, ParametersAndBucketDescriptions) {
  auto histogram = Exponential("Params", 1, 10, 5, 0x1);
  histogram->AddCount(3, 2);
  histogram->Add(INT_MAX);

  Pickle pickle;
  // Read back below in this order: name, flags, minimum, maximum, bucket count, then a checksum.
  ASSERT_TRUE(histogram->WriteParameters(&pickle));
  PickleIterator iter(pickle);
  std::string name;
  int flags, minimum, maximum, buckets;
  uint32_t checksum;
  ASSERT_TRUE(iter.ReadString(&name));
  ASSERT_TRUE(iter.ReadInt(&flags));
  ASSERT_TRUE(iter.ReadInt(&minimum));
  ASSERT_TRUE(iter.ReadInt(&maximum));
  ASSERT_TRUE(iter.ReadInt(&buckets));
  ASSERT_TRUE(iter.ReadUInt32(&checksum));
  EXPECT_EQ("Params", name);
  EXPECT_EQ(1, flags);
  EXPECT_EQ(1, minimum);
  EXPECT_EQ(10, maximum);
  EXPECT_EQ(5, buckets);
  EXPECT_EQ(0xf33fc801u, checksum);

  DictionaryValue params;
  histogram->DescribeParameters(&params);
  std::string type;
  int value;
  EXPECT_TRUE(params.GetString("type", &type));
  EXPECT_EQ("HISTOGRAM", type);
  EXPECT_TRUE(params.GetInteger("bucket_count", &value));
  EXPECT_EQ(5, value);
  EXPECT_TRUE(params.GetInteger("max", &value));
  EXPECT_EQ(10, value);

  HistogramBase::Count count = 0;
  int64_t sum = 0;
  ListValue list;
  histogram->DescribeBuckets(&count, &sum, &list);
  // Three samples, 3 twice and INT_MAX once (stored as INT_MAX - 1), so the sum is 6 + INT_MAX -
  // 1.
  EXPECT_EQ(3, count);
  EXPECT_EQ(6 + static_cast<int64_t>(INT_MAX - 1), sum);
  // Only the two non-empty buckets, [2,4) and [10,INT_MAX), are listed.
  ASSERT_EQ(2u, list.GetSize());
  const DictionaryValue* bucket;
  ASSERT_TRUE(list.GetDictionary(0, &bucket));
  EXPECT_TRUE(bucket->GetInteger("low", &value));
  EXPECT_EQ(2, value);
  EXPECT_TRUE(bucket->GetInteger("high", &value));
  EXPECT_EQ(4, value);
  EXPECT_TRUE(bucket->GetInteger("count", &value));
  EXPECT_EQ(2, value);
  ASSERT_TRUE(list.GetDictionary(1, &bucket));
  EXPECT_TRUE(bucket->GetInteger("low", &value));
  EXPECT_EQ(10, value);
  EXPECT_FALSE(bucket->HasKey("high"));  // The last bucket.
}

}  // namespace
}  // namespace base
