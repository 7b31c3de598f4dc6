// The sample set of a sparse histogram: an ordered map from sample value to
// count. It has no lock; the owning histogram serialises access.

#ifndef BASE_METRICS_SAMPLE_MAP_H_
#define BASE_METRICS_SAMPLE_MAP_H_

#include <stdint.h>

#include <map>
#include <memory>

#include "base/metrics/histogram_samples.h"

namespace base {

class SampleMap : public HistogramSamples {
 public:
  explicit SampleMap(uint64_t id);
  ~SampleMap() override;

  void Accumulate(Sample value, Count count) override;
  Count GetCount(Sample value) const override;
  Count TotalCount() const override;
  // Ascending values with a non-zero count; each entry spans
  // [value, value + 1).
  std::unique_ptr<SampleCountIterator> Iterator() const override;

 protected:
  // Every entry must be one value wide.
  bool AddSubtractImpl(SampleCountIterator* iter, Operator op) override;

 private:
  std::map<Sample, Count> sample_counts_;
};

}  // namespace base

#endif  // BASE_METRICS_SAMPLE_MAP_H_
