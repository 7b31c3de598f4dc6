// Bucketed histograms: exponential (Histogram) and linear (LinearHistogram)
// bucket layouts over a BucketBoundaries that each histogram owns.
//
// Every factory call builds a new histogram while the statistics recorder is
// inactive (always, in this program), so a call site keeps the pointer it
// got. Histograms are meant to live until the process ends.

#ifndef BASE_METRICS_HISTOGRAM_H_
#define BASE_METRICS_HISTOGRAM_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "base/metrics/bucket_boundaries.h"
#include "base/metrics/histogram_base.h"
#include "base/time/time.h"

namespace base {

class SampleVector;

// Exponentially spaced buckets.
class Histogram : public HistogramBase {
 public:
  // Factory arguments at or above these are lowered to one less.
  static constexpr uint32_t kBucketCountMax = 16384;
  // Differences between a snapshot's redundant count and its bucket total
  // up to this size are taken for races between adders.
  static constexpr int kCommonRaceBasedCountMismatch = 5;

  // Builds a new histogram. A minimum below 1 becomes 1, a maximum of
  // 2147483647 becomes 2147483646, a bucket count of 16384 or more becomes
  // 16383 and one below 3 becomes 3. Flag kIsPersistent is dropped.
  static HistogramBase* FactoryGet(const std::string& name,
                                   Sample minimum,
                                   Sample maximum,
                                   uint32_t bucket_count,
                                   int32_t flags);
  // As FactoryGet with the bounds in whole milliseconds.
  static HistogramBase* FactoryTimeGet(const char* name,
                                       TimeDelta minimum,
                                       TimeDelta maximum,
                                       uint32_t bucket_count,
                                       int32_t flags);

  // Fills |ranges| (bucket count + 1 entries) with exponential boundaries
  // from |minimum| to |maximum| and sets the checksum.
  static void InitializeBucketRanges(Sample minimum,
                                     Sample maximum,
                                     BucketBoundaries* ranges);

  ~Histogram() override;

  Sample declared_min() const { return declared_min_; }
  Sample declared_max() const { return declared_max_; }
  const BucketBoundaries* bucket_ranges() const { return bucket_ranges_.get(); }

  // HistogramBase:
  uint64_t Id() const override;
  HistogramType Type() const override;
  bool MatchesArguments(Sample expected_minimum,
                        Sample expected_maximum,
                        uint32_t expected_bucket_count) const override;
  // Negative values count as 0, 2147483647 as 2147483646.
  void AddCount(Sample value, int count) override;
  void AddSamples(const HistogramSamples& samples) override;
  bool AddSamplesFromPickle(PickleIterator* iter) override;
  // Records a count mismatch in "Histogram.InconsistentCountHigh" or
  // "Histogram.InconsistentCountLow".
  int CheckConsistency(const HistogramSamples& samples) const override;
  std::unique_ptr<HistogramSamples> Snapshot() const override;
  std::unique_ptr<HistogramSamples> TakeDelta() override;
  void WriteHtml(std::string* output) const override;
  void WriteText(std::string* output) const override;
  bool WriteParameters(Pickle* pickle) const override;
  void DescribeParameters(DictionaryValue* params) const override;
  void DescribeBuckets(Count* count,
                       int64_t* sum,
                       ListValue* buckets) const override;

  // ranges[index].
  virtual Sample Boundary(uint32_t index) const;
  virtual uint32_t BucketCount() const;
  // Whether the ASCII graph shows bucket |index| when it is empty.
  virtual bool ShowsEmptyBucket(uint32_t index) const;
  // |count| over the bucket's width, the width capped at 5.
  virtual double BucketDensity(Count count, uint32_t index) const;
  // The bucket's lower bound as text.
  virtual std::string BucketLabel(uint32_t index) const;

 protected:
  Histogram(const std::string& name,
            Sample minimum,
            Sample maximum,
            std::unique_ptr<const BucketBoundaries> ranges);

  // Clamps factory arguments as documented at FactoryGet.
  static void ClampArguments(Sample* minimum,
                             Sample* maximum,
                             uint32_t* bucket_count);

  // Steps common to all bucketed factories once |histogram| is built.
  static HistogramBase* Publish(Histogram* histogram, int32_t flags);

 private:
  std::unique_ptr<SampleVector> SnapshotSampleVector() const;
  void WriteAscii(const char* newline, std::string* output) const;

  const Sample declared_min_;
  const Sample declared_max_;
  const std::unique_ptr<const BucketBoundaries> bucket_ranges_;
  std::unique_ptr<SampleVector> samples_;
  // Created by the first TakeDelta.
  std::unique_ptr<SampleVector> logged_samples_;
};

// Evenly spaced buckets, optionally with descriptions of bucket bounds that
// the ASCII graph prints instead of the numbers.
class LinearHistogram : public Histogram {
 public:
  // One row of a description table; a null description ends the table.
  struct DescriptionPair {
    Sample sample;
    const char* description;
  };

  static HistogramBase* FactoryGet(const char* name,
                                   Sample minimum,
                                   Sample maximum,
                                   uint32_t bucket_count,
                                   int32_t flags);
  // |descriptions| may be null.
  static HistogramBase* FactoryGetWithRangeDescription(
      const std::string& name,
      Sample minimum,
      Sample maximum,
      uint32_t bucket_count,
      int32_t flags,
      const DescriptionPair* descriptions);

  // Fills |ranges| with linear boundaries and sets the checksum. Needs at
  // least 3 buckets.
  static void InitializeBucketRanges(Sample minimum,
                                     Sample maximum,
                                     BucketBoundaries* ranges);

  ~LinearHistogram() override;

  HistogramType Type() const override;
  bool ShowsEmptyBucket(uint32_t index) const override;
  double BucketDensity(Count count, uint32_t index) const override;
  std::string BucketLabel(uint32_t index) const override;

 private:
  LinearHistogram(const std::string& name,
                  Sample minimum,
                  Sample maximum,
                  std::unique_ptr<const BucketBoundaries> ranges);

  std::map<Sample, std::string> bucket_description_;
};

}  // namespace base

#endif  // BASE_METRICS_HISTOGRAM_H_
