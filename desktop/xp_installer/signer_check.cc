/*
 * Decides whether a file is signed by one named signer in two steps. WinVerifyTrust checks the
 * embedded Authenticode signature, with no UI and no revocation check. CryptQueryObject then opens
 * the embedded PKCS #7 message, and its first signer's certificate is found in the message's store
 * by issuer and serial number. That certificate's simple display name must equal the expected
 * name.
 */
#include "desktop/xp_installer/signer_check.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace xp_installer {

namespace {

bool VerifyTrust(const std::wstring& file) {
  WINTRUST_FILE_INFO file_info = {};
  file_info.cbStruct = sizeof(file_info);
  file_info.pcwszFilePath = file.c_str();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_IGNORE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // WinVerifyTrust returns 0 only when the signature verifies; INVALID_HANDLE_VALUE as the window
  // means no user interaction.
  return ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action,
                          &data) == 0;
}

// Returns an empty name on any failure, which IsSignedBy treats as a rejection.
std::wstring SignerName(const std::wstring& file) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(),
                          CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr,
                          nullptr, &store, &message, nullptr)) {
    return std::wstring();
  }
  std::wstring name;
  DWORD size = 0;
  // The first call only asks for the size; the size check keeps the cast below within the buffer.
  if (::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr,
                         &size) &&
      size >= sizeof(CMSG_SIGNER_INFO)) {
    std::vector<BYTE> buffer(size);
    if (::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(),
                           &size)) {
      auto* signer = reinterpret_cast<CMSG_SIGNER_INFO*>(buffer.data());
      CERT_INFO lookup = {};
      lookup.Issuer = signer->Issuer;
      lookup.SerialNumber = signer->SerialNumber;
      PCCERT_CONTEXT certificate = ::CertFindCertificateInStore(
          store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
          CERT_FIND_SUBJECT_CERT, &lookup, nullptr);
      if (certificate) {
        DWORD length = ::CertGetNameStringW(
            certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
        // The length counts the terminating null, so 1 means an empty name.
        if (length > 1) {
          std::vector<wchar_t> text(length);
          ::CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                               nullptr, text.data(), length);
          name.assign(text.data());
        }
        ::CertFreeCertificateContext(certificate);
      }
    }
  }
  ::CryptMsgClose(message);
  ::CertCloseStore(store, 0);
  return name;
}

}  // namespace

bool IsSignedBy(const std::wstring& file,
                const std::wstring& expected_signer) {
  if (!VerifyTrust(file))
    return false;
  std::wstring name = SignerName(file);
  // The comparison is exact and case-sensitive: "brivo test signer" or a trailing space fails.
  return !name.empty() && name == expected_signer;
}

}  // namespace xp_installer
