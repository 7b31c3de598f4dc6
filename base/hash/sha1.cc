/*
 * Computes a SHA-1 digest of a whole buffer in one call: full 64-byte blocks are transformed
 * straight from the input, and the leftover bytes are copied with the padding and bit length into
 * a local tail of one or two blocks that are transformed last.
 */
#include "base/hash/sha1.h"

#include <stdint.h>
#include <string.h>

namespace base {

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Loads the block as 16 big-endian words, extends them to 80, and runs 80 steps in four stages of
// 20, each stage with its own function and constant, before adding the result into |state|.
void Transform(uint32_t state[5], const unsigned char block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = (static_cast<uint32_t>(block[4 * i]) << 24) |
           (static_cast<uint32_t>(block[4 * i + 1]) << 16) |
           (static_cast<uint32_t>(block[4 * i + 2]) << 8) |
           static_cast<uint32_t>(block[4 * i + 3]);
  }
  for (int i = 16; i < 80; ++i)
    w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3],
           e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t temp = RotateLeft(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    // b is rotated by 30 as it moves into c.
    c = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void SHA1HashBytes(const unsigned char* data, size_t length,
                   unsigned char* hash) {
  uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                       0xC3D2E1F0};

  size_t full_blocks = length / 64;
  for (size_t i = 0; i < full_blocks; ++i)
    Transform(state, data + 64 * i);

  // The tail, 0x80, zeros and the big-endian bit count fill one or two
  // final blocks.
  unsigned char tail[128] = {0};
  // Empty input gives no full blocks and rest 0, so the tail alone is hashed.
  size_t rest = length % 64;
  if (rest)
    memcpy(tail, data + 64 * full_blocks, rest);
  tail[rest] = 0x80;
  // The length needs 8 bytes after the 0x80: 55 leftover bytes put 0x80 at index 55 and the count
  // at 56 to 63 in one block, while 56 leftover bytes leave no room and need a second block.
  size_t tail_length = rest < 56 ? 64 : 128;
  uint64_t bit_count = static_cast<uint64_t>(length) * 8;
  // The count is written big-endian, its lowest byte at the last index of the tail.
  for (int i = 0; i < 8; ++i)
    tail[tail_length - 1 - i] = static_cast<unsigned char>(bit_count >> (8 * i));
  Transform(state, tail);
  if (tail_length == 128)
    Transform(state, tail + 64);

  // The digest is the five state words, each written most significant byte first.
  for (int i = 0; i < 5; ++i) {
    hash[4 * i] = static_cast<unsigned char>(state[i] >> 24);
    hash[4 * i + 1] = static_cast<unsigned char>(state[i] >> 16);
    hash[4 * i + 2] = static_cast<unsigned char>(state[i] >> 8);
    hash[4 * i + 3] = static_cast<unsigned char>(state[i]);
  }
}

}  // namespace base
