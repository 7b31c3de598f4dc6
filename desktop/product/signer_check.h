#ifndef DESKTOP_PRODUCT_SIGNER_CHECK_H_
#define DESKTOP_PRODUCT_SIGNER_CHECK_H_

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace brivo {

// True when the file at |path| carries a valid Authenticode signature whose
// signer's simple display name is exactly the branding record's expected
// signer (same units, case-sensitive).
bool VerifyFileSigner(const base::string16& path);

// VerifyFileSigner against |expected_signer| (UTF-8) instead of the branding
// record. An empty expected signer never matches.
bool VerifyFileSignedBy(const base::string16& path,
                        base::StringPiece expected_signer);

// True when the file at |path| is a PE image; |*has_table| then tells whether
// its security (certificate) directory is present. False when the file
// cannot be mapped or is no PE image. Every header read stays inside the
// file. |has_table| must not be null.
bool HasCertificateTable(const base::string16& path, bool* has_table);

}  // namespace brivo

#endif  // DESKTOP_PRODUCT_SIGNER_CHECK_H_
