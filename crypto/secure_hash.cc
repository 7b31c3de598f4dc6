/*
 * Backs SecureHash with OpenSSL's SHA-256. Create returns a heap object that the caller owns.
 * Update feeds the SHA256_CTX, Finish writes the digest, and Clone copies the context so two
 * hashes go on from the same point. The context is wiped when the object is destroyed.
 */
#include "crypto/secure_hash.h"

// The SHA256_* functions are deprecated in OpenSSL 3 but remain the
// interface used here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <string.h>

#include "base/logging.h"

namespace crypto {

namespace {

class SecureHashSHA256 : public SecureHash {
 public:
  SecureHashSHA256() { SHA256_Init(&ctx_); }

  // The byte copy carries the buffered partial block and the running length, which Clone relies
  // on.
  SecureHashSHA256(const SecureHashSHA256& other) : SecureHash() {
    memcpy(&ctx_, &other.ctx_, sizeof(ctx_));
  }

  ~SecureHashSHA256() override { OPENSSL_cleanse(&ctx_, sizeof(ctx_)); }

  void Update(const void* input, size_t len) override {
    SHA256_Update(&ctx_, input, len);
  }

  void Finish(void* output, size_t len) override {
    unsigned char* out = static_cast<unsigned char*>(output);
    if (len >= SHA256_DIGEST_LENGTH) {
      SHA256_Final(out, &ctx_);
      return;
    }
    // A short output is filled from a local buffer that is then wiped; e.g. len 16 copies the
    // first 16 of the 32 bytes.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Final(digest, &ctx_);
    memcpy(out, digest, len);
    OPENSSL_cleanse(digest, sizeof(digest));
  }

  size_t GetHashLength() const override { return SHA256_DIGEST_LENGTH; }

  SecureHash* Clone() const override { return new SecureHashSHA256(*this); }

 private:
  SHA256_CTX ctx_;
};

}  // namespace

// static
SecureHash* SecureHash::Create(Algorithm algorithm) {
  switch (algorithm) {
    case SHA256:
      return new SecureHashSHA256();
    default:
      LOG(ERROR) << "NOT IMPLEMENTED";
      return nullptr;
  }
}

}  // namespace crypto
