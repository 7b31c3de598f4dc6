/*
 * Sparse sample storage. Accumulate adds into an ordered map keyed by sample value, and
 * SampleMapIterator walks it in ascending order, presenting each key as a one-value entry [value,
 * value + 1) and skipping keys whose count is 0. AddSubtractImpl takes entries from any iterator
 * but accepts only one-value entries, so merging from a set with wider buckets fails.
 */
#include "base/metrics/sample_map.h"

#include "base/logging.h"

namespace base {

namespace {

class SampleMapIterator : public SampleCountIterator {
 public:
  using Map = std::map<HistogramBase::Sample, HistogramBase::Count>;

  // |sample_counts| must outlive the iterator.
  explicit SampleMapIterator(const Map* sample_counts)
      : iter_(sample_counts->begin()), end_(sample_counts->end()) {
    // Skips leading zero entries, so Done() and Get() are right before the first Next().
    SkipEmptyEntries();
  }

  bool Done() const override { return iter_ == end_; }

  void Next() override {
    DCHECK(!Done());
    ++iter_;
    SkipEmptyEntries();
  }

  void Get(HistogramBase::Sample* minimum,
           HistogramBase::Sample* maximum,
           HistogramBase::Count* count) const override {
    DCHECK(!Done());
    if (minimum)
      *minimum = iter_->first;
    if (maximum) {
      // The exclusive upper bound wraps for the largest sample value.
      *maximum = static_cast<HistogramBase::Sample>(
          static_cast<uint32_t>(iter_->first) + 1u);
    }
    if (count)
      *count = iter_->second;
  }

 private:
  void SkipEmptyEntries() {
    // A key can hold 0 after Accumulate with a negative count or after Subtract; such keys are not
    // reported.
    while (iter_ != end_ && iter_->second == 0)
      ++iter_;
  }

  Map::const_iterator iter_;
  const Map::const_iterator end_;
};

}  // namespace

SampleMap::SampleMap(uint64_t id) : HistogramSamples(id) {}

SampleMap::~SampleMap() {}

void SampleMap::Accumulate(Sample value, Count count) {
  // For a new value, operator[] first creates a zero entry, which the count is then added to.
  Count& entry = sample_counts_[value];
  entry = AddCounts(entry, count);
  // The value is widened to int64 before multiplying. Value 100 with count 2 adds 200, and a
  // negative count lowers the sum.
  IncreaseSum(static_cast<int64_t>(value) * count);
  IncreaseRedundantCount(count);
}

HistogramBase::Count SampleMap::GetCount(Sample value) const {
  auto it = sample_counts_.find(value);
  // find keeps a lookup from inserting a key.
  return it == sample_counts_.end() ? 0 : it->second;
}

HistogramBase::Count SampleMap::TotalCount() const {
  Count total = 0;
  for (const auto& entry : sample_counts_)
    total = AddCounts(total, entry.second);
  return total;
}

std::unique_ptr<SampleCountIterator> SampleMap::Iterator() const {
  return std::unique_ptr<SampleCountIterator>(
      new SampleMapIterator(&sample_counts_));
}

bool SampleMap::AddSubtractImpl(SampleCountIterator* iter, Operator op) {
  Sample minimum;
  Sample maximum;
  Count count;
  // For INT_MAX the iterator reports INT_MIN as the upper bound, and the same wrap in the check
  // accepts it. A refused entry returns at once, and entries applied before it stay.
  for (; !iter->Done(); iter->Next()) {
    iter->Get(&minimum, &maximum, &count);
    // One value wide, with the same wrap as the iterator's upper bound.
    if (static_cast<Sample>(static_cast<uint32_t>(minimum) + 1u) != maximum)
      return false;
    Count& entry = sample_counts_[minimum];
    entry = ApplyOperator(entry, count, op);
  }
  return true;
}

}  // namespace base
