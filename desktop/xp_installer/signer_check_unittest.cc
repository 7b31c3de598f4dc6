/*
 * Tests IsSignedBy against prepared signed installers. Only a validly signed file whose signer
 * name matches exactly, case included, is accepted. Near-miss names, another signer, no signature,
 * a missing file and a file with one flipped byte are all rejected.
 */
#include "desktop/xp_installer/signer_check.h"

#include "desktop/xp_installer/xp_test_support.h"
#include "gtest/gtest.h"

namespace xp_installer {
namespace {

TEST(SignerCheckTest, NeedsAValidSignatureOfExactlyTheExpectedSigner) {
  struct Case {
    const char* file;
    const wchar_t* signer;
    bool accepted;
  } cases[] = {
      {"good.exe", L"Brivo Test Signer", true},
      {"good.exe", L"brivo test signer", false},
      {"good.exe", L"Brivo Test Signe", false},
      {"good.exe", L"Brivo Test Signer ", false},
      {"other_signer.exe", L"Brivo Test Signer", false},
      {"unsigned.exe", L"Brivo Test Signer", false},
      {"missing.exe", L"Brivo Test Signer", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, IsSignedBy(test::SignedInstaller(c.file), c.signer))
        << c.file;
  }
}

TEST(SignerCheckTest, RejectsATamperedFile) {
  test::ScopedTempFolder temp;
  std::string bytes = test::ReadFile(test::SignedInstaller("good.exe"));
  // Makes sure the byte at a third of the size lies inside a file of real size.
  ASSERT_GT(bytes.size(), 1000u);
  // Changes the content after signing, so the signature no longer verifies although it is still
  // present.
  bytes[bytes.size() / 3] ^= 0xFF;
  std::wstring path = temp.path() + L"tampered.exe";
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
  ::CloseHandle(file);
  EXPECT_FALSE(IsSignedBy(path, L"Brivo Test Signer"));
}

}  // namespace
}  // namespace xp_installer
