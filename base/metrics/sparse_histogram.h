// A histogram that counts each sample value exactly, in an ordered map. All
// access to the samples is under the histogram's own lock.

#ifndef BASE_METRICS_SPARSE_HISTOGRAM_H_
#define BASE_METRICS_SPARSE_HISTOGRAM_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "base/metrics/histogram_base.h"
#include "base/synchronization/lock.h"

namespace base {

class SampleMap;

class SparseHistogram : public HistogramBase {
 public:
  // Builds a new histogram (the statistics recorder being inactive). Flag
  // kIsPersistent is dropped.
  static HistogramBase* FactoryGet(const std::string& name, int32_t flags);

  ~SparseHistogram() override;

  // HistogramBase:
  uint64_t Id() const override;
  HistogramType Type() const override;
  // Always false.
  bool MatchesArguments(Sample expected_minimum,
                        Sample expected_maximum,
                        uint32_t expected_bucket_count) const override;
  void AddCount(Sample value, int count) override;
  void AddSamples(const HistogramSamples& samples) override;
  bool AddSamplesFromPickle(PickleIterator* iter) override;
  // Always 0.
  int CheckConsistency(const HistogramSamples& samples) const override;
  std::unique_ptr<HistogramSamples> Snapshot() const override;
  std::unique_ptr<HistogramSamples> TakeDelta() override;
  void WriteHtml(std::string* output) const override;
  void WriteText(std::string* output) const override;
  bool WriteParameters(Pickle* pickle) const override;
  // Both do nothing.
  void DescribeParameters(DictionaryValue* params) const override;
  void DescribeBuckets(Count* count,
                       int64_t* sum,
                       ListValue* buckets) const override;

 private:
  explicit SparseHistogram(const std::string& name);

  std::unique_ptr<SampleMap> SnapshotSampleMap() const;
  void WriteAscii(const char* newline, std::string* output) const;

  mutable Lock lock_;
  std::unique_ptr<SampleMap> samples_;
  // The samples handed out by TakeDelta so far.
  std::unique_ptr<SampleMap> logged_samples_;
};

}  // namespace base

#endif  // BASE_METRICS_SPARSE_HISTOGRAM_H_
