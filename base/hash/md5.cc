/*
 * Computes MD5 digests incrementally: MD5Init loads the starting state, MD5Update gathers input in
 * a 64-byte buffer and runs Transform on each full block, and MD5Final feeds the padding and bit
 * length through MD5Update itself before writing the four state words out as the digest. All
 * running state lives in the caller's MD5Context, so calls must come in the order Init, any number
 * of Updates, then Final. MD5Sum performs the three steps at once.
 */
#include "base/hash/md5.h"

#include <string.h>

namespace base {

namespace {

// The shift counts come from kShifts and lie between 4 and 23, so neither shift here is ever by
// 32.
inline uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// The first byte is least significant: bytes 01 02 03 04 load as 0x04030201.
inline uint32_t LoadLittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLittleEndian32(uint32_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Per-step shift amounts, four per round.
const int kShifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32).
const uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
    0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
    0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
    0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92,
    0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Runs the 64 mixing steps over one block, each step choosing a bitwise function and a message
// word by its round, then adds the result back into |state|.
void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = LoadLittleEndian32(block + 4 * i);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // Message words are taken out of order in this round: step 16 uses word (5*16+1)%16 = 1,
        // and step 17 uses word 6.
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    // The new b is the old b plus the rotated sum; the other three registers move along one place.
    uint32_t rotated = b + RotateLeft(a + f + x[k] + kSines[i],
                                      kShifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  // The block's result is added to the state from before the block, not stored in its place.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void MD5Init(MD5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->byte_count = 0;
  memset(context->buffer, 0, sizeof(context->buffer));
}

void MD5Update(MD5Context* context, StringPiece data) {
  const uint8_t* input = reinterpret_cast<const uint8_t*>(data.data());
  size_t length = data.size();
  // Bytes already waiting in the buffer; the buffer is never left full between calls, because a
  // full one is transformed at once.
  size_t used = static_cast<size_t>(context->byte_count % 64);
  // Counted up front, since the loop only needs the running offset. With 60 bytes buffered, 10 new
  // bytes take 4 to finish a block, then 6 remain, and byte_count 70 gives 70 % 64 = 6, matching.
  context->byte_count += length;

  while (length > 0) {
    size_t take = 64 - used;
    if (take > length)
      take = length;
    memcpy(context->buffer + used, input, take);
    used += take;
    input += take;
    length -= take;
    if (used == 64) {
      Transform(context->state, context->buffer);
      used = 0;
    }
  }
}

void MD5Final(MD5Digest* digest, MD5Context* context) {
  // Taken before padding, because the MD5Update calls below add the padding to byte_count.
  uint64_t bit_count = context->byte_count * 8;

  // 0x80, then zeros up to 56 bytes into a block, then the bit count.
  static const uint8_t kPadding[64] = {0x80};
  size_t used = static_cast<size_t>(context->byte_count % 64);
  // Padding brings the count to 56 modulo 64, leaving room for the 8 length bytes: with 60 bytes
  // used it is 60, making 120, then 128 after the length, two blocks. It is always 1 to 64 bytes,
  // within kPadding.
  size_t padding = used < 56 ? 56 - used : 120 - used;
  MD5Update(context, StringPiece(reinterpret_cast<const char*>(kPadding),
                                 padding));

  uint8_t length_bytes[8];
  StoreLittleEndian32(static_cast<uint32_t>(bit_count), length_bytes);
  StoreLittleEndian32(static_cast<uint32_t>(bit_count >> 32),
                      length_bytes + 4);
  // The length bytes end exactly on a block boundary, so this call runs the final Transform and
  // leaves the buffer empty.
  MD5Update(context,
            StringPiece(reinterpret_cast<const char*>(length_bytes), 8));

  // Each state word is written least significant byte first.
  for (int i = 0; i < 4; ++i)
    StoreLittleEndian32(context->state[i], digest->a + 4 * i);
  // Wipes all intermediate state, so the context must go through MD5Init again before reuse.
  memset(context, 0, sizeof(*context));
}

void MD5Sum(const void* data, size_t length, MD5Digest* digest) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context, StringPiece(static_cast<const char*>(data), length));
  MD5Final(digest, &context);
}

}  // namespace base
