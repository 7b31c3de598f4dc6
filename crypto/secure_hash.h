#ifndef CRYPTO_SECURE_HASH_H_
#define CRYPTO_SECURE_HASH_H_

#include <stddef.h>

#include <memory>

namespace crypto {

// An incremental hash: feed it with Update, read the digest with Finish.
//
//   std::unique_ptr<crypto::SecureHash> hash(
//       crypto::SecureHash::Create(crypto::SecureHash::SHA256));
//   hash->Update(data, size);
//   hash->Finish(digest, sizeof(digest));
class SecureHash {
 public:
  enum Algorithm {
    SHA256 = 0,
  };

  // A new hash object, or null (logged) for an algorithm not supported.
  static SecureHash* Create(Algorithm type);

  virtual ~SecureHash() {}

  virtual void Update(const void* input, size_t len) = 0;
  // Writes min(|len|, GetHashLength()) bytes of the digest to |output|.
  virtual void Finish(void* output, size_t len) = 0;
  virtual size_t GetHashLength() const = 0;
  // A copy of the current state; both go on independently.
  virtual SecureHash* Clone() const = 0;

 protected:
  SecureHash() {}

 private:
  SecureHash(const SecureHash&) = delete;
  SecureHash& operator=(const SecureHash&) = delete;
};

}  // namespace crypto

#endif  // CRYPTO_SECURE_HASH_H_
