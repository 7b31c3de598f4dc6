/*
 * Checks the SHA-256 SecureHash against known digests, with input fed whole and one byte at a
 * time, and also checks short output, cloning and the null result for an unsupported algorithm.
 */
#include "crypto/secure_hash.h"

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace crypto {
namespace {

// The published SHA-256 digest of "abc".
const uint8_t kAbcDigest[32] = {
    0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
    0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
    0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};

// The published SHA-256 digest of the 56-byte two-block test message.
const char kTwoBlockInput[] =
    "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 56 message bytes plus the 0x80 padding byte and the 8-byte length make 65 bytes, more than one
// 64-byte block, so the length goes into a second block.
const uint8_t kTwoBlockDigest[32] = {
    0x24, 0x8d, 0x6a, 0x61, 0xd2, 0x06, 0x38, 0xb8, 0xe5, 0xc0, 0x26,
    0x93, 0x0c, 0x3e, 0x60, 0x39, 0xa3, 0x3c, 0xe4, 0x59, 0x64, 0xff,
    0x21, 0x67, 0xf6, 0xec, 0xed, 0xd4, 0x19, 0xdb, 0x06, 0xc1};

std::unique_ptr<SecureHash> NewSha256() {
  // Wraps the raw pointer from Create so each test owns and frees its hash.
  return std::unique_ptr<SecureHash>(SecureHash::Create(SecureHash::SHA256));
}

TEST(SecureHashTest, KnownDigestsFedWholeAndInPieces) {
  std::unique_ptr<SecureHash> whole = NewSha256();
  ASSERT_TRUE(whole);
  EXPECT_EQ(32u, whole->GetHashLength());
  whole->Update("abc", 3);
  uint8_t digest[32];
  whole->Finish(digest, sizeof(digest));
  EXPECT_EQ(0, memcmp(kAbcDigest, digest, sizeof(digest)));

  // Byte by byte, across the 64-byte block boundary of the padding.
  std::unique_ptr<SecureHash> pieces = NewSha256();
  for (size_t i = 0; i < strlen(kTwoBlockInput); ++i)
    pieces->Update(kTwoBlockInput + i, 1);
  pieces->Finish(digest, sizeof(digest));
  EXPECT_EQ(0, memcmp(kTwoBlockDigest, digest, sizeof(digest)));
}

TEST(SecureHashTest, ShortOutputGetsDigestPrefixAndNothingMore) {
  std::unique_ptr<SecureHash> hash = NewSha256();
  hash->Update("abc", 3);
  uint8_t output[20];
  // 0xee marks bytes that Finish must leave alone: only the first 16 of the 20 may change.
  memset(output, 0xee, sizeof(output));
  hash->Finish(output, 16);
  EXPECT_EQ(0, memcmp(kAbcDigest, output, 16));
  for (size_t i = 16; i < sizeof(output); ++i)
    EXPECT_EQ(0xee, output[i]) << "byte " << i << " written past the length";
}

TEST(SecureHashTest, CloneContinuesIndependently) {
  std::unique_ptr<SecureHash> original = NewSha256();
  original->Update("ab", 2);
  std::unique_ptr<SecureHash> clone(original->Clone());
  ASSERT_TRUE(clone);

  // Feeding the original something else must not disturb the clone.
  std::unique_ptr<SecureHash> diverged(original->Clone());
  // The diverged copy takes other input, yet the original and the clone still both end with the
  // digest of "abc".
  diverged->Update("zzz", 3);

  original->Update("c", 1);
  clone->Update("c", 1);
  uint8_t original_digest[32];
  uint8_t clone_digest[32];
  original->Finish(original_digest, sizeof(original_digest));
  clone->Finish(clone_digest, sizeof(clone_digest));
  EXPECT_EQ(0, memcmp(kAbcDigest, original_digest, 32));
  EXPECT_EQ(0, memcmp(kAbcDigest, clone_digest, 32));
}

TEST(SecureHashTest, UnsupportedAlgorithmGivesNull) {
  // Value 1 is outside the Algorithm enum, which holds only SHA256, so Create takes its default
  // branch.
  EXPECT_EQ(nullptr,
            SecureHash::Create(static_cast<SecureHash::Algorithm>(1)));
}

}  // namespace
}  // namespace crypto
