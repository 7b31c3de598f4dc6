#include "desktop/product/signer_check.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace brivo {
namespace {

// Files made at build time by make_signed_fixtures.sh.
base::string16 Fixture(const char* name) {
  return base::test::WinePathFromBuildPath(std::string(SIGNER_FIXTURES_DIR) +
                                           "/" + name)
      .value();
}

TEST(SignerCheckTest, FixturesArePresent) {
  for (const char* name :
       {"signed_leaf.exe", "signed_self.exe", "signed_lowercase.exe",
        "tampered.exe", "unsigned.exe", "truncated.exe", "text.txt"}) {
    EXPECT_NE(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesW(Fixture(name).c_str()))
        << name;
  }
}

struct SignerCase {
  const char* file;
  const char* expected_signer;
  bool verified;
};

TEST(SignerCheckTest, VerifyFileSignedBy) {
  const SignerCase cases[] = {
      // Issued by the test CA; Wine does not check the chain to a root.
      {"signed_leaf.exe", "Brivo Test Signer", true},
      {"signed_self.exe", "Brivo Self Signer", true},
      // Valid signatures by someone else.
      {"signed_leaf.exe", "Brivo Self Signer", false},
      {"signed_self.exe", "Brivo Test Signer", false},
      // The name must match exactly: case, length, no prefix.
      {"signed_lowercase.exe", "Brivo Test Signer", false},
      {"signed_leaf.exe", "brivo test signer", false},
      {"signed_leaf.exe", "Brivo Test", false},
      {"signed_leaf.exe", "Brivo Test Signer ", false},
      {"signed_leaf.exe", "", false},
      // A byte changed after signing breaks the signature.
      {"tampered.exe", "Brivo Test Signer", false},
      {"unsigned.exe", "Brivo Test Signer", false},
      {"unsigned.exe", "", false},
      {"truncated.exe", "Brivo Test Signer", false},
      {"text.txt", "Brivo Test Signer", false},
      {"missing.exe", "Brivo Test Signer", false},
  };
  for (const SignerCase& c : cases) {
    EXPECT_EQ(c.verified,
              VerifyFileSignedBy(Fixture(c.file), c.expected_signer))
        << c.file << " / \"" << c.expected_signer << "\"";
  }
}

// This executable's own branding record names "Brivo Test Signer".
TEST(SignerCheckTest, VerifyFileSignerUsesTheBrandingRecord) {
  EXPECT_TRUE(VerifyFileSigner(Fixture("signed_leaf.exe")));
  EXPECT_FALSE(VerifyFileSigner(Fixture("signed_lowercase.exe")));
  EXPECT_FALSE(VerifyFileSigner(Fixture("signed_self.exe")));
  EXPECT_FALSE(VerifyFileSigner(Fixture("tampered.exe")));
}

TEST(SignerCheckTest, HasCertificateTableOfFixtures) {
  struct {
    const char* file;
    bool is_image;
    bool has_table;
  } const cases[] = {
      {"signed_leaf.exe", true, true},
      {"signed_self.exe", true, true},
      // The signature is broken, but the table is there.
      {"tampered.exe", true, true},
      {"unsigned.exe", true, false},
      {"truncated.exe", false, false},
      {"text.txt", false, false},
      {"missing.exe", false, false},
  };
  for (const auto& c : cases) {
    bool has_table = !c.has_table;
    EXPECT_EQ(c.is_image, HasCertificateTable(Fixture(c.file), &has_table))
        << c.file;
    if (c.is_image) {
      EXPECT_EQ(c.has_table, has_table) << c.file;
    }
  }
}

// Hand-made headers: a DOS header whose e_lfanew points at a PE signature,
// a file header and the start of an optional header.
class CraftedImageTest : public testing::Test {
 protected:
  static constexpr uint32_t kPeOffset = 0x80;
  static constexpr uint32_t kOptionalHeader = kPeOffset + 24;

  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  // A complete image header with |directory_count| data directories.
  static std::string MakeHeader(uint16_t magic, uint32_t directory_count) {
    const bool pe32 = magic != 0x20b;
    const uint32_t count_offset = kOptionalHeader + (pe32 ? 92 : 108);
    std::string image(count_offset + 4 + 16 * 8, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put32(&image, 60, kPeOffset);
    memcpy(&image[kPeOffset], "PE\0\0", 4);
    Put16(&image, kOptionalHeader, magic);
    Put32(&image, count_offset, directory_count);
    return image;
  }

  // The security directory's size field in a header from MakeHeader.
  static uint32_t SecuritySizeOffset(uint16_t magic) {
    return kOptionalHeader + (magic == 0x20b ? 112 : 96) + 4 * 8 + 4;
  }

  static void Put16(std::string* image, size_t offset, uint16_t value) {
    memcpy(&(*image)[offset], &value, sizeof(value));
  }
  static void Put32(std::string* image, size_t offset, uint32_t value) {
    memcpy(&(*image)[offset], &value, sizeof(value));
  }

  // Writes |contents| to a new file and runs HasCertificateTable on it.
  bool Check(const std::string& contents, bool* has_table) {
    const base::FilePath path =
        temp_dir_.GetPath().AppendASCII("image" + std::to_string(files_++));
    EXPECT_EQ(static_cast<int>(contents.size()),
              base::WriteFile(path, contents.data(),
                              static_cast<int>(contents.size())));
    return HasCertificateTable(path.value(), has_table);
  }

  base::ScopedTempDir temp_dir_;
  int files_ = 0;
};

TEST_F(CraftedImageTest, ReadsTheSecurityDirectoryOfBothHeaderKinds) {
  for (uint16_t magic : {uint16_t{0x10b}, uint16_t{0x20b}}) {
    std::string image = MakeHeader(magic, 16);
    bool has_table = true;
    EXPECT_TRUE(Check(image, &has_table)) << magic;
    EXPECT_FALSE(has_table) << magic;

    Put32(&image, SecuritySizeOffset(magic), 0x1238);
    has_table = false;
    EXPECT_TRUE(Check(image, &has_table)) << magic;
    EXPECT_TRUE(has_table) << magic;
  }
  // The PE32 field is 156 bytes after the signature.
  EXPECT_EQ(kPeOffset + 156, SecuritySizeOffset(0x10b));
}

TEST_F(CraftedImageTest, NoSecurityDirectoryWhenTheCountEndsBeforeIt) {
  std::string image = MakeHeader(0x10b, 4);
  Put32(&image, SecuritySizeOffset(0x10b), 0x1238);
  bool has_table = true;
  EXPECT_TRUE(Check(image, &has_table));
  EXPECT_FALSE(has_table);
}

TEST_F(CraftedImageTest, RejectsHeadersThatLieOrEndEarly) {
  const std::string good = MakeHeader(0x10b, 16);
  const uint32_t security_size = SecuritySizeOffset(0x10b);

  std::string lying_offset = good;
  Put32(&lying_offset, 60, 0xfffffff0u);
  std::string offset_at_end = good;
  Put32(&offset_at_end, 60, static_cast<uint32_t>(good.size() - 2));
  std::string wrong_signature = good;
  wrong_signature[kPeOffset + 2] = 'X';
  std::string unknown_magic = good;
  Put16(&unknown_magic, kOptionalHeader, 0x107);
  std::string wrong_dos_magic = good;
  wrong_dos_magic[1] = 'Y';

  const std::string cases[] = {
      "",
      "M",
      "MZ",
      good.substr(0, 62),                   // e_lfanew cut
      good.substr(0, kPeOffset + 3),        // signature cut
      good.substr(0, kOptionalHeader + 1),  // magic cut
      good.substr(0, security_size + 3),    // security size cut
      lying_offset,
      offset_at_end,
      wrong_signature,
      unknown_magic,
      wrong_dos_magic,
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    bool has_table = false;
    EXPECT_FALSE(Check(cases[i], &has_table)) << "case " << i;
  }
  // The smallest header that holds the field is accepted.
  bool has_table = true;
  EXPECT_TRUE(Check(good.substr(0, security_size + 4), &has_table));
  EXPECT_FALSE(has_table);
}

TEST(SignerCheckDeathTest, NullOutPointerStopsTheProcess) {
  EXPECT_DEATH(HasCertificateTable(Fixture("unsigned.exe"), nullptr), "");
}

}  // namespace
}  // namespace brivo
