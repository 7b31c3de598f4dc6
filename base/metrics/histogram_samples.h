// A histogram's sample set: the metadata (id, sum, redundant count) and
// per-container counts behind one interface that can be added, subtracted,
// iterated and serialised.
//
// Serialised layout (pickle fields): sum (int64), redundant count (int),
// then per non-empty entry in iterator order: minimum, maximum, count (int).

#ifndef BASE_METRICS_HISTOGRAM_SAMPLES_H_
#define BASE_METRICS_HISTOGRAM_SAMPLES_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "base/metrics/histogram_base.h"

namespace base {

class Pickle;
class PickleIterator;

// Walks the non-empty entries of a sample set.
class SampleCountIterator {
 public:
  virtual ~SampleCountIterator();

  virtual bool Done() const = 0;
  virtual void Next() = 0;
  // The entry's lower bound, exclusive upper bound and count. Each output
  // may be null. Only while !Done().
  virtual void Get(HistogramBase::Sample* minimum,
                   HistogramBase::Sample* maximum,
                   HistogramBase::Count* count) const = 0;
  // True with the bucket index for bucket-vector iterators; false otherwise.
  virtual bool GetBucketIndex(size_t* index) const;
};

class HistogramSamples {
 public:
  using Sample = HistogramBase::Sample;
  using Count = HistogramBase::Count;

  struct Metadata {
    uint64_t id;
    int64_t sum;
    // The number of samples, kept apart from the per-entry counts so the two
    // can be compared.
    Count redundant_count;
  };

  explicit HistogramSamples(uint64_t id);
  virtual ~HistogramSamples();
  HistogramSamples(const HistogramSamples&) = delete;
  HistogramSamples& operator=(const HistogramSamples&) = delete;

  virtual void Accumulate(Sample value, Count count) = 0;
  virtual Count GetCount(Sample value) const = 0;
  // The sum of the per-entry counts (not the redundant count).
  virtual Count TotalCount() const = 0;

  // Adds |other|'s sum, redundant count and entries. Entries that do not fit
  // this set are a programming error.
  virtual void Add(const HistogramSamples& other);
  // Adds a serialised sample set. False when the sum or the redundant count
  // is missing or an entry does not fit this set; a partial last entry ends
  // the entries.
  virtual bool AddFromPickle(PickleIterator* iter);
  virtual void Subtract(const HistogramSamples& other);
  // A new iterator over the non-empty entries.
  virtual std::unique_ptr<SampleCountIterator> Iterator() const = 0;
  virtual bool Serialize(Pickle* pickle) const;

  uint64_t id() const { return meta_->id; }
  int64_t sum() const { return meta_->sum; }
  Count redundant_count() const { return meta_->redundant_count; }

 protected:
  enum Operator { ADD, SUBTRACT };

  // Adds or subtracts every entry of |iter|; false when one does not fit.
  virtual bool AddSubtractImpl(SampleCountIterator* iter, Operator op) = 0;

  void IncreaseSum(int64_t diff);
  void IncreaseRedundantCount(Count diff);

  // Wrapping int32 arithmetic (counts may overflow under heavy use).
  static Count AddCounts(Count a, Count b) {
    return static_cast<Count>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
  }
  static Count ApplyOperator(Count value, Count delta, Operator op) {
    return op == ADD ? AddCounts(value, delta)
                     : static_cast<Count>(static_cast<uint32_t>(value) -
                                          static_cast<uint32_t>(delta));
  }

 private:
  Metadata local_meta_;
  Metadata* meta_;
};

}  // namespace base

#endif  // BASE_METRICS_HISTOGRAM_SAMPLES_H_
