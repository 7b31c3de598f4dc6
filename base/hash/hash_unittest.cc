/*
 * Checks the hashes against fixed expected values: MD5 and SHA-1 against known test strings, MD5
 * fed in pieces of many sizes against its one-shot result, and SuperFastHash through each of its
 * three entry points. Digests are compared as lowercase hex text made by ToHex, so a failure
 * prints both digests in readable form. The last test pins the rule that missing or empty input
 * hashes to 0.
 */
#include "base/hash/hash.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "base/hash/md5.h"
#include "base/hash/sha1.h"
#include "gtest/gtest.h"

namespace base {

namespace {

// Two characters per byte, high nibble first, so byte 0x3c becomes "3c" and the result is twice
// |length| characters long.
std::string ToHex(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

std::string MD5Hex(const std::string& data) {
  MD5Digest digest;
  MD5Sum(data.data(), data.size(), &digest);
  // Only the 16 digest bytes are printed, so the hex text is always 32 characters.
  return ToHex(digest.a, sizeof(digest.a));
}

std::string SHA1Hex(const std::string& data) {
  unsigned char hash[kSHA1Length];
  SHA1HashBytes(reinterpret_cast<const unsigned char*>(data.data()),
                data.size(), hash);
  return ToHex(hash, sizeof(hash));
}

}  // namespace

TEST(MD5Test, RFC1321TestSuite) {
  static const struct {
    const char* input;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.digest, MD5Hex(c.input));
  }
}

// Feeding the input in pieces of every size, across block boundaries, gives
// the one-shot digest; the final step clears the context.
TEST(MD5Test, IncrementalUpdatesMatchOneShot) {
  std::string data;
  // The bytes vary with i and wrap in the char cast, so the 1000-byte input covers many byte
  // values and spans almost 16 blocks of 64.
  for (int i = 0; i < 1000; ++i)
    data += static_cast<char>(i * 7 + 3);
  const std::string expected = MD5Hex(data);

  // Piece sizes sit on both sides of the 64-byte block and the 56-byte padding mark, so the buffer
  // in MD5Update fills, empties and straddles blocks in every pattern; 999 gives one large piece
  // followed by a single byte.
  for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 999u}) {
    SCOPED_TRACE(piece);
    MD5Context context;
    MD5Init(&context);
    for (size_t pos = 0; pos < data.size(); pos += piece)
      MD5Update(&context, StringPiece(data).substr(pos, piece));
    MD5Digest digest;
    MD5Final(&digest, &context);
    EXPECT_EQ(expected, ToHex(digest.a, sizeof(digest.a)));

    // MD5Final must leave every byte of the context zero, which memcmp against a value-initialized
    // struct checks.
    const MD5Context zero = {};
    EXPECT_EQ(0, memcmp(&zero, &context, sizeof(context)));
  }
}

TEST(SHA1Test, FIPS180Vectors) {
  static const struct {
    std::string input;
    const char* digest;
  } kCases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // 448 bits: the padding needs a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // Around the padding boundaries.
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(c.digest, SHA1Hex(c.input));
  }
}

TEST(SuperFastHashTest, ReferenceValues) {
  std::string all_bytes;
  for (int i = 0; i < 256; ++i)
    all_bytes += static_cast<char>(i);

  static const struct {
    std::string input;
    uint32_t hash;
  } kCases[] = {
      // One trailing byte, read signed: 0x80 counts as -128.
      {"\x80", 0xf30533c4u},
      {"\x7f", 0xd6f4cb32u},
      {"a", 0x115ea782u},
      // Two trailing bytes, read unsigned.
      {"ab", 0x516b8b44u},
      {"\xff\xff", 0x2b7e8647u},
      // Three trailing bytes, the third read signed.
      {"abc", 0xd2be198au},
      {"\xff\xfe\x80", 0x60a5f00bu},
      {"abcd", 0xdad8b8dbu},
      {"hello world", 0xa68c6882u},
      {"The quick brown fox jumps over the lazy dog", 0x05bf7ce3u},
      {all_bytes, 0xe4eef917u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    // The same expected value must come from SuperFastHash and from both Hash overloads, which
    // only forward to it.
    EXPECT_EQ(c.hash, SuperFastHash(c.input.data(),
                                    static_cast<int>(c.input.size())));
    EXPECT_EQ(c.hash, Hash(c.input.data(), static_cast<int>(c.input.size())));
    EXPECT_EQ(c.hash, Hash(c.input));
  }
}

// A null pointer gives 0 even with a positive length, and a zero or negative length gives 0
// whatever the data.
TEST(SuperFastHashTest, NoDataHashesToZero) {
  EXPECT_EQ(0u, SuperFastHash(nullptr, 5));
  EXPECT_EQ(0u, SuperFastHash("abc", 0));
  EXPECT_EQ(0u, SuperFastHash("abc", -1));
  EXPECT_EQ(0u, Hash(nullptr, 4));
  EXPECT_EQ(0u, Hash(std::string()));
}

}  // namespace base
