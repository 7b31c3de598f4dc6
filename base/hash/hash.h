// Paul Hsieh's SuperFastHash: a fast 32-bit hash for table keys.

#ifndef BASE_HASH_HASH_H_
#define BASE_HASH_HASH_H_

#include <stdint.h>

#include <string>

namespace base {

// 0 for a null |data| or a |length| of 0 or less.
uint32_t SuperFastHash(const char* data, int length);

inline uint32_t Hash(const char* data, int length) {
  return SuperFastHash(data, length);
}

inline uint32_t Hash(const std::string& str) {
  return SuperFastHash(str.data(), static_cast<int>(str.size()));
}

}  // namespace base

#endif  // BASE_HASH_HASH_H_
