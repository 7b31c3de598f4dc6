// The bucket boundaries of a bucketed histogram: bucket_count + 1 ascending
// int32 values (the first 0, the last 2147483647) and their checksum.

#ifndef BASE_METRICS_BUCKET_BOUNDARIES_H_
#define BASE_METRICS_BUCKET_BOUNDARIES_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "base/metrics/histogram_base.h"

namespace base {

class BucketBoundaries {
 public:
  using Sample = HistogramBase::Sample;

  // |num_ranges| zeroed boundaries and a zero checksum.
  explicit BucketBoundaries(size_t num_ranges);
  BucketBoundaries(const BucketBoundaries&) = delete;
  BucketBoundaries& operator=(const BucketBoundaries&) = delete;

  size_t size() const { return ranges_.size(); }
  size_t bucket_count() const { return ranges_.size() - 1; }

  Sample range(size_t i) const { return ranges_[i]; }
  // A negative value is fatal.
  void set_range(size_t i, Sample value);

  uint32_t checksum() const { return checksum_; }
  void set_checksum(uint32_t checksum) { checksum_ = checksum; }

  // CRC-32 (table of 0xEDB88320, no final inversion) of every range's four
  // bytes, least significant first, seeded with the number of ranges.
  uint32_t CalculateChecksum() const;
  bool HasValidChecksum() const { return CalculateChecksum() == checksum_; }
  void ResetChecksum() { checksum_ = CalculateChecksum(); }

  // Same checksum, size and values.
  bool Equals(const BucketBoundaries* other) const;

 private:
  std::vector<Sample> ranges_;
  uint32_t checksum_;
};

}  // namespace base

#endif  // BASE_METRICS_BUCKET_BOUNDARIES_H_
