/*
 * Stores histogram samples as one count per bucket, where a value falls into the bucket whose
 * lower boundary is the largest one not above it. Accumulate finds that bucket by binary search
 * over the shared BucketBoundaries, bumps its count, and keeps the sum and redundant count of the
 * HistogramSamples base in step. Merging in or taking out another sample set goes through
 * AddSubtractImpl. It accepts only entries whose bounds match a bucket exactly and that come in
 * ascending order. SampleVectorIterator reads the count vector through a pointer and reports only
 * non-empty buckets.
 */
#include "base/metrics/sample_vector.h"

#include <algorithm>

#include "base/logging.h"
#include "base/metrics/bucket_boundaries.h"

namespace base {

SampleVector::SampleVector(uint64_t id, const BucketBoundaries* boundaries)
    : HistogramSamples(id),
      counts_(boundaries->bucket_count(), 0),
      boundaries_(boundaries) {
  CHECK_GE(boundaries->size(), 2u);
}

SampleVector::~SampleVector() {}

void SampleVector::Accumulate(Sample value, Count count) {
  const size_t index = GetBucketIndex(value);
  counts_[index] = AddCounts(counts_[index], count);
  // The value is widened to 64 bits before the multiply, so value INT_MAX - 1 with count 2 adds
  // about 2^32 without overflowing 32 bits.
  IncreaseSum(static_cast<int64_t>(value) * count);
  IncreaseRedundantCount(count);
}

HistogramBase::Count SampleVector::GetCount(Sample value) const {
  return counts_[GetBucketIndex(value)];
}

HistogramBase::Count SampleVector::TotalCount() const {
  Count total = 0;
  for (Count count : counts_)
    total = AddCounts(total, count);
  return total;
}

std::unique_ptr<SampleCountIterator> SampleVector::Iterator() const {
  return std::unique_ptr<SampleCountIterator>(
      new SampleVectorIterator(&counts_, boundaries_));
}

size_t SampleVector::GetBucketIndex(Sample value) const {
  const size_t bucket_count = counts_.size();
  CHECK_GE(value, boundaries_->range(0));
  CHECK_LT(value, boundaries_->range(bucket_count));
  // The last index whose boundary is <= value; then boundaries[i + 1] is
  // above it, also where boundaries repeat.
  size_t under = 0;
  size_t over = bucket_count;
  // Invariant: range(under) <= value < range(over). For boundaries 0, 3, 3, 7, max and value 3,
  // mid 2 (boundary 3) moves under to 2, then mid 3 (boundary 7) moves over to 3, giving bucket 2.
  // A repeated boundary therefore yields the later bucket, not the empty one before it.
  while (over - under > 1) {
    const size_t mid = under + (over - under) / 2;
    if (boundaries_->range(mid) <= value)
      under = mid;
    else
      over = mid;
  }
  return under;
}

bool SampleVector::AddSubtractImpl(SampleCountIterator* iter, Operator op) {
  const size_t bucket_count = counts_.size();
  size_t index = 0;
  Sample minimum;
  Sample maximum;
  Count count;
  for (; !iter->Done(); iter->Next()) {
    iter->Get(&minimum, &maximum, &count);
    // index only moves forward across entries, so entries must come in ascending order; an entry
    // below the current bucket fails the exact-match test below.
    while (index < bucket_count && boundaries_->range(index) < minimum)
      ++index;
    // Entries applied before a refused one keep their changes.
    if (index >= bucket_count)
      return false;
    // An entry [3,4) against buckets [2,4) and [4,max) stops at index 3 (boundary 4), and 4 != 3
    // refuses it.
    if (boundaries_->range(index) != minimum ||
        boundaries_->range(index + 1) != maximum) {
      return false;
    }
    counts_[index] = ApplyOperator(counts_[index], count, op);
  }
  return true;
}

SampleVectorIterator::SampleVectorIterator(
    const std::vector<HistogramBase::Count>* counts,
    const BucketBoundaries* boundaries)
    : counts_(counts), boundaries_(boundaries), index_(0) {
  // Starts on the first non-empty bucket, so Done() is already true for an all-zero vector.
  SkipEmptyBuckets();
}

SampleVectorIterator::~SampleVectorIterator() {}

bool SampleVectorIterator::Done() const {
  return index_ >= counts_->size();
}

void SampleVectorIterator::Next() {
  DCHECK(!Done());
  ++index_;
  SkipEmptyBuckets();
}

void SampleVectorIterator::Get(HistogramBase::Sample* minimum,
                               HistogramBase::Sample* maximum,
                               HistogramBase::Count* count) const {
  DCHECK(!Done());
  if (minimum)
    *minimum = boundaries_->range(index_);
  if (maximum)
    *maximum = boundaries_->range(index_ + 1);
  if (count)
    *count = (*counts_)[index_];
}

bool SampleVectorIterator::GetBucketIndex(size_t* index) const {
  DCHECK(!Done());
  if (index)
    *index = index_;
  // The position is always a real bucket index, so this never returns false.
  return true;
}

void SampleVectorIterator::SkipEmptyBuckets() {
  while (index_ < counts_->size() && (*counts_)[index_] == 0)
    ++index_;
}

}  // namespace base
