// The sample set of a bucketed histogram: one 32-bit count per bucket of a
// BucketBoundaries. The counts are plain cells updated without a lock, so
// concurrent additions to one bucket may lose counts.

#ifndef BASE_METRICS_SAMPLE_VECTOR_H_
#define BASE_METRICS_SAMPLE_VECTOR_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "base/metrics/histogram_samples.h"

namespace base {

class BucketBoundaries;

class SampleVector : public HistogramSamples {
 public:
  // |boundaries| (at least two entries) must outlive this set.
  SampleVector(uint64_t id, const BucketBoundaries* boundaries);
  ~SampleVector() override;

  // A value below the first boundary or at or above the last is fatal.
  void Accumulate(Sample value, Count count) override;
  Count GetCount(Sample value) const override;
  Count TotalCount() const override;
  std::unique_ptr<SampleCountIterator> Iterator() const override;

  // The index i with boundaries[i] <= value < boundaries[i + 1]; fatal when
  // there is none.
  virtual size_t GetBucketIndex(Sample value) const;

  Count GetCountAtIndex(size_t bucket_index) const {
    return counts_[bucket_index];
  }
  size_t bucket_count() const { return counts_.size(); }
  const BucketBoundaries* boundaries() const { return boundaries_; }

 protected:
  bool AddSubtractImpl(SampleCountIterator* iter, Operator op) override;

 private:
  std::vector<Count> counts_;
  const BucketBoundaries* const boundaries_;
};

// Walks the non-empty buckets of a count vector in order.
class SampleVectorIterator : public SampleCountIterator {
 public:
  // Both must outlive the iterator.
  SampleVectorIterator(const std::vector<HistogramBase::Count>* counts,
                       const BucketBoundaries* boundaries);
  ~SampleVectorIterator() override;

  bool Done() const override;
  void Next() override;
  void Get(HistogramBase::Sample* minimum,
           HistogramBase::Sample* maximum,
           HistogramBase::Count* count) const override;
  bool GetBucketIndex(size_t* index) const override;

 private:
  void SkipEmptyBuckets();

  const std::vector<HistogramBase::Count>* const counts_;
  const BucketBoundaries* const boundaries_;
  size_t index_;
};

}  // namespace base

#endif  // BASE_METRICS_SAMPLE_VECTOR_H_
