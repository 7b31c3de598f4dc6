/*
 * Stores a histogram's bucket boundaries and computes their checksum with a table-driven byte-wise
 * CRC whose table GetCrc32Table builds once, on first use. set_range rejects negative values, and
 * Equals needs the stored checksums to match as well as the values.
 */
#include "base/metrics/bucket_boundaries.h"

#include "base/logging.h"

namespace base {

namespace {

struct Crc32Table {
  uint32_t entries[256];
  Crc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit)
        value = (value & 1) ? (0xEDB88320u ^ (value >> 1)) : (value >> 1);
      entries[i] = value;
    }
  }
};

const Crc32Table& GetCrc32Table() {
  static const Crc32Table table;
  return table;
}

}  // namespace

BucketBoundaries::BucketBoundaries(size_t num_ranges)
    : ranges_(num_ranges, 0), checksum_(0) {}

void BucketBoundaries::set_range(size_t i, Sample value) {
  CHECK_GE(value, 0);
  ranges_[i] = value;
}

uint32_t BucketBoundaries::CalculateChecksum() const {
  const Crc32Table& table = GetCrc32Table();
  uint32_t sum = static_cast<uint32_t>(ranges_.size());
  for (Sample range : ranges_) {
    uint32_t value = static_cast<uint32_t>(range);
    for (int byte = 0; byte < 4; ++byte) {
      // Folds the low byte of the value into the running sum, then shifts the value so that the
      // next round takes the next byte.
      sum = table.entries[(sum ^ value) & 0xff] ^ (sum >> 8);
      value >>= 8;
    }
  }
  return sum;
}

bool BucketBoundaries::Equals(const BucketBoundaries* other) const {
  return checksum_ == other->checksum_ && ranges_ == other->ranges_;
}

}  // namespace base
