// SHA-1 (FIPS 180-1). For identification only, not for security.

#ifndef BASE_HASH_SHA1_H_
#define BASE_HASH_SHA1_H_

#include <stddef.h>

namespace base {

enum { kSHA1Length = 20 };  // bytes of a digest

// Writes the kSHA1Length-byte digest of |length| bytes at |data| to |hash|.
void SHA1HashBytes(const unsigned char* data, size_t length,
                   unsigned char* hash);

}  // namespace base

#endif  // BASE_HASH_SHA1_H_
