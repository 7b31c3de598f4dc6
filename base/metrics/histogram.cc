/*
 * Builds exponential and linear bucketed histograms, and records, snapshots and prints their
 * samples. A factory clamps its arguments and returns any histogram the statistics recorder
 * already knows under that name. Otherwise it lays out fresh boundaries, registers them and passes
 * the new histogram to the recorder through Publish. Each histogram keeps live counts in one
 * SampleVector and, after the first TakeDelta, the counts already reported in a second one;
 * snapshots copy the live counts, so printing and deltas work on a fixed view. LinearHistogram
 * reuses all of this and overrides only the layout, density, labels and which empty buckets are
 * drawn.
 */
#include "base/metrics/histogram.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/logging.h"
#include "base/metrics/sample_vector.h"
#include "base/metrics/statistics_recorder.h"
#include "base/pickle.h"
#include "base/strings/stringprintf.h"
#include "base/values.h"

namespace base {

namespace {

using Sample = HistogramBase::Sample;

// Histograms of count mismatches found by CheckConsistency, created on first
// use.
std::atomic<HistogramBase*> g_inconsistent_count_high{nullptr};
std::atomic<HistogramBase*> g_inconsistent_count_low{nullptr};

void RecordCountMismatch(std::atomic<HistogramBase*>* slot,
                         const char* name,
                         int64_t difference) {
  // Creates the mismatch histogram on first use (1 to 1000000 in 50 buckets) and caches the
  // pointer, so later calls only load it. A difference above 2147483647 is stored as that value,
  // so the cast to Sample cannot wrap.
  HistogramBase* histogram = slot->load(std::memory_order_acquire);
  if (!histogram) {
    histogram = Histogram::FactoryGet(name, 1, 1000000, 50,
                                      HistogramBase::kUmaTargetedHistogramFlag);
    slot->store(histogram, std::memory_order_release);
  }
  histogram->Add(static_cast<Sample>(
      std::min<int64_t>(difference, HistogramBase::kSampleTypeMax)));
}

// |value| in milliseconds, saturated to the Sample range.
Sample ToMilliseconds(TimeDelta value) {
  // Saturates in both directions: 30 days is 2592000000 ms, which is above the Sample range, so it
  // becomes 2147483647, and ClampArguments then lowers that to 2147483646.
  const int64_t ms = value.InMilliseconds();
  return static_cast<Sample>(std::max<int64_t>(
      std::numeric_limits<Sample>::min(),
      std::min<int64_t>(ms, HistogramBase::kSampleTypeMax)));
}

double Percentage(int64_t part, int64_t total) {
  // A zero total gives 0 rather than a division by zero, as happens for a histogram with no
  // samples.
  return total == 0 ? 0.0 : 100.0 * part / total;
}

// New ranges of |bucket_count| buckets laid out by |initialize| and
// registered with the statistics recorder, which must not know them yet.
std::unique_ptr<BucketBoundaries> MakeRegisteredRanges(
    Sample minimum,
    Sample maximum,
    uint32_t bucket_count,
    void (*initialize)(Sample, Sample, BucketBoundaries*)) {
  std::unique_ptr<BucketBoundaries> ranges(
      new BucketBoundaries(bucket_count + 1));
  initialize(minimum, maximum, ranges.get());
  const BucketBoundaries* registered =
      StatisticsRecorder::RegisterOrDeleteDuplicateRanges(ranges.get());
  // Fatal if the recorder returns any pointer other than the new ranges, so these ranges must not
  // match ranges it already holds.
  CHECK_EQ(registered, ranges.get());
  return ranges;
}

}  // namespace

// Histogram -------------------------------------------------------------------

// static
HistogramBase* Histogram::FactoryGet(const std::string& name,
                                     Sample minimum,
                                     Sample maximum,
                                     uint32_t bucket_count,
                                     int32_t flags) {
  // Clamping comes before the lookup, so an existing histogram is returned unchanged even when its
  // own arguments differ.
  ClampArguments(&minimum, &maximum, &bucket_count);
  HistogramBase* found = StatisticsRecorder::FindHistogram(name);
  if (found)
    return found;
  std::unique_ptr<BucketBoundaries> ranges = MakeRegisteredRanges(
      minimum, maximum, bucket_count, &InitializeBucketRanges);
  return Publish(new Histogram(name, minimum, maximum, std::move(ranges)),
                 flags);
}

// static
HistogramBase* Histogram::FactoryTimeGet(const char* name,
                                         TimeDelta minimum,
                                         TimeDelta maximum,
                                         uint32_t bucket_count,
                                         int32_t flags) {
  return FactoryGet(name, ToMilliseconds(minimum), ToMilliseconds(maximum),
                    bucket_count, flags);
}

// static
void Histogram::ClampArguments(Sample* minimum,
                               Sample* maximum,
                               uint32_t* bucket_count) {
  if (*minimum < 1)
    *minimum = 1;
  if (*maximum >= kSampleTypeMax)
    *maximum = kSampleTypeMax - 1;
  if (*bucket_count >= kBucketCountMax)
    *bucket_count = kBucketCountMax - 1;
  // An underflow, an overflow and at least one bucket in between; the
  // linear layout divides by bucket count - 2.
  if (*bucket_count < 3)
    *bucket_count = 3;
}

// static
HistogramBase* Histogram::Publish(Histogram* histogram, int32_t flags) {
  // Clears kIsPersistent from the caller's flags before registration; every other flag is kept.
  histogram->SetFlags(flags & ~kIsPersistent);
  return StatisticsRecorder::RegisterOrDeleteDuplicate(histogram);
}

// static
void Histogram::InitializeBucketRanges(Sample minimum,
                                       Sample maximum,
                                       BucketBoundaries* ranges) {
  // Boundary 0 stays at the constructor's 0 and boundary 1 is the minimum. Each following boundary
  // splits the remaining log distance to the maximum evenly over the buckets left, rounded to the
  // nearest integer. For minimum 1, maximum 100 and 5 buckets, this gives 5, then 22, then 100,
  // with 2147483647 as the last entry: 0, 1, 5, 22, 100, 2147483647.
  const size_t bucket_count = ranges->bucket_count();
  const double log_max = log(static_cast<double>(maximum));
  ranges->set_range(1, minimum);
  int64_t current = minimum;
  for (size_t i = 2; i < bucket_count; ++i) {
    const double log_current = log(static_cast<double>(current));
    const double log_next =
        log_current + (log_max - log_current) / (bucket_count - i);
    const double next = floor(exp(log_next) + 0.5);
    // When rounding would not move past the previous boundary, as in small, dense ranges, the
    // boundary advances by 1 so that the ranges stay strictly ascending.
    if (next > current && next < kSampleTypeMax)
      current = static_cast<int64_t>(next);
    else
      ++current;
    // Fatal if the advancing reaches 2147483647, a value only the last entry holds.
    CHECK_LT(current, static_cast<int64_t>(kSampleTypeMax));
    ranges->set_range(i, static_cast<Sample>(current));
  }
  ranges->set_range(bucket_count, kSampleTypeMax);
  ranges->ResetChecksum();
}

Histogram::Histogram(const std::string& name,
                     Sample minimum,
                     Sample maximum,
                     std::unique_ptr<const BucketBoundaries> ranges)
    : HistogramBase(name),
      declared_min_(minimum),
      declared_max_(maximum),
      bucket_ranges_(std::move(ranges)),
      samples_(new SampleVector(HashMetricName(name), bucket_ranges_.get())) {}

Histogram::~Histogram() {}

uint64_t Histogram::Id() const {
  return samples_->id();
}

HistogramType Histogram::Type() const {
  return HISTOGRAM;
}

bool Histogram::MatchesArguments(Sample expected_minimum,
                                 Sample expected_maximum,
                                 uint32_t expected_bucket_count) const {
  return expected_minimum == declared_min_ &&
         expected_maximum == declared_max_ &&
         expected_bucket_count == BucketCount();
}

void Histogram::AddCount(Sample value, int count) {
  if (count < 1)
    return;
  if (value < 0)
    value = 0;
  if (value > kSampleTypeMax - 1)
    value = kSampleTypeMax - 1;
  samples_->Accumulate(value, count);
}

void Histogram::AddSamples(const HistogramSamples& samples) {
  samples_->Add(samples);
}

bool Histogram::AddSamplesFromPickle(PickleIterator* iter) {
  return samples_->AddFromPickle(iter);
}

int Histogram::CheckConsistency(const HistogramSamples& samples) const {
  int inconsistencies = NO_INCONSISTENCIES;
  // The recomputed checksum must match the stored one, so any boundary changed after ResetChecksum
  // is reported.
  if (!bucket_ranges_->HasValidChecksum())
    inconsistencies |= RANGE_CHECKSUM_ERROR;

  Sample previous = -1;
  // Only indices below BucketCount() are compared, each against the one before it; equal
  // neighbours count as out of order.
  for (uint32_t index = 0; index < BucketCount(); ++index) {
    const Sample range = bucket_ranges_->range(index);
    if (index > 0 && range <= previous)
      inconsistencies |= BUCKET_ORDER_ERROR;
    previous = range;
  }

  // Computed in 64 bits so that the difference of the two counts cannot overflow; a positive value
  // means the redundant count is ahead of the bucket total.
  const int64_t delta = static_cast<int64_t>(samples.redundant_count()) -
                        samples.TotalCount();
  if (delta > 0) {
    RecordCountMismatch(&g_inconsistent_count_high,
                        "Histogram.InconsistentCountHigh", delta);
    // Every mismatch is recorded, but only one above 5 is flagged: a difference of 3 is recorded
    // and tolerated, while one of 7 sets COUNT_HIGH_ERROR.
    if (delta > kCommonRaceBasedCountMismatch)
      inconsistencies |= COUNT_HIGH_ERROR;
  } else if (delta < 0) {
    RecordCountMismatch(&g_inconsistent_count_low,
                        "Histogram.InconsistentCountLow", -delta);
    if (-delta > kCommonRaceBasedCountMismatch)
      inconsistencies |= COUNT_LOW_ERROR;
  }
  return inconsistencies;
}

std::unique_ptr<SampleVector> Histogram::SnapshotSampleVector() const {
  // Copies the live counts into a new vector with the same id and boundaries, so later reads of
  // the copy do not see counts added afterwards.
  std::unique_ptr<SampleVector> snapshot(
      new SampleVector(samples_->id(), bucket_ranges_.get()));
  snapshot->Add(*samples_);
  return snapshot;
}

std::unique_ptr<HistogramSamples> Histogram::Snapshot() const {
  return SnapshotSampleVector();
}

std::unique_ptr<HistogramSamples> Histogram::TakeDelta() {
  std::unique_ptr<SampleVector> snapshot = SnapshotSampleVector();
  // The first call starts from an empty record of logged counts, so it returns everything recorded
  // so far.
  if (!logged_samples_) {
    logged_samples_.reset(
        new SampleVector(samples_->id(), bucket_ranges_.get()));
  }
  // Subtracting what was already reported leaves only the new samples, which are then added to the
  // record: counts of 10 and then 15 in a bucket give deltas of 10 and then 5.
  snapshot->Subtract(*logged_samples_);
  logged_samples_->Add(*snapshot);
  return std::move(snapshot);
}

void Histogram::WriteHtml(std::string* output) const {
  output->append("<PRE>");
  WriteAscii("<br>", output);
  output->append("</PRE>");
}

void Histogram::WriteText(std::string* output) const {
  WriteAscii("\n", output);
}

void Histogram::WriteAscii(const char* newline, std::string* output) const {
  std::unique_ptr<SampleVector> snapshot = SnapshotSampleVector();
  const Count sample_count = snapshot->TotalCount();
  const double average =
      sample_count ? static_cast<double>(snapshot->sum()) / sample_count : 0;
  WriteAsciiHeader(sample_count, &average, output);
  output->append(newline);

  const uint32_t bucket_count = BucketCount();
  double peak = 0;
  size_t print_width = 1;
  // In this first pass, the peak density scales every bar, and the label width comes only from
  // non-empty buckets, so long labels of empty buckets do not widen the column.
  for (uint32_t i = 0; i < bucket_count; ++i) {
    const Count count = snapshot->GetCountAtIndex(i);
    peak = std::max(peak, BucketDensity(count, i));
    if (count)
      print_width = std::max(print_width, BucketLabel(i).size() + 1);
  }

  int64_t past = 0;
  for (uint32_t i = 0; i < bucket_count; ++i) {
    const Count current = snapshot->GetCountAtIndex(i);
    if (!current && !ShowsEmptyBucket(i))
      continue;
    const std::string range = BucketLabel(i);
    output->append(range);
    if (range.size() < print_width + 1)
      output->append(print_width + 1 - range.size(), ' ');
    // An empty bucket followed by another empty one prints its label and "..." and skips the rest
    // of the run; the loop's increment then lands on the next non-empty bucket. A lone empty
    // bucket is drawn with an empty bar.
    if (current == 0 && i + 1 < bucket_count &&
        snapshot->GetCountAtIndex(i + 1) == 0) {
      while (i + 1 < bucket_count && snapshot->GetCountAtIndex(i + 1) == 0)
        ++i;
      output->append("... ");
      output->append(newline);
      continue;
    }
    WriteAsciiBucketGraph(BucketDensity(current, i), peak, output);
    StringAppendF(output, " (%d = %3.1f%%)", current,
                  Percentage(current, sample_count));
    // The braces show the share of samples in all earlier buckets; the first bucket has no earlier
    // buckets, so it leaves them out.
    if (i > 0)
      StringAppendF(output, " {%3.1f%%}", Percentage(past, sample_count));
    output->append(newline);
    past += current;
  }
}

bool Histogram::WriteParameters(Pickle* pickle) const {
  // Writes the name, flags, minimum, maximum, bucket count and checksum in that order; the chain
  // stops at the first failed write and returns false.
  return pickle->WriteString(histogram_name()) && pickle->WriteInt(flags()) &&
         pickle->WriteInt(declared_min_) && pickle->WriteInt(declared_max_) &&
         pickle->WriteInt(static_cast<int>(BucketCount())) &&
         pickle->WriteUInt32(bucket_ranges_->checksum());
}

void Histogram::DescribeParameters(DictionaryValue* params) const {
  params->SetString("type", HistogramTypeToString(Type()));
  params->SetInteger("min", declared_min_);
  params->SetInteger("max", declared_max_);
  params->SetInteger("bucket_count", static_cast<int>(BucketCount()));
}

void Histogram::DescribeBuckets(Count* count,
                                int64_t* sum,
                                ListValue* buckets) const {
  std::unique_ptr<SampleVector> snapshot = SnapshotSampleVector();
  *count = snapshot->TotalCount();
  *sum = snapshot->sum();
  const uint32_t bucket_count = BucketCount();
  for (uint32_t i = 0; i < bucket_count; ++i) {
    const Count bucket = snapshot->GetCountAtIndex(i);
    // Empty buckets are left out, and the last bucket gets no "high" because its upper boundary is
    // the 2147483647 end entry.
    if (bucket == 0)
      continue;
    std::unique_ptr<DictionaryValue> entry(new DictionaryValue);
    entry->SetInteger("low", Boundary(i));
    if (i + 1 != bucket_count)
      entry->SetInteger("high", Boundary(i + 1));
    entry->SetInteger("count", bucket);
    buckets->Append(std::move(entry));
  }
}

HistogramBase::Sample Histogram::Boundary(uint32_t index) const {
  return bucket_ranges_->range(index);
}

uint32_t Histogram::BucketCount() const {
  return static_cast<uint32_t>(bucket_ranges_->bucket_count());
}

bool Histogram::ShowsEmptyBucket(uint32_t index) const {
  return true;
}

double Histogram::BucketDensity(Count count, uint32_t index) const {
  const double kTransitionWidth = 5;
  double width = static_cast<double>(Boundary(index + 1)) - Boundary(index);
  // Widths above 5 are capped, so a wide exponential bucket is not flattened: 10 samples in a
  // bucket of width 1 give 10, and in one from 22 to 100 they give 2.
  if (width > kTransitionWidth)
    width = kTransitionWidth;
  return count / width;
}

std::string Histogram::BucketLabel(uint32_t index) const {
  return FormatSample(Boundary(index));
}

// LinearHistogram -------------------------------------------------------------

// static
HistogramBase* LinearHistogram::FactoryGet(const char* name,
                                           Sample minimum,
                                           Sample maximum,
                                           uint32_t bucket_count,
                                           int32_t flags) {
  return FactoryGetWithRangeDescription(name, minimum, maximum, bucket_count,
                                        flags, nullptr);
}

// static
HistogramBase* LinearHistogram::FactoryGetWithRangeDescription(
    const std::string& name,
    Sample minimum,
    Sample maximum,
    uint32_t bucket_count,
    int32_t flags,
    const DescriptionPair* descriptions) {
  ClampArguments(&minimum, &maximum, &bucket_count);
  HistogramBase* found = StatisticsRecorder::FindHistogram(name);
  if (found)
    return found;
  std::unique_ptr<BucketBoundaries> ranges = MakeRegisteredRanges(
      minimum, maximum, bucket_count, &InitializeBucketRanges);
  LinearHistogram* histogram =
      new LinearHistogram(name, minimum, maximum, std::move(ranges));
  // Reads rows until a null description, and a repeated sample keeps the later row's text. A null
  // table adds nothing.
  for (size_t i = 0; descriptions && descriptions[i].description; ++i) {
    histogram->bucket_description_[descriptions[i].sample] =
        descriptions[i].description;
  }
  return Publish(histogram, flags);
}

// static
void LinearHistogram::InitializeBucketRanges(Sample minimum,
                                             Sample maximum,
                                             BucketBoundaries* ranges) {
  const size_t bucket_count = ranges->bucket_count();
  CHECK_GE(bucket_count, 3u);
  const double min = minimum;
  const double max = maximum;
  for (size_t i = 1; i < bucket_count; ++i) {
    // Boundaries 1 to bucket count - 1 run evenly from the minimum to the maximum, rounded to the
    // nearest integer. For minimum 1, maximum 10 and 5 buckets, the divisor is 3 and the ranges
    // are 0, 1, 4, 7, 10, 2147483647.
    const double linear_range =
        (min * (bucket_count - 1 - i) + max * (i - 1)) / (bucket_count - 2);
    ranges->set_range(i, static_cast<Sample>(linear_range + 0.5));
  }
  ranges->set_range(bucket_count, kSampleTypeMax);
  ranges->ResetChecksum();
}

LinearHistogram::LinearHistogram(const std::string& name,
                                 Sample minimum,
                                 Sample maximum,
                                 std::unique_ptr<const BucketBoundaries> ranges)
    : Histogram(name, minimum, maximum, std::move(ranges)) {}

LinearHistogram::~LinearHistogram() {}

HistogramType LinearHistogram::Type() const {
  return LINEAR_HISTOGRAM;
}

bool LinearHistogram::ShowsEmptyBucket(uint32_t index) const {
  // Buckets whose lower bound has a description are skipped when empty; all others are drawn.
  return bucket_description_.find(Boundary(index)) ==
         bucket_description_.end();
}

double LinearHistogram::BucketDensity(Count count, uint32_t index) const {
  const double width =
      static_cast<double>(Boundary(index + 1)) - Boundary(index);
  // Rounding can make neighbouring boundaries equal when there are more buckets than values
  // (minimum 1, maximum 3, 10 buckets), and such a zero-width bucket gets density 0 instead of a
  // division by zero.
  return width > 0 ? count / width : 0;
}

std::string LinearHistogram::BucketLabel(uint32_t index) const {
  auto it = bucket_description_.find(Boundary(index));
  if (it != bucket_description_.end())
    return it->second;
  return Histogram::BucketLabel(index);
}

}  // namespace base
