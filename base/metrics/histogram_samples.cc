/*
 * Base behaviour shared by every sample set: merging another set, reading and writing the pickle
 * form, and updating the metadata through meta_, which starts out pointing at the object's own
 * local_meta_. Add, AddFromPickle and Subtract change the sum and redundant count first, then feed
 * an iterator to the subclass's AddSubtractImpl. AddFromPickle reads the serialised entries
 * through PickleSampleIterator.
 */
#include "base/metrics/histogram_samples.h"

#include "base/logging.h"
#include "base/pickle.h"

namespace base {

namespace {

// Reads (minimum, maximum, count) triples from a pickle until a read fails.
class PickleSampleIterator : public SampleCountIterator {
 public:
  explicit PickleSampleIterator(PickleIterator* iter) : iter_(iter) {
    // Reads the first triple at once, so Done() is right before any Next() call. An empty tail
    // gives Done() from the start.
    Next();
  }

  bool Done() const override { return done_; }

  void Next() override {
    // A triple counts only when all three reads succeed, so a trailing partial triple ends the
    // walk without being reported.
    done_ = !(iter_->ReadInt(&minimum_) && iter_->ReadInt(&maximum_) &&
              iter_->ReadInt(&count_));
  }

  void Get(HistogramBase::Sample* minimum,
           HistogramBase::Sample* maximum,
           HistogramBase::Count* count) const override {
    if (minimum)
      *minimum = minimum_;
    if (maximum)
      *maximum = maximum_;
    if (count)
      *count = count_;
  }

 private:
  PickleIterator* const iter_;
  HistogramBase::Sample minimum_ = 0;
  HistogramBase::Sample maximum_ = 0;
  HistogramBase::Count count_ = 0;
  bool done_ = true;
};

}  // namespace

SampleCountIterator::~SampleCountIterator() {}

bool SampleCountIterator::GetBucketIndex(size_t* index) const {
  // Default for iterators that do not walk a bucket vector, such as the pickle and map iterators.
  return false;
}

HistogramSamples::HistogramSamples(uint64_t id)
    : local_meta_{id, 0, 0}, meta_(&local_meta_) {}

HistogramSamples::~HistogramSamples() {}

void HistogramSamples::Add(const HistogramSamples& other) {
  IncreaseSum(other.sum());
  IncreaseRedundantCount(other.redundant_count());
  std::unique_ptr<SampleCountIterator> it = other.Iterator();
  const bool success = AddSubtractImpl(it.get(), ADD);
  DCHECK(success);
}

bool HistogramSamples::AddFromPickle(PickleIterator* iter) {
  int64_t sum;
  Count redundant_count;
  if (!iter->ReadInt64(&sum) || !iter->ReadInt(&redundant_count))
    return false;
  // Reached only when both header fields were read. From here the sum and redundant count are
  // already added, even if AddSubtractImpl later refuses an entry.
  IncreaseSum(sum);
  IncreaseRedundantCount(redundant_count);
  PickleSampleIterator pickle_iter(iter);
  return AddSubtractImpl(&pickle_iter, ADD);
}

void HistogramSamples::Subtract(const HistogramSamples& other) {
  // Negates through uint64 so the smallest int64 sum cannot overflow. A sum of 21 becomes a diff
  // that wraps to -21.
  IncreaseSum(-static_cast<uint64_t>(other.sum()));
  IncreaseRedundantCount(
      static_cast<Count>(0u - static_cast<uint32_t>(other.redundant_count())));
  std::unique_ptr<SampleCountIterator> it = other.Iterator();
  const bool success = AddSubtractImpl(it.get(), SUBTRACT);
  DCHECK(success);
}

bool HistogramSamples::Serialize(Pickle* pickle) const {
  if (!pickle->WriteInt64(sum()))
    return false;
  if (!pickle->WriteInt(redundant_count()))
    return false;
  Sample minimum;
  Sample maximum;
  Count count;
  for (std::unique_ptr<SampleCountIterator> it = Iterator(); !it->Done();
       it->Next()) {
    it->Get(&minimum, &maximum, &count);
    if (!pickle->WriteInt(minimum) || !pickle->WriteInt(maximum) ||
        !pickle->WriteInt(count)) {
      return false;
    }
  }
  return true;
}

void HistogramSamples::IncreaseSum(int64_t diff) {
  // Unsigned addition wraps on overflow rather than being undefined.
  meta_->sum = static_cast<int64_t>(static_cast<uint64_t>(meta_->sum) +
                                    static_cast<uint64_t>(diff));
}

void HistogramSamples::IncreaseRedundantCount(Count diff) {
  meta_->redundant_count = AddCounts(meta_->redundant_count, diff);
}

}  // namespace base
