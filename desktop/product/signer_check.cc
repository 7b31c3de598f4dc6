/*
 * Checks Windows executables in two ways. VerifyFileSignedBy first verifies the embedded
 * Authenticode signature with WinVerifyTrust. It then reopens the file with CryptQueryObject,
 * finds the signer's certificate and compares that certificate's simple display name with the
 * expected UTF-8 name. VerifyFileSigner takes that name from the branding record.
 * HasCertificateTable maps the file and walks the DOS, PE and optional headers through
 * ImageReader, whose bounds checks turn any cut or lying header into false. The scoped deleters
 * close every crypto handle on each early return.
 */
#include "desktop/product/signer_check.h"

#include <windows.h>

#include <softpub.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <memory>

#include "base/files/file_path.h"
#include "base/files/memory_mapped_file.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/product/branding_info.h"

namespace brivo {

namespace {

// WINTRUST_DATA with the pSignatureSettings member that Windows 8 added
// (52 bytes on x86). mingw's declaration ends before that member.
struct WintrustData {
  DWORD cbStruct;
  void* pPolicyCallbackData;
  void* pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  WINTRUST_FILE_INFO* pFile;
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  void* pSignatureSettings;
};
// On 64-bit builds the first operand is true, so only the x86 size is checked.
static_assert(sizeof(void*) != 4 || sizeof(WintrustData) == 52,
              "WINTRUST_DATA is 52 bytes on x86");

struct CertStoreCloser {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
using ScopedCertStore = std::unique_ptr<void, CertStoreCloser>;

struct CryptMsgCloser {
  void operator()(void* message) const { CryptMsgClose(message); }
};
using ScopedCryptMsg = std::unique_ptr<void, CryptMsgCloser>;

struct CertContextFreer {
  void operator()(const CERT_CONTEXT* context) const {
    CertFreeCertificateContext(context);
  }
};
using ScopedCertContext = std::unique_ptr<const CERT_CONTEXT, CertContextFreer>;

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
using ScopedSignerInfo = std::unique_ptr<CMSG_SIGNER_INFO, LocalFreer>;

// Authenticode check of the file's own embedded signature, without user
// interface or revocation checks.
bool IsSignatureTrusted(const base::string16& path) {
  WINTRUST_FILE_INFO file_info = {};
  file_info.cbStruct = sizeof(file_info);
  file_info.pcwszFilePath = path.c_str();

  // Zero initialisation leaves dwStateAction at zero and hWVTStateData null, so no verification
  // state is kept that would need a closing call.
  WintrustData trust_data = {};
  trust_data.cbStruct = sizeof(trust_data);
  trust_data.dwUIChoice = WTD_UI_NONE;
  trust_data.fdwRevocationChecks = WTD_REVOKE_NONE;
  trust_data.dwUnionChoice = WTD_CHOICE_FILE;
  trust_data.pFile = &file_info;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // Any nonzero result, such as for an unsigned or altered file, reads as untrusted.
  return WinVerifyTrust(nullptr, &action, &trust_data) == 0;
}

// The simple display name of the certificate that signed the file's embedded
// PKCS #7 message. False when any lookup fails.
bool GetSignerName(const base::string16& path, base::string16* name) {
  DWORD encoding = 0;
  DWORD content_type = 0;
  DWORD format_type = 0;
  HCERTSTORE raw_store = nullptr;
  HCRYPTMSG raw_message = nullptr;
  // Only an embedded PKCS #7 signature in binary form is accepted. On success, the store and
  // message handles are handed to the scoped owners below, so every later return closes them.
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                        CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding,
                        &content_type, &format_type, &raw_store, &raw_message,
                        nullptr)) {
    return false;
  }
  ScopedCertStore store(raw_store);
  ScopedCryptMsg message(raw_message);

  DWORD signer_info_size = 0;
  // This is a two-step read. The first call, with a null buffer, reports the size, which must be
  // nonzero before the buffer is allocated and filled.
  if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr,
                        &signer_info_size) ||
      signer_info_size == 0) {
    return false;
  }
  ScopedSignerInfo signer_info(
      static_cast<CMSG_SIGNER_INFO*>(LocalAlloc(LPTR, signer_info_size)));
  if (!signer_info)
    return false;
  if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0,
                        signer_info.get(), &signer_info_size)) {
    return false;
  }

  // The issuer and serial number together identify the signer's certificate inside the message's
  // own store.
  CERT_INFO cert_info = {};
  cert_info.Issuer = signer_info->Issuer;
  cert_info.SerialNumber = signer_info->SerialNumber;
  ScopedCertContext certificate(CertFindCertificateInStore(
      store.get(), encoding, 0, CERT_FIND_SUBJECT_CERT, &cert_info, nullptr));
  if (!certificate)
    return false;

  // The returned count includes the terminating zero, so a five-character name gives 6.
  const DWORD length = CertGetNameStringW(
      certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (length == 0)
    return false;
  base::string16 buffer(length, L'\0');
  const DWORD written =
      CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                         nullptr, &buffer[0], length);
  if (written == 0 || written > length)
    return false;
  // Cuts at the first zero within the written count, so the 6 units of that example become a
  // 5-character name. |name| changes only on success.
  buffer.resize(wcsnlen(buffer.c_str(), written));
  name->swap(buffer);
  return true;
}

