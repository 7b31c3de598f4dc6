/*
 * Computes the SHA-256 of a file read through a memory mapping and compares its lowercase
 * hexadecimal form with the expected string.
 */
#include "desktop/launcher/installer/package_fetcher/package_checksum.h"

#include <stdint.h>

#include <memory>

#include "base/files/file_path.h"
#include "base/files/memory_mapped_file.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "crypto/secure_hash.h"

namespace brivo {
namespace installer {

bool VerifyChecksum(const base::string16& path, const std::string& expected) {
  base::MemoryMappedFile file;
  // A file that cannot be mapped is logged and counts as a mismatch.
  if (!file.Initialize(base::FilePath(path))) {
    LOG(ERROR) << "Unable to read " << base::UTF16ToUTF8(path);
    return false;
  }
  std::unique_ptr<crypto::SecureHash> hash(
      crypto::SecureHash::Create(crypto::SecureHash::SHA256));
  if (!hash)
    return false;
  hash->Update(file.data(), file.length());
  uint8_t digest[32];
  hash->Finish(digest, sizeof(digest));

  static const char kDigits[] = "0123456789abcdef";
  std::string actual;
  actual.reserve(2 * sizeof(digest));
  // Each byte gives two digits, high nibble first, so 0xBA becomes "ba" and the whole digest 64
  // characters.
  for (uint8_t byte : digest) {
    actual.push_back(kDigits[byte >> 4]);
    actual.push_back(kDigits[byte & 0xF]);
  }
  // A plain string comparison: no case folding, no trimming, no prefix match.
  return actual == expected;
}

}  // namespace installer
}  // namespace brivo
