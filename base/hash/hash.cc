/*
 * Computes a 32-bit hash of a byte buffer. It seeds the hash with the length, mixes each four-byte
 * group as two little-endian 16-bit halves, folds in the one to three trailing bytes, then spreads
 * the bits with a fixed series of shifts. A null pointer or a length of 0 or less gives 0. All
 * arithmetic is on uint32_t, so overflow wraps modulo 2^32.
 */
#include "base/hash/hash.h"

namespace base {

namespace {

// Two bytes read little-endian.
inline uint32_t Get16Bits(const char* p) {
  // Read as unsigned so bytes of 0x80 and above are not sign-extended; bytes 0x34, 0x12 give
  // 0x1234.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(bytes[0]) |
         (static_cast<uint32_t>(bytes[1]) << 8);
}

}  // namespace

uint32_t SuperFastHash(const char* data, int length) {
  if (!data || length <= 0)
    return 0;

  // Seeding with the length makes inputs of different lengths start from different states.
  uint32_t hash = static_cast<uint32_t>(length);
  // E.g. length 7 gives one four-byte group and 3 trailing bytes.
  int remainder = length & 3;

  for (int groups = length >> 2; groups > 0; --groups) {
    hash += Get16Bits(data);
    uint32_t mixed = (Get16Bits(data + 2) << 11) ^ hash;
    hash = (hash << 16) ^ mixed;
    data += 4;
    hash += hash >> 11;
  }

  // The trailing bytes; a lone byte and the third of three are signed.
  switch (remainder) {
    case 3:
      hash += Get16Bits(data);
      hash ^= hash << 16;
      // A byte 0xFF adds as 0xFFFFFFFF here, not 255, so results depend on this sign extension.
      hash ^= static_cast<uint32_t>(static_cast<signed char>(data[2])) << 18;
      hash += hash >> 11;
      break;
    case 2:
      hash += Get16Bits(data);
      hash ^= hash << 11;
      hash += hash >> 17;
      break;
    case 1:
      // Same sign extension: a lone 0x80 byte adds 0xFFFFFF80.
      hash += static_cast<uint32_t>(static_cast<signed char>(data[0]));
      hash ^= hash << 10;
      hash += hash >> 1;
      break;
  }

  // Final avalanche.
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 4;
  hash += hash >> 17;
  hash ^= hash << 25;
  hash += hash >> 6;
  return hash;
}

}  // namespace base