// Reads of little-endian header fields that fail instead of leaving the file.
class ImageReader {
 public:
  ImageReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ReadBytes(uint64_t offset, void* out, size_t count) const {
    // Testing offset > size_ first keeps size_ - offset from wrapping. With size 100, offset 98
    // and count 4, the test 4 > 2 fails the read; an offset past the end fails outright.
    if (offset > size_ || count > size_ - offset)
      return false;
    memcpy(out, data_ + offset, count);
    return true;
  }
  bool ReadU16(uint64_t offset, uint16_t* value) const {
    return ReadBytes(offset, value, sizeof(*value));
  }
  bool ReadU32(uint64_t offset, uint32_t* value) const {
    return ReadBytes(offset, value, sizeof(*value));
  }

 private:
  const uint8_t* const data_;
  const size_t size_;
};

// Header layout (offsets in bytes).
constexpr uint64_t kPeHeaderOffsetField = 60;       // e_lfanew
constexpr uint64_t kOptionalHeaderOffset = 4 + 20;  // signature + file header
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr uint64_t kPe32DirectoryCountOffset = 92;
constexpr uint64_t kPe32PlusDirectoryCountOffset = 108;
constexpr uint64_t kDirectoryEntrySize = 8;  // address, size
constexpr uint32_t kSecurityDirectoryIndex = 4;

}  // namespace

bool VerifyFileSigner(const base::string16& path) {
  return VerifyFileSignedBy(path, branding::GetExpectedSigner());
}

bool VerifyFileSignedBy(const base::string16& path,
                        base::StringPiece expected_signer) {
  // The name lookup can yield an empty name; it must never match.
  if (expected_signer.empty())
    return false;
  // The trust check runs before the name lookup, so a file whose signature does not verify is
  // rejected whatever name it carries.
  if (!IsSignatureTrusted(path))
    return false;
  base::string16 signer;
  if (!GetSignerName(path, &signer))
    return false;
  // The comparison is exact on UTF-16 units, with no case folding or trimming, so neither a
  // trailing space nor a prefix of the name matches.
  return signer == base::UTF8ToUTF16(expected_signer);
}

bool HasCertificateTable(const base::string16& path, bool* has_table) {
  CHECK(has_table);
  base::MemoryMappedFile file;
  if (!file.Initialize(base::FilePath(path)))
    return false;
  // Every read goes through ImageReader, bounded by the mapped length; |file| keeps the mapping
  // alive until return.
  const ImageReader image(file.data(), file.length());

  uint8_t dos_magic[2];
  if (!image.ReadBytes(0, dos_magic, sizeof(dos_magic)) ||
      dos_magic[0] != 'M' || dos_magic[1] != 'Z') {
    return false;
  }
  uint32_t pe_offset = 0;
  if (!image.ReadU32(kPeHeaderOffsetField, &pe_offset))
    return false;
  uint8_t pe_signature[4];
  if (!image.ReadBytes(pe_offset, pe_signature, sizeof(pe_signature)) ||
      memcmp(pe_signature, "PE\0\0", sizeof(pe_signature)) != 0) {
    return false;
  }

  // Widened to 64 bits so that an offset near 0xffffffff plus 24 cannot wrap to a small value
  // inside the file.
  const uint64_t optional_header = uint64_t{pe_offset} + kOptionalHeaderOffset;
  uint16_t magic = 0;
  if (!image.ReadU16(optional_header, &magic))
    return false;
  uint64_t count_offset;
  if (magic == kPe32Magic)
    count_offset = optional_header + kPe32DirectoryCountOffset;
  else if (magic == kPe32PlusMagic)
    count_offset = optional_header + kPe32PlusDirectoryCountOffset;
  else
    return false;

  uint32_t directory_count = 0;
  if (!image.ReadU32(count_offset, &directory_count))
    return false;
  // With four or fewer entries there is no entry at index 4. The image is then valid but has no
  // table, even if bytes follow where that entry would be.
  if (directory_count <= kSecurityDirectoryIndex) {
    *has_table = false;
    return true;
  }
  // Skips the 4-byte count, four 8-byte entries and the entry's 4-byte address: 40 bytes past the
  // count. For PE32 this lands 24 + 92 + 40 = 156 bytes after the PE signature.
  const uint64_t security_size_offset =
      count_offset + 4 + kSecurityDirectoryIndex * kDirectoryEntrySize + 4;
  uint32_t security_size = 0;
  if (!image.ReadU32(security_size_offset, &security_size))
    return false;
  *has_table = security_size != 0;
  return true;
}

}  // namespace brivo
