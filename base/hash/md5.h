// MD5 (RFC 1321). For identification only, not for security.

#ifndef BASE_HASH_MD5_H_
#define BASE_HASH_MD5_H_

#include <stddef.h>
#include <stdint.h>

#include "base/strings/string_piece.h"

namespace base {

struct MD5Digest {
  unsigned char a[16];
};

// Running state of an MD5 computation.
struct MD5Context {
  uint32_t state[4];     // A, B, C, D
  uint64_t byte_count;   // bytes hashed so far
  uint8_t buffer[64];    // the partly filled block
};

// Starts a computation.
void MD5Init(MD5Context* context);

// Hashes |data| in; may be called any number of times.
void MD5Update(MD5Context* context, StringPiece data);

// Pads, writes the digest and clears |context|.
void MD5Final(MD5Digest* digest, MD5Context* context);

// The digest of |length| bytes at |data|.
void MD5Sum(const void* data, size_t length, MD5Digest* digest);

}  // namespace base

#endif  // BASE_HASH_MD5_H_
